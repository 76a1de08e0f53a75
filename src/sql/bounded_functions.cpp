#include "sql/bounded_functions.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/statement_guard.h"

namespace scrivane::sql {
namespace {

// Bytes compared between two looks at the clock: well under a millisecond.
constexpr std::size_t kWorkBetweenClockChecks = std::size_t{1} << 20;

enum TrimSides { kLeft = 1, kRight = 2, kBoth = 3 };

struct FunctionContext {
  StatementGuard* guard;
  int sides;  // trim's, else unused
};

// Counts work done and answers, now and then, whether the call must stop.
class Stopwatch {
 public:
  explicit Stopwatch(sqlite3_context* context)
      : guard_(*static_cast<FunctionContext*>(sqlite3_user_data(context))->guard) {}
  bool must_stop(std::size_t work) {
    done_ += work;
    if (done_ < kWorkBetweenClockChecks) return false;
    done_ = 0;
    return guard_.must_stop();
  }

 private:
  StatementGuard& guard_;
  std::size_t done_ = 0;
};

void stop(sqlite3_context* context) {
  sqlite3_result_error(context, kStatementTooLong, -1);
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// instr(X, Y): the 1-based position of the first Y in X, in characters (in
// bytes when both are blobs), 0 when there is none, NULL when either is.
// A text match begins only where a character does.
void instr(sqlite3_context* context, int, sqlite3_value** arguments) {
  const int haystack_type = sqlite3_value_type(arguments[0]);
  const int needle_type = sqlite3_value_type(arguments[1]);
  if (haystack_type == SQLITE_NULL || needle_type == SQLITE_NULL) return;
  const bool as_text = haystack_type != SQLITE_BLOB || needle_type != SQLITE_BLOB;
  const auto bytes_of = [as_text](sqlite3_value* value) -> std::string_view {
    const void* data = as_text ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    return data == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(data), size);
  };
  const std::string_view haystack = bytes_of(arguments[0]);
  const std::string_view needle = bytes_of(arguments[1]);
  if (needle.empty()) return sqlite3_result_int(context, 1);

  Stopwatch stopwatch(context);
  sqlite3_int64 position = 1;
  for (std::size_t at = 0; at + needle.size() <= haystack.size();) {
    if (haystack[at] == needle[0] && std::memcmp(haystack.data() + at, needle.data(), needle.size()) == 0)
      return sqlite3_result_int64(context, position);
    if (stopwatch.must_stop(needle.size())) return stop(context);
    ++position;
    do ++at;
    while (as_text && at < haystack.size() && is_continuation(static_cast<unsigned char>(haystack[at])));
  }
  sqlite3_result_int(context, 0);
}

// replace(X, Y, Z): X with every Y replaced by Z, left to right; NULL when
// any is NULL, X itself when Y is empty. The result is held to the
// connection's largest value.
void replace(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  if (text == nullptr) return;
  const std::string_view subject(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])));
  const auto* pattern_text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
  if (pattern_text == nullptr) return;
  if (pattern_text[0] == '\0') return sqlite3_result_value(context, arguments[0]);
  const std::string_view pattern(pattern_text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[1])));
  const auto* replacement_text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[2]));
  if (replacement_text == nullptr) return;
  const std::string_view replacement(replacement_text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[2])));

  const auto largest =
      static_cast<std::size_t>(sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1));
  Stopwatch stopwatch(context);
  std::string out;
  std::size_t at = 0;
  while (at + pattern.size() <= subject.size()) {
    if (subject[at] == pattern[0] && std::memcmp(subject.data() + at, pattern.data(), pattern.size()) == 0) {
      out += replacement;
      at += pattern.size();
      if (out.size() > largest) return sqlite3_result_error_toobig(context);
    } else {
      out += subject[at++];
    }
    if (stopwatch.must_stop(pattern.size())) return stop(context);
  }
  out.append(subject.substr(at));
  if (out.size() > largest) return sqlite3_result_error_toobig(context);
  sqlite3_result_text64(context, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The characters of a trim list as SQLite reads them: a byte from 0xC0 up
// with the continuation bytes after it, or any other byte alone.
std::vector<std::string_view> characters_of(std::string_view list) {
  std::vector<std::string_view> characters;
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = at + 1;
    if (static_cast<unsigned char>(list[at]) >= 0xC0)
      while (end < list.size() && is_continuation(static_cast<unsigned char>(list[end]))) ++end;
    characters.push_back(list.substr(at, end - at));
    at = end;
  }
  return characters;
}

// The first character of `characters` that `matches`, or nothing; nullopt
// when the call must stop.
template <typename Matches>
std::optional<std::size_t> trimmed_length(const std::vector<std::string_view>& characters, Stopwatch& stopwatch,
                                          Matches matches) {
  for (const std::string_view character : characters) {
    if (matches(character)) return character.size();
    if (stopwatch.must_stop(character.size())) return std::nullopt;
  }
  return std::size_t{0};
}

// trim(X, Y), ltrim(X, Y), rtrim(X, Y): X without the characters of Y at
// its start, its end or both; NULL when either is NULL.
void trim(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) return;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  if (text == nullptr) return;
  std::string_view rest(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])));
  const auto* list = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
  if (list == nullptr) return;
  const std::vector<std::string_view> characters =
      characters_of(std::string_view(list, static_cast<std::size_t>(sqlite3_value_bytes(arguments[1]))));
  const int sides = static_cast<FunctionContext*>(sqlite3_user_data(context))->sides;
  Stopwatch stopwatch(context);
  while ((sides & kLeft) != 0 && !rest.empty()) {
    const auto length =
        trimmed_length(characters, stopwatch, [&rest](std::string_view c) { return rest.starts_with(c); });
    if (!length) return stop(context);
    if (*length == 0) break;
    rest.remove_prefix(*length);
  }
  while ((sides & kRight) != 0 && !rest.empty()) {
    const auto length =
        trimmed_length(characters, stopwatch, [&rest](std::string_view c) { return rest.ends_with(c); });
    if (!length) return stop(context);
    if (*length == 0) break;
    rest.remove_suffix(*length);
  }
  sqlite3_result_text64(context, rest.data(), rest.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

using Function = void (*)(sqlite3_context*, int, sqlite3_value**);

bool add(sqlite3* connection, const char* name, int arguments, Function body, StatementGuard& guard, int sides = 0) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  auto* context = new FunctionContext{&guard, sides};
  // SQLite takes the context over, and destroys it even when registration fails.
  return sqlite3_create_function_v2(connection, name, arguments, kFlags, context, body, nullptr, nullptr,
                                    [](void* owned) { delete static_cast<FunctionContext*>(owned); }) == SQLITE_OK;
}

}  // namespace

Result<void> install_bounded_functions(sqlite3* connection, StatementGuard& guard) {
  const bool added = add(connection, "instr", 2, instr, guard) && add(connection, "replace", 3, replace, guard) &&
                     add(connection, "trim", 2, trim, guard, kBoth) &&
                     add(connection, "ltrim", 2, trim, guard, kLeft) &&
                     add(connection, "rtrim", 2, trim, guard, kRight);
  if (!added) return fail("Could not secure the database connection: " + std::string(sqlite3_errmsg(connection)));
  return {};
}

}  // namespace scrivane::sql
