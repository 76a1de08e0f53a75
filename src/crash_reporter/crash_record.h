// The native crash record as it is written to its pending file and read back
// by the drain, and the pure steps that fill it from a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scrivane::crash {

inline constexpr std::string_view kNativeErrorType = "rust_panic";
// The message of a failure that carries no text (an exception of a type other
// than std::exception).
inline constexpr std::string_view kNonTextPayload = "non-string panic payload";

struct SerializedCrashPending {
  std::string id;
  std::string occurred_at;
  std::string app_version;
  std::string os_info;
  std::string error_type;
  std::string scrubbed_message;
  std::string scrubbed_stack_trace;
  std::string code_path;
  std::optional<std::string> user_action_at_crash;
  std::string fingerprint;
};

// What is known of one failure when it is recorded.
struct FailureReport {
  std::string message;  // unscrubbed
  std::string file;     // source file of the failure, unscrubbed; empty when unknown
  unsigned line = 0;
  unsigned column = 0;
  std::string stack_trace;  // rendered, unscrubbed
};

// One clock reading: the milliseconds used in the id (unique within this
// process) and the wall time of the failure.
struct CrashTime {
  int64_t id_millis = 0;
  int64_t wall_millis = 0;
};

// "linux x86_64": the system and processor this binary was built for.
std::string_view build_os_info();

// Reads the clock. Two failures in the same millisecond get ids one
// millisecond apart, so neither record's file replaces the other's.
CrashTime crash_time_now();

std::string rfc3339_millis(int64_t wall_millis);

// Up to 8 function names from the frame lines of a rendered stack trace,
// joined by " -> "; the first 8 lines, scrubbed, when no frame line names one.
std::string code_path_of(std::string_view stack_trace);

// "fp-" and the 32-bit code-point hash of "rust_panic|{message}|{stack}".
std::string fingerprint_of(std::string_view scrubbed_message, std::string_view scrubbed_stack);

SerializedCrashPending make_pending_record(const FailureReport& failure, CrashTime time, long pid);

// "{id}_{pid}.json", the id reduced to letters, digits and "-".
std::string pending_file_name(std::string_view id, long pid);

// One compact JSON object, members in record order.
std::string to_json(const SerializedCrashPending& record);

// The record of a pending file's text, or nothing when the text is not a JSON
// object with the record's members of the right types. Unknown members are
// ignored; a missing userActionAtCrash reads as null.
std::optional<SerializedCrashPending> parse_pending(std::string_view text);

}  // namespace scrivane::crash
