/*
 * Builds the stored form of a failure and converts it to and from JSON. A clock reading from
 * crash_time_now and the process id give make_pending_record its id, while the raw message,
 * location and stack trace pass through the scrubbing rules before they fill the text members. The
 * scrubbed message is then reused for both the stack member and the fingerprint, so it has to be
 * made first. to_json and parse_pending must agree on the member names. The last id handed out is
 * the only state this code itself keeps between calls.
 */
#include "crash_reporter/crash_record.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "common/version.h"
#include "crash_reporter/scrub.h"

namespace scrivane::crash {
namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr size_t kMaxCodePathLabels = 8;
constexpr size_t kFallbackLines = 8;

// A fixed ASCII set, so the answer doesn't depend on the locale and a negative char is harmless,
// unlike with std::isspace.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return trim_end(text);
}

// Lines as a text editor counts them: split at line feeds, a carriage return
// before one dropped, no empty line after a final line feed.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so the caller has to keep that text alive while it uses them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Text without the marker comes back as it is, untrimmed; otherwise the part before the first
// marker is trimmed at both ends.
std::string_view cut_before(std::string_view text, std::string_view marker) {
  const size_t at = text.find(marker);
  return at == std::string_view::npos ? text : trim(text.substr(0, at));
}

// The function name a frame line shows, or nothing when the line shows none.
std::optional<std::string> frame_label(std::string_view raw_line) {
  const std::string_view line = trim_end(raw_line);
  // A qualified name is what marks a frame line, so a frame showing a plain C function such as
  // "main" yields no label.
  if (line.find("::") == std::string_view::npos) return std::nullopt;
  if (line.starts_with("stack backtrace:") || line.starts_with("note:")) return std::nullopt;
  const std::string numberless = strip_frame_number(line);
  std::string_view label = trim(numberless);
  // An address in place of a name would differ between runs, so such frames share one label, which
  // code_path_of then lists once.
  if (label.starts_with("0x")) return std::string("(native)");
  label = cut_before(label, " (+");
  label = cut_before(label, " (");
  // Drops an offset: "app::run+0x1c" becomes "app::run". When the "::" comes only after the plus
  // sign, the part before it is no qualified name and the line is passed over.
  if (const size_t plus = label.find('+'); plus != std::string_view::npos) {
    const std::string_view before = label.substr(0, plus);
    if (before.find("::") == std::string_view::npos) return std::nullopt;
    label = trim_end(before);
  }
  const auto is_quote = [](char c) { return c == '"' || c == '`'; };
  while (!label.empty() && is_quote(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_quote(label.back())) label.remove_suffix(1);
  if (label.empty()) return std::nullopt;
  return std::string(label);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

// Code points of well-formed UTF-8.
std::vector<uint32_t> code_points(std::string_view text) {
  std::vector<uint32_t> points;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits.
    // For C3 A9, extra is 1, the lead gives 3, and (3 << 6) | 0x29 is 0xE9. Malformed input would
    // decode to wrong points, so callers run valid_utf8 first.
    int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    uint32_t point = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k)
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += extra + 1;
  }
  return points;
}

// Only ever clears `usable`, so one flag can gather the outcome of many calls and be tested once
// at the end.
std::string required_text(const nlohmann::json& object, const char* key, bool& usable) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    usable = false;
    return {};
  }
  return found->get<std::string>();
}

}  // namespace

std::string_view build_os_info() {
#if defined(__linux__)
#define SCRIVANE_OS "linux"
#elif defined(__APPLE__)
#define SCRIVANE_OS "macos"
#else
#define SCRIVANE_OS "unknown"
#endif
#if defined(__x86_64__)
#define SCRIVANE_ARCH "x86_64"
#elif defined(__aarch64__)
#define SCRIVANE_ARCH "aarch64"
#else
#define SCRIVANE_ARCH "unknown"
#endif
  // Adjacent literals are joined at compile time, so the returned view refers to static storage
  // and stays valid.
  return SCRIVANE_OS " " SCRIVANE_ARCH;
#undef SCRIVANE_OS
#undef SCRIVANE_ARCH
}

CrashTime crash_time_now() {
  static std::atomic<int64_t> last_id_millis{-1};
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 counts as 0, which keeps the remainder taken in rfc3339_millis from
  // going negative.
  const int64_t wall = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
  int64_t previous = last_id_millis.load();
  // Ids rise strictly even if the clock stands still or steps back: after id 1000, a wall time of
  // 990 gives id 1001 while the wall time stays 990. A failed exchange reloads `previous`, so the
  // choice is made again against the id another thread just took.
  int64_t chosen = std::max(wall, previous + 1);
  while (!last_id_millis.compare_exchange_weak(previous, chosen)) chosen = std::max(wall, previous + 1);
  return {chosen, wall};
}

// Expects a time that is not negative; 1500 gives "1970-01-01T00:00:01.500Z".
std::string rfc3339_millis(int64_t wall_millis) {
  const std::time_t seconds = static_cast<std::time_t>(wall_millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(wall_millis % 1000));
  return text;
}

