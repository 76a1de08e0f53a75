/*
 * Takes one JSON request text and sends back one JSON reply text. A request is checked for size
 * and nesting, parsed, split into id, op and args, and matched against the registered ops and
 * their declared arguments; the first stage that fails sends an error envelope and ends the call.
 * Handlers are kept in one form, the one that answers with JSON text: add_sync wraps its handler
 * for add, and add wraps its own for add_text, so dispatch knows a single signature. The map and
 * the observer are read without a lock, so registration has to be finished before requests arrive
 * on other threads.
 */
#include "shell/ipc/dispatcher.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>

namespace scrivane::ipc {
namespace {

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::String: return "a string";
    case ArgType::Number: return "a number";
    case ArgType::Boolean: return "a boolean";
    case ArgType::Array: return "an array";
    case ArgType::Object: return "an object";
    case ArgType::StringArray: return "an array of strings";
    case ArgType::Any: return "a value";
  }
  return "a value";
}

// An empty array passes as StringArray. Null never gets here from check_arguments, which treats it
// as absent, so a required Any argument still has to be something other than null.
bool matches(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String: return value.is_string();
    case ArgType::Number: return value.is_number();
    case ArgType::Boolean: return value.is_boolean();
    case ArgType::Array: return value.is_array();
    case ArgType::Object: return value.is_object();
    case ArgType::StringArray:
      // Needed before the loop: iterating a JSON object visits its values and iterating a plain
      // string visits the string itself, so {"a":"b"} or "x" would otherwise pass.
      if (!value.is_array()) return false;
      for (const Json& item : value)
        if (!item.is_string()) return false;
      return true;
    case ArgType::Any: return true;
  }
  return false;
}

// Replace rather than throw on invalid UTF-8 (a path or message from the system).
std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// On success the value is spliced in as text, so it must already be valid JSON: id 7 with value
// [1,2] gives {"id":7,"ok":true,"value":[1,2]}. The error goes through a Json object instead, so
// quotes and line breaks in the message are escaped.
std::string reply_text(const Json& id, const Result<std::string>& result) {
  if (result.ok()) return "{\"id\":" + dump(id) + ",\"ok\":true,\"value\":" + result.value() + "}";
  return dump(Json{{"id", id}, {"ok", false}, {"error", result.error()}});
}

Result<std::string> as_text(Result<Json> result) {
  if (!result) return fail(result.error());
  return dump(result.value());
}

// Size first, so that a huge text is not even scanned.
std::optional<std::string> refusal_before_parsing(std::string_view request) {
  if (request.size() > kMaxRequestBytes) return request_too_large_message();
  // The scan gives up one level past the limit, so 64 levels are accepted and anything deeper
  // comes back as 65.
  if (nesting_depth(request, kMaxNestingDepth) > kMaxNestingDepth) return request_too_deep_message();
  return std::nullopt;
}

// Checks the declared arguments; returns the bridge's own error text or nothing.
std::optional<std::string> check_arguments(std::string_view op, const Json& args, const std::vector<ArgSpec>& specs) {
  // Only declared keys are examined, in declaration order, and the first problem is returned.
  // Undeclared keys reach the handler unchecked.
  for (const ArgSpec& declared : specs) {
    const auto found = args.find(declared.key);
    // An explicit null counts as absent, so a handler must expect an optional argument to be
    // either missing or null.
    const bool absent = found == args.end() || found->is_null();
    if (absent) {
      if (declared.presence == Presence::Required) return missing_argument_message(op, declared.key);
      continue;
    }
    if (!matches(*found, declared.type)) return wrong_type_message(op, declared.key, declared.type);
  }
  return std::nullopt;
}

}  // namespace

std::string missing_argument_message(std::string_view op, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(op) + "`: missing required key " +
         std::string(key);
}

std::string wrong_type_message(std::string_view op, std::string_view key, ArgType expected) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(op) + "`: expected " +
         type_name(expected);
}

std::string unknown_op_message(std::string_view op) {
  return "command " + std::string(op) + " not found";
}

std::string request_too_large_message() {
  // Whole-number division: 16777216 / 1048576 gives 16. A limit that is not a whole number of MiB
  // would be shown rounded down.
  return "Malformed request: larger than " + std::to_string(kMaxRequestBytes / (1024 * 1024)) + " MiB.";
}

std::string request_too_deep_message() {
  return "Malformed request: nested deeper than " + std::to_string(kMaxNestingDepth) + " levels.";
}

// For {"a":[1,"]"]} the brace makes the depth 1 and the bracket 2, the quoted bracket is skipped,
// and the result is 2.
int nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test keeps stray closers from driving the count negative and hiding later
      // openers: "]][" gives 1, not -1. Bracket kinds are not paired here; the parser rejects a
      // mismatch.
      --depth;
    }
  }
  return deepest;
}

