// Transport-free IPC dispatcher: one request envelope in, one reply envelope out.
//
// Request  {"id":N,"op":"...","args":{...}}
// Reply    {"id":N,"ok":true,"value":...} or {"id":N,"ok":false,"error":"text"}
//
// The dispatcher is the permission allow-list: only registered ops run, names
// are matched exactly (case-sensitive), and each op's declared arguments are
// checked for presence and JSON type before its body runs. The web view and
// tools/scrivane-ipc are two transports over this same code.
//
// The page is untrusted: a request over kMaxRequestBytes or nested deeper than
// kMaxNestingDepth is refused from a scan of its text, before it is parsed or
// copied, so no later step (copy, comparison, dump) recurses past that depth.
//
// Threads: dispatch() may be called from any thread. A handler replies exactly
// once, on whatever thread finishes its work (the SQL worker, or the calling
// thread for synchronous commands); transports marshal the reply themselves.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace scrivane::ipc {

using Json = nlohmann::json;

// The application tier's largest requests carry a firm logo (512 KB, about
// 700 KB as base64) or a generated document's data as text; its deepest is
// three levels ({"args":{"values":[...]}}). Both limits leave wide headroom.
inline constexpr std::size_t kMaxRequestBytes = 16 * 1024 * 1024;
inline constexpr int kMaxNestingDepth = 64;

enum class ArgType { String, Number, Boolean, Array, Object, StringArray, Any };
enum class Presence { Required, Optional };

struct ArgSpec {
  std::string key;
  ArgType type;
  Presence presence = Presence::Required;
};

// Called once with the op's value or its error text.
using Reply = std::function<void(Result<Json>)>;
using AsyncHandler = std::function<void(const Json& args, Reply reply)>;
using SyncHandler = std::function<Result<Json>(const Json& args)>;
// For ops whose value is large and already serialised (query rows): the
// value arrives as JSON text and goes into the envelope unparsed.
using TextReply = std::function<void(Result<std::string>)>;
using TextHandler = std::function<void(const Json& args, TextReply reply)>;

// Invoked when a handler throws, before the error reply is sent; the crash
// capture installs one so that an escaped exception is recorded. `what` is
// the exception's text, or "non-string panic payload" when it has none.
using ExceptionObserver = std::function<void(std::string_view op, std::string_view what, std::source_location where)>;

class Dispatcher {
 public:
  // Registers `op`; a second registration of the same name replaces the first.
  void add(std::string op, std::vector<ArgSpec> args, AsyncHandler handler);
  // Registers `op` whose handler answers with JSON text (trusted to be valid).
  void add_text(std::string op, std::vector<ArgSpec> args, TextHandler handler);
  // Registers a command that runs to completion on the calling thread.
  void add_sync(std::string op, std::vector<ArgSpec> args, SyncHandler handler);

  bool has(std::string_view op) const;
  std::vector<std::string> ops() const;
  // The arguments `op` was registered with; nothing for an unknown op.
  std::optional<std::vector<ArgSpec>> arguments(std::string_view op) const;

  void set_exception_observer(ExceptionObserver observer);

  // Parses `request` and sends exactly one reply envelope through `send`.
  // Never throws; a malformed envelope gets an error reply (id null when the
  // id itself could not be read).
  void dispatch(std::string_view request, std::function<void(std::string)> send) const;

 private:
  struct Entry {
    std::vector<ArgSpec> args;
    TextHandler handler;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  ExceptionObserver exception_observer_;
};

// Text of the bridge's own argument errors, exposed for tests.
std::string missing_argument_message(std::string_view op, std::string_view key);
std::string wrong_type_message(std::string_view op, std::string_view key, ArgType expected);
std::string unknown_op_message(std::string_view op);
std::string request_too_large_message();
std::string request_too_deep_message();

// The deepest nesting of arrays and objects in `text`, counting brackets
// outside strings. For valid JSON it is the value's depth; it never reads
// past the end of malformed text. Stops counting once past `limit`.
int nesting_depth(std::string_view text, int limit);

}  // namespace scrivane::ipc