std::string code_path_of(std::string_view stack_trace) {
  const std::vector<std::string_view> lines = lines_of(stack_trace);
  std::vector<std::string> labels;
  std::set<std::string, std::less<>> taken;
  for (std::string_view line : lines) {
    std::optional<std::string> label = frame_label(line);
    // Recursion repeats a frame, so a name is kept only at its first appearance and doesn't use up
    // the limit.
    if (!label || taken.contains(*label)) continue;
    taken.insert(*label);
    labels.push_back(std::move(*label));
    if (labels.size() == kMaxCodePathLabels) break;
  }
  if (!labels.empty()) return join(labels, " -> ");
  std::vector<std::string> first_lines;
  for (size_t i = 0; i < lines.size() && i < kFallbackLines; ++i) first_lines.emplace_back(lines[i]);
  return scrub(join(first_lines, " -> "));
}

std::string fingerprint_of(std::string_view scrubbed_message, std::string_view scrubbed_stack) {
  const std::string text =
      std::string(kNativeErrorType) + "|" + std::string(scrubbed_message) + "|" + std::string(scrubbed_stack);
  uint32_t hash = 0;
  // Unsigned arithmetic wraps modulo 2^32 by definition. Each step is hash * 31 + point, so "ab"
  // alone would give 97 * 31 + 98 = 3105.
  for (uint32_t point : code_points(valid_utf8(text))) hash = hash * 31u + point;
  const auto as_signed = static_cast<int32_t>(hash);
  // The absolute value of the hash read as signed: 0xFFFFFFFF gives 1. Negating the unsigned value
  // also handles 0x80000000, whose signed negation would overflow.
  const uint32_t magnitude = as_signed < 0 ? 0u - hash : hash;
  return "fp-" + std::to_string(magnitude);
}

SerializedCrashPending make_pending_record(const FailureReport& failure, CrashTime time, long pid) {
  SerializedCrashPending record;
  record.id = "cr-rust-" + std::to_string(time.id_millis) + "-" + std::to_string(pid);
  record.occurred_at = rfc3339_millis(time.wall_millis);
  record.app_version = std::string(running_version());
  record.os_info = build_os_info();
  record.error_type = kNativeErrorType;
  record.scrubbed_message = scrub_braces(scrub(failure.message));
  const std::string location = scrub(failure.file.empty() ? std::string("<unknown>") : failure.file) + ":" +
                               std::to_string(failure.line) + ":" + std::to_string(failure.column);
  record.scrubbed_stack_trace = scrub(record.scrubbed_message + " | panic at " + location + "\n" + failure.stack_trace);
  // Taken from the unscrubbed trace because scrubbing turns the frame number in "3: app::run" into
  // a placeholder that strip_frame_number no longer recognises, and it would end up in the label.
  record.code_path = code_path_of(valid_utf8(failure.stack_trace));
  record.user_action_at_crash = std::nullopt;
  // Location, time and version stay out of the hash, so the same message and stack give the same
  // fingerprint in later runs.
  record.fingerprint = fingerprint_of(record.scrubbed_message, scrub(failure.stack_trace));
  return record;
}

std::string pending_file_name(std::string_view id, long pid) {
  std::string name;
  // Works by code point, so a character of several bytes becomes one "_". Slashes and dots are
  // replaced too, which keeps the name a single path component. Id "cr-rust-1700000000000-42" with
  // pid 42 gives "cr-rust-1700000000000-42_42.json".
  for (uint32_t c : code_points(valid_utf8(id))) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    name += kept ? static_cast<char>(c) : '_';
  }
  return name + "_" + std::to_string(pid) + ".json";
}

std::string to_json(const SerializedCrashPending& record) {
  // This type keeps insertion order, so the order of the assignments below is the order in the
  // file.
  OrderedJson object;
  object["id"] = record.id;
  object["occurredAt"] = record.occurred_at;
  object["appVersion"] = record.app_version;
  object["osInfo"] = record.os_info;
  object["errorType"] = record.error_type;
  object["scrubbedMessage"] = record.scrubbed_message;
  object["scrubbedStackTrace"] = record.scrubbed_stack_trace;
  object["codePath"] = record.code_path;
  object["userActionAtCrash"] =
      record.user_action_at_crash ? OrderedJson(*record.user_action_at_crash) : OrderedJson(nullptr);
  object["fingerprint"] = record.fingerprint;
  // With the replace handler, invalid UTF-8 in a member becomes U+FFFD; the default handler would
  // throw.
  return object.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::optional<SerializedCrashPending> parse_pending(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which the next check turns into
  // an empty answer.
  const nlohmann::json object = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  bool usable = true;
  SerializedCrashPending record;
  record.id = required_text(object, "id", usable);
  record.occurred_at = required_text(object, "occurredAt", usable);
  record.app_version = required_text(object, "appVersion", usable);
  record.os_info = required_text(object, "osInfo", usable);
  record.error_type = required_text(object, "errorType", usable);
  record.scrubbed_message = required_text(object, "scrubbedMessage", usable);
  record.scrubbed_stack_trace = required_text(object, "scrubbedStackTrace", usable);
  record.code_path = required_text(object, "codePath", usable);
  record.fingerprint = required_text(object, "fingerprint", usable);
  // The one optional member: missing or null leaves it empty, but any other type than text rejects
  // the whole record.
  if (const auto action = object.find("userActionAtCrash"); action != object.end() && !action->is_null()) {
    if (!action->is_string()) return std::nullopt;
    record.user_action_at_crash = action->get<std::string>();
  }
  if (!usable) return std::nullopt;
  return record;
}

}  // namespace scrivane::crash
