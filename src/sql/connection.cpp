#include "sql/connection.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "sql/row_text.h"

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;

// Every SQLite database file opens with these 16 bytes, in a header of 100.
constexpr std::string_view kSqliteHeaderMagic{"SQLite format 3\0", 16};
constexpr std::size_t kSqliteHeaderBytes = 100;

std::string message_of(sqlite3* connection) {
  return sqlite3_errmsg(connection);
}

// After the first statement, SQLite's tail may only hold text that compiles to
// nothing. Compiling it (never running it) is the reliable test: it knows
// SQLite's own comment and string syntax, which a hand scanner would not.
Result<void> refuse_trailing_statements(sqlite3* connection, const char* rest, const char* end) {
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    const int status = sqlite3_prepare_v2(connection, rest, static_cast<int>(end - rest), &raw, &next);
    Statement extra(raw);
    if (status != SQLITE_OK || extra || next == nullptr || next <= rest) return fail(kOneStatementOnly);
    rest = next;
  }
  return {};
}

// "$7" -> 7; anything else (anonymous "?", "?3", ":name", "$0") -> nothing.
std::optional<std::size_t> parameter_number(const char* name) {
  if (name == nullptr || name[0] != '$' || name[1] == '\0') return std::nullopt;
  std::size_t number = 0;
  for (const char* digit = name + 1; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9' || number > 100000000) return std::nullopt;
    number = number * 10 + static_cast<std::size_t>(*digit - '0');
  }
  if (number == 0) return std::nullopt;
  return number;
}

int bind_number(sqlite3_stmt* statement, int index, const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned())
    return sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(INT64_MAX))
      return sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(number));
    return sqlite3_bind_double(statement, index, static_cast<double>(number));
  }
  // The application tier's numbers have no integer type: 2.0 and 2 are the
  // same value there, so an integral float is stored as an INTEGER too.
  const double number = value.get<double>();
  const bool integral = std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
                        number < 9223372036854775808.0;
  if (integral) return sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(number));
  return sqlite3_bind_double(statement, index, number);
}

int bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int bind_one(sqlite3_stmt* statement, int index, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return sqlite3_bind_null(statement, index);
    case Json::value_t::boolean: return sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return bind_number(statement, index, value);
    case Json::value_t::string: return bind_text(statement, index, value.get_ref<const std::string&>());
    case Json::value_t::object:
    case Json::value_t::array:
    case Json::value_t::binary: return bind_text(statement, index, value.dump());
  }
  return sqlite3_bind_null(statement, index);
}

// INTEGER -> number, REAL -> number (non-finite -> null), TEXT -> string,
// BLOB -> base64 text, NULL -> null.
void append_column_value(std::string& out, sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: append_number(out, static_cast<std::int64_t>(sqlite3_column_int64(statement, column))); return;
    case SQLITE_FLOAT: {
      const double number = sqlite3_column_double(statement, column);
      if (std::isfinite(number))
        append_number(out, number);
      else
        out += "null";
      return;
    }
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      append_json_string(out, text == nullptr ? std::string_view() : std::string_view(text, size));
      return;
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      append_json_string(out, bytes == nullptr ? std::string() : base64(bytes, size));
      return;
    }
    default: out += "null";
  }
}

std::string copy_failed(const std::string& reason) {
  return "The copy could not be made: " + reason;
}

// Runs a pragma whose one answer row is known, e.g. quick_check's "ok";
// another answer is a failure that carries it.
Result<void> expect_answer(sqlite3* connection, const char* pragma, const char* expected_rows) {
  auto statement = prepare_single(connection, pragma);
  if (!statement) return fail(statement.error());
  auto rows = collect_rows_text(statement.value().get());
  if (!rows) return fail(rows.error());
  if (rows.value() != expected_rows) return fail(std::string(pragma) + " answered " + rows.value());
  return {};
}

// The header's user version (0 when it cannot be read).
long long user_version(sqlite3* connection) {
  sqlite3_stmt* raw = nullptr;
  const Statement statement(
      sqlite3_prepare_v2(connection, "PRAGMA user_version", -1, &raw, nullptr) == SQLITE_OK ? raw : nullptr);
  return statement && sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : 0;
}

}  // namespace

Result<void> fire_triggers_and_views(sqlite3* connection, bool enabled) {
  for (const int option : {SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW}) {
    int now = -1;
    if (sqlite3_db_config(connection, option, enabled ? 1 : 0, &now) != SQLITE_OK || now != (enabled ? 1 : 0))
      return fail("Could not prepare the database connection: " + message_of(connection));
  }
  return {};
}

void ConnectionCloser::operator()(sqlite3* connection) const {
  sqlite3_close_v2(connection);
}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