void Dispatcher::add_text(std::string op, std::vector<ArgSpec> args, TextHandler handler) {
  entries_.insert_or_assign(std::move(op), Entry{std::move(args), std::move(handler)});
}

void Dispatcher::add(std::string op, std::vector<ArgSpec> args, AsyncHandler handler) {
  // The value is serialised inside the wrapped reply, so that work runs on whichever thread the
  // handler answers from.
  add_text(std::move(op), std::move(args), [handler = std::move(handler)](const Json& call_args, TextReply reply) {
    handler(call_args, [reply = std::move(reply)](Result<Json> result) { reply(as_text(std::move(result))); });
  });
}

// The reply is sent before the wrapped handler returns. If the handler throws, no reply has been
// made yet and the catch blocks in dispatch send one.
void Dispatcher::add_sync(std::string op, std::vector<ArgSpec> args, SyncHandler handler) {
  add(std::move(op), std::move(args),
      [handler = std::move(handler)](const Json& call_args, Reply reply) { reply(handler(call_args)); });
}

bool Dispatcher::has(std::string_view op) const {
  // The map's std::less<> comparator allows lookup by string_view without building a std::string.
  return entries_.find(op) != entries_.end();
}

std::optional<std::vector<ArgSpec>> Dispatcher::arguments(std::string_view op) const {
  const auto entry = entries_.find(op);
  if (entry == entries_.end()) return std::nullopt;
  // Returns a copy. An op without arguments gives an empty list, which differs from the nullopt of
  // an unknown op.
  return entry->second.args;
}

// Names come out sorted, because the map is ordered by key.
std::vector<std::string> Dispatcher::ops() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries_) names.push_back(name);
  return names;
}

void Dispatcher::set_exception_observer(ExceptionObserver observer) {
  exception_observer_ = std::move(observer);
}

void Dispatcher::dispatch(std::string_view request, std::function<void(std::string)> send) const {
  // Checked on the text: parsing is iterative, but copying, comparing and
  // dumping a value recurse once per level, and a page can nest thousands.
  if (auto refusal = refusal_before_parsing(request)) {
    send(reply_text(nullptr, fail(*refusal)));
    return;
  }
  // With exceptions off, a syntax error yields a discarded value, which the next test catches.
  const Json envelope = Json::parse(request, nullptr, /*allow_exceptions=*/false);
  if (envelope.is_discarded() || !envelope.is_object()) {
    send(reply_text(nullptr, fail("Malformed request: expected a JSON object.")));
    return;
  }
  const auto id_field = envelope.find("id");
  // The id is echoed back whatever its JSON type, and is null when the request has none.
  const Json id = id_field == envelope.end() ? Json(nullptr) : *id_field;
  const auto op_field = envelope.find("op");
  if (op_field == envelope.end() || !op_field->is_string()) {
    send(reply_text(id, fail("Malformed request: missing op.")));
    return;
  }
  const std::string op = op_field->get<std::string>();
  static const Json no_arguments = Json::object();
  const auto args_field = envelope.find("args");
  // A reference into the envelope, or to the static empty object, with no copy made. The envelope
  // ends with this call, so a handler that finishes later must copy what it needs from args.
  const Json& args = args_field == envelope.end() || args_field->is_null() ? no_arguments : *args_field;
  if (!args.is_object()) {
    send(reply_text(id, fail("Malformed request: args must be an object.")));
    return;
  }
  const auto entry = entries_.find(op);
  if (entry == entries_.end()) {
    send(reply_text(id, fail(unknown_op_message(op))));
    return;
  }
  if (auto problem = check_arguments(op, args, entry->second.args)) {
    send(reply_text(id, fail(*problem)));
    return;
  }

  // A handler must answer once; a second answer (or one after an exception
  // was already answered) is dropped rather than sent twice.
  auto answered = std::make_shared<std::atomic_bool>(false);
  // Everything is captured by value because the reply may be called after dispatch has returned.
  // Copies of it share one flag through the shared_ptr, and exchange lets only the first caller
  // through even when two threads answer together.
  auto reply = [id, send, answered](Result<std::string> result) {
    if (answered->exchange(true)) return;
    send(reply_text(id, result));
  };
  // The observer runs inside the catch block, while the exception is still
  // the one being handled: the crash capture finds where it was thrown.
  try {
    // Only exceptions thrown before the handler returns are caught here; work carried on in
    // another thread has to turn its own failures into a reply.
    entry->second.handler(args, reply);
  } catch (const std::exception& error) {
    // The observer is told even if the handler had already answered. The location passed is this
    // catch block's.
    if (exception_observer_) exception_observer_(op, error.what(), std::source_location::current());
    reply(fail(error.what()));
  } catch (...) {
    if (exception_observer_) exception_observer_(op, "non-string panic payload", std::source_location::current());
    reply(fail("Command " + op + " failed."));
  }
}

}  // namespace scrivane::ipc
