// Fuzzes the request decoder and the dispatcher over the op table the desktop
// app builds: every op, with the arguments it declares, taken from the same
// registration code and declarations the app uses. Bodies that would touch
// files, the database or the desktop are stand-ins; they read their arguments
// the way the real bodies do, so a value the checks let through but a body
// cannot read is a finding.
//
// Each input is one request. A finding is anything but exactly one reply
// that is a JSON object with a boolean "ok" and either a value or an error
// text; a reply that does not echo the request's id; a handler that runs for
// a request over the size or depth limit; or a handler that throws.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command_registry.h"
#include "lib/save_grants.h"
#include "shell/ipc/dispatcher.h"
#include "shell/service_ops.h"
#include "sql/bridge.h"
#include "updater/updater.h"

namespace {

using scrivane::Result;
using scrivane::ipc::ArgSpec;
using scrivane::ipc::ArgType;
using scrivane::ipc::Dispatcher;
using scrivane::ipc::Json;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "dispatcher_fuzz: %s\n", what.c_str());
  std::abort();
}

// The declarations of every op, read back from a dispatcher set up by the
// app's own registration code. The desktop services register inside the GTK
// shell, from the declarations in service_ops.h that are used here as well.
std::map<std::string, std::vector<ArgSpec>> real_declarations() {
  Dispatcher real;
  // Never loaded: the bridge is only here to register its ops.
  scrivane::sql::Bridge bridge(std::filesystem::temp_directory_path() / "scrivane-fuzz-unused", {});
  bridge.register_ops(real);
  const scrivane::SaveGrants grants;
  scrivane::register_commands(real, grants, bridge, std::filesystem::temp_directory_path() / "scrivane-fuzz-unused");
  const auto unused = [](const Json&) -> Result<Json> { return Json(nullptr); };
  real.add_sync(scrivane::shell::kSaveDialogOp, scrivane::shell::save_dialog_arguments(), unused);
  real.add_sync(scrivane::shell::kOpenUrlOp, scrivane::shell::open_url_arguments(), unused);
  real.add_sync(scrivane::shell::kRevealOp, scrivane::shell::reveal_arguments(), unused);
  real.add_sync(scrivane::shell::kRestartOp, scrivane::shell::restart_arguments(), unused);
  // Never called: the updater is only here to register its ops.
  scrivane::updater::Updater updater(scrivane::updater::UpdaterConfig{}, "1.0.3",
                                     scrivane::fail("not installed in the fuzz target"));
  scrivane::updater::register_updater_ops(real, updater, [](const std::string&, const Json&) {});

  std::map<std::string, std::vector<ArgSpec>> declarations;
  for (const std::string& op : real.ops()) declarations.emplace(op, *real.arguments(op));
  return declarations;
}

// Reads one declared argument with the typed getter a real body uses; throws
// (a finding) when the dispatcher let through a value of another type.
std::size_t read_argument(const Json& args, const ArgSpec& declared) {
  const auto found = args.find(declared.key);
  if (found == args.end() || found->is_null()) return 0;
  switch (declared.type) {
    case ArgType::String: return found->get<std::string>().size();
    case ArgType::Number: return static_cast<std::size_t>(found->get<double>() != 0);
    case ArgType::Boolean: return found->get<bool>() ? 1 : 0;
    case ArgType::Array: return found->get<std::vector<Json>>().size();
    case ArgType::Object: return found->get<std::map<std::string, Json>>().size();
    case ArgType::StringArray: return found->get<std::vector<std::string>>().size();
    case ArgType::Any: return 1;
  }
  return 0;
}

int handler_runs = 0;

// A stand-in body: reads what the real one reads and answers something that
// depends on it, so both the value and the error paths are taken.
Result<Json> stand_in(const std::string& op, const std::vector<ArgSpec>& declared_arguments, const Json& args) {
  ++handler_runs;
  std::size_t read = 0;
  for (const ArgSpec& declared : declared_arguments) read += read_argument(args, declared);
  if (op == scrivane::shell::kSaveDialogOp) {
    auto options = scrivane::shell::read_save_dialog_options(args);
    if (!options) return scrivane::fail(options.error());
    return Json(options.value().suggested.string());
  }
  if (op == "sql:transaction") {
    auto statements = scrivane::sql::read_transaction_statements(args.at("statements"));
    if (!statements) return scrivane::fail(statements.error());
    return Json(statements.value().size());
  }
  // Real failures quote what the page sent ("Not found: {path}"), invalid
  // UTF-8 included.
  if (read % 2 == 1)
    return scrivane::fail(op + " failed on " + args.dump(-1, ' ', false, Json::error_handler_t::replace));
  return Json(read);
}

Dispatcher& fuzz_dispatcher() {
  static Dispatcher* dispatcher = [] {
    auto* built = new Dispatcher;
    for (const auto& [op, declared_arguments] : real_declarations()) {
      if (op == "sql:select" || op == "crash_drain_pending_rust_reports") {
        // Text ops: the value goes into the envelope unparsed.
        built->add_text(op, declared_arguments,
                        [op, declared_arguments](const Json& args, scrivane::ipc::TextReply reply) {
                          auto value = stand_in(op, declared_arguments, args);
                          if (!value) return reply(scrivane::fail(value.error()));
                          reply(std::string(R"([{"n":)") + value.value().dump() + "}]");
                        });
      } else {
        built->add(op, declared_arguments, [op, declared_arguments](const Json& args, scrivane::ipc::Reply reply) {
          reply(stand_in(op, declared_arguments, args));
        });
      }
    }
    built->set_exception_observer([](std::string_view op, std::string_view what, std::source_location) {
      finding("op " + std::string(op) + " threw after its arguments were accepted: " + std::string(what));
    });
    return built;
  }();
  return *dispatcher;
}

bool over_the_limits(std::string_view request) {
  return request.size() > scrivane::ipc::kMaxRequestBytes ||
         scrivane::ipc::nesting_depth(request, scrivane::ipc::kMaxNestingDepth) > scrivane::ipc::kMaxNestingDepth;
}

void check_reply(std::string_view request, const std::vector<std::string>& replies) {
  if (replies.size() != 1) finding(std::to_string(replies.size()) + " replies to one request");
  const Json reply = Json::parse(replies.front(), nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded() || !reply.is_object()) finding("reply is not a JSON object: " + replies.front());
  const auto ok = reply.find("ok");
  if (ok == reply.end() || !ok->is_boolean()) finding("reply without a boolean ok: " + replies.front());
  if (ok->get<bool>() ? !reply.contains("value") : !reply.contains("error") || !reply["error"].is_string())
    finding("reply without its value or error text: " + replies.front());
  if (!reply.contains("id")) finding("reply without an id: " + replies.front());

  if (over_the_limits(request)) return;
  const Json sent = Json::parse(request, nullptr, /*allow_exceptions=*/false);
  if (!sent.is_object() || !sent.contains("id")) return;
  // Through the same text round trip the reply took (a number too large for
  // a double comes back as its nearest double).
  const Json expected = Json::parse(sent["id"].dump(-1, ' ', false, Json::error_handler_t::replace));
  if (reply["id"] != expected) finding("reply id " + reply["id"].dump() + " for request id " + expected.dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  Dispatcher& dispatcher = fuzz_dispatcher();
  handler_runs = 0;
  std::vector<std::string> replies;
  dispatcher.dispatch(request, [&replies](std::string reply) { replies.push_back(std::move(reply)); });
  if (over_the_limits(request) && handler_runs != 0) finding("a handler ran for a request over the limits");
  check_reply(request, replies);
  return 0;
}