Result<Connection> open_connection(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) return fail("Could not open the database " + file.string() + ": " + error.message());
  sqlite3* raw = nullptr;
  const int status = sqlite3_open_v2(absolute.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection connection(raw);  // SQLite hands out a handle even when opening fails
  if (status != SQLITE_OK)
    return fail("Could not open the database " + file.string() + ": " +
                (raw != nullptr ? message_of(raw) : std::string(sqlite3_errstr(status))));
  sqlite3_busy_timeout(raw, kBusyTimeoutMilliseconds);
  SCRIVANE_TRY(run_script(raw, "PRAGMA foreign_keys = ON;"));
  return connection;
}

Result<void> check_writable(sqlite3* connection, const std::filesystem::path& file) {
  const auto unwritable = [&file](const std::string& reason) {
    return fail("The database file " + file.string() + " cannot be written (" + reason +
                "). Check that you may write to the file and to its folder, and that the disk is not read-only.");
  };
  if (sqlite3_db_readonly(connection, "main") == 1) return unwritable("it is read-only");
  // A real write, so the journal is made as for any save, then undone. It
  // stays in the page cache until the rollback, so the file is not touched.
  // It rewrites the header's user version with the value it holds: no table
  // is named, so nothing left in the file can make the write fail.
  const int begun = sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (begun == SQLITE_BUSY || begun == SQLITE_LOCKED) return {};
  if (begun != SQLITE_OK) return unwritable(message_of(connection));
  const std::string rewrite = "PRAGMA user_version = " + std::to_string(user_version(connection));
  const int written = sqlite3_exec(connection, rewrite.c_str(), nullptr, nullptr, nullptr);
  const std::string reason = written == SQLITE_OK ? std::string() : message_of(connection);
  sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
  if (written == SQLITE_BUSY || written == SQLITE_LOCKED) return {};
  if (written != SQLITE_OK) return unwritable(reason);
  return {};
}

Result<void> check_not_damaged(sqlite3* connection, const std::filesystem::path& file) {
  const auto damaged = [&file](const std::string& reason) {
    return fail("The database file " + file.string() + " looks damaged (" + reason +
                "). Scrivane left it untouched. To recover, " + kRestoreFileCopy +
                ": with Scrivane closed, put that copy in place of " + file.string() + ", then start Scrivane again.");
  };
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size == 0) return {};
  // A crash mid-commit leaves the file half-updated beside its journal (or
  // log), which SQLite rolls back on first read: only quick_check, which reads
  // through SQLite, judges such a file.
  const auto nonempty = [](const std::filesystem::path& side) {
    std::error_code side_error;
    const std::uintmax_t side_size = std::filesystem::file_size(side, side_error);
    return !side_error && side_size > 0;
  };
  const bool recovering = nonempty(file.string() + "-journal") || nonempty(file.string() + "-wal");
  if (!recovering) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};  // unreadable, not damaged: the checks that follow say so
    std::array<unsigned char, kSqliteHeaderBytes> header{};
    in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    if (static_cast<std::size_t>(in.gcount()) < header.size() ||
        std::string_view(reinterpret_cast<const char*>(header.data()), kSqliteHeaderMagic.size()) != kSqliteHeaderMagic)
      return damaged("it does not begin as a SQLite database");
    // SQLite reads the missing end of a cut-short file as zeros; the header
    // knows the full length whenever its change counter vouches for it.
    const auto big_endian = [&header](std::size_t at, std::size_t bytes) {
      std::uintmax_t value = 0;
      for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | header[at + i];
      return value;
    };
    const std::uintmax_t page_size = big_endian(16, 2) == 1 ? 65536 : big_endian(16, 2);
    const std::uintmax_t page_count = big_endian(28, 4);
    if (page_count != 0 && big_endian(24, 4) == big_endian(92, 4) && size < page_size * page_count)
      return damaged("it is shorter than its header says: " + std::to_string(size) + " of " +
                     std::to_string(page_size * page_count) + " bytes");
  }

  sqlite3_stmt* raw = nullptr;
  int status = sqlite3_prepare_v2(connection, "PRAGMA quick_check", -1, &raw, nullptr);
  const Statement statement(raw);
  if (status == SQLITE_OK) {
    status = sqlite3_step(raw);
    if (status == SQLITE_ROW) {
      // The first row is "ok" or the first problem found.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
      std::string first = text == nullptr ? std::string() : std::string(text);
      if (first == "ok") return {};
      // "*** in database main ***\nPage 2: …": one line, without the banner.
      constexpr std::string_view kBanner = "*** in database main ***";
      if (first.starts_with(kBanner)) first.erase(0, kBanner.size());
      std::replace(first.begin(), first.end(), '\n', ' ');
      first.erase(0, first.find_first_not_of(' '));
      return damaged(first);
    }
  }
  const int primary = status & 0xff;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return damaged(message_of(connection));
  return {};
}

Result<void> run_script(sqlite3* connection, std::string_view script) {
  const std::string text(script);  // sqlite3_exec wants a terminated string
  char* raw_message = nullptr;
  const int status = sqlite3_exec(connection, text.c_str(), nullptr, nullptr, &raw_message);
  const std::unique_ptr<char, decltype(&sqlite3_free)> message(raw_message, &sqlite3_free);
  if (status != SQLITE_OK) return fail(message ? std::string(message.get()) : message_of(connection));
  return {};
}

Result<Statement> prepare_single(sqlite3* connection, std::string_view query) {
  if (query.size() >= static_cast<std::size_t>(INT_MAX)) return fail("The query is too long.");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int status = sqlite3_prepare_v2(connection, query.data(), static_cast<int>(query.size()), &raw, &tail);
  Statement statement(raw);
  if (status != SQLITE_OK) return fail(message_of(connection));
  if (!statement) return fail("The query holds no SQL statement.");
  SCRIVANE_TRY(refuse_trailing_statements(connection, tail, query.data() + query.size()));
  return statement;
}

Result<void> bind_values(sqlite3_stmt* statement, const Json& values) {
  if (!values.is_null() && !values.is_array()) return fail("The values must be a list.");
  const int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    const auto number = parameter_number(name);
    if (!number)
      return fail("Unsupported parameter " + std::string(name != nullptr ? name : "?") +
                  ": parameters are written $1, $2, ...");
    if (values.is_null() || *number > values.size()) continue;  // unbound parameters are NULL
    if (bind_one(statement, index, values[*number - 1]) != SQLITE_OK)
      return fail(message_of(sqlite3_db_handle(statement)));
  }
  return {};
}

Result<std::string> collect_rows_text(sqlite3_stmt* statement, std::size_t max_bytes) {
  const int columns = sqlite3_column_count(statement);
  // The `"name":` prefix of every column, escaped once per statement.
  std::vector<std::string> keys(static_cast<std::size_t>(columns));
  for (int column = 0; column < columns; ++column) {
    const char* name = sqlite3_column_name(statement, column);
    append_json_string(keys[static_cast<std::size_t>(column)], name != nullptr ? name : "");
    keys[static_cast<std::size_t>(column)] += ':';
  }
  std::string out = "[";
  for (bool first_row = true;; first_row = false) {
    const int status = sqlite3_step(statement);
    if (status == SQLITE_DONE) break;
    if (status != SQLITE_ROW) return fail(message_of(sqlite3_db_handle(statement)));
    if (!first_row) out += ',';
    out += '{';
    for (int column = 0; column < columns; ++column) {
      if (column > 0) out += ',';
      out += keys[static_cast<std::size_t>(column)];
      // One large text or blob is refused before it is encoded. The type is
      // read first: asking a number for its size would convert it to text.
      const int type = sqlite3_column_type(statement, column);
      if ((type == SQLITE_TEXT || type == SQLITE_BLOB) &&
          static_cast<std::size_t>(sqlite3_column_bytes(statement, column)) >
              max_bytes - std::min(out.size(), max_bytes))
        return fail(result_too_large(max_bytes));
      append_column_value(out, statement, column);
    }
    out += '}';
    if (out.size() > max_bytes) return fail(result_too_large(max_bytes));
  }
  out += ']';
  return out;
}

Result<Json> collect_rows(sqlite3_stmt* statement) {
  auto text = collect_rows_text(statement);
  if (!text) return fail(text.error());
  return Json::parse(text.value());
}

Result<void> step_to_end(sqlite3_stmt* statement) {
  for (;;) {
    const int status = sqlite3_step(statement);
    if (status == SQLITE_DONE) return {};
    if (status != SQLITE_ROW) return fail(message_of(sqlite3_db_handle(statement)));
  }
}

Result<void> back_up(sqlite3* source, const std::filesystem::path& target) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(target, error);
  if (error) return fail(copy_failed(error.message()));
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(absolute.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  const Connection copy(raw);
  if (opened != SQLITE_OK)
    return fail(copy_failed(raw != nullptr ? message_of(raw) : std::string(sqlite3_errstr(opened))));

  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, "main");
  if (backup == nullptr) return fail(copy_failed(message_of(copy.get())));
  // All pages in one step: one read transaction on the source, so no commit
  // of another program lands half-way through. Waiting on a lock uses the
  // source connection's busy timeout.
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) return fail(kCopyBusy);
  if (stepped != SQLITE_DONE) return fail(copy_failed(sqlite3_errstr(stepped)));
  if (finished != SQLITE_OK) return fail(copy_failed(message_of(copy.get())));

  // A source in WAL mode hands its header on; the copy goes back to a
  // rollback journal so it needs no -wal or -shm file beside it.
  auto mode = expect_answer(copy.get(), "PRAGMA journal_mode = DELETE", R"([{"journal_mode":"delete"}])");
  if (!mode) return fail(copy_failed(mode.error()));
  auto checked = expect_answer(copy.get(), "PRAGMA quick_check", R"([{"quick_check":"ok"}])");
  if (!checked) return fail(copy_failed(checked.error()));
  return {};
}

}  // namespace scrivane::sql
