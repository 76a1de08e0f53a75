#include "sql/connection.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;

constexpr const char* kOneStatementOnly = "Only one statement per call is allowed.";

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

std::string base64(const unsigned char* bytes, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t at = 0; at < size; at += 3) {
    const std::size_t left = size - at;
    const std::uint32_t chunk = (std::uint32_t{bytes[at]} << 16) | (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[at + 2]} : 0);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += left > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

Json column_value(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(size));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      return bytes == nullptr ? std::string() : base64(bytes, static_cast<std::size_t>(size));
    }
    default: return nullptr;
  }
}

}  // namespace

void ConnectionCloser::operator()(sqlite3* connection) const {
  sqlite3_close_v2(connection);
}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

Result<Connection> open_connection(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int status = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection connection(raw);  // SQLite hands out a handle even when opening fails
  if (status != SQLITE_OK)
    return fail("Could not open the database " + file.string() + ": " +
                (raw != nullptr ? message_of(raw) : std::string(sqlite3_errstr(status))));
  sqlite3_busy_timeout(raw, kBusyTimeoutMilliseconds);
  SCRIVANE_TRY(run_script(raw, "PRAGMA foreign_keys = ON;"));
  return connection;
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

Result<Json> collect_rows(sqlite3_stmt* statement) {
  Json rows = Json::array();
  const int columns = sqlite3_column_count(statement);
  for (;;) {
    const int status = sqlite3_step(statement);
    if (status == SQLITE_DONE) return rows;
    if (status != SQLITE_ROW) return fail(message_of(sqlite3_db_handle(statement)));
    Json row = Json::object();
    for (int column = 0; column < columns; ++column) {
      const char* name = sqlite3_column_name(statement, column);
      row[name != nullptr ? name : ""] = column_value(statement, column);
    }
    rows.push_back(std::move(row));
  }
}

Result<void> step_to_end(sqlite3_stmt* statement) {
  for (;;) {
    const int status = sqlite3_step(statement);
    if (status == SQLITE_DONE) return {};
    if (status != SQLITE_ROW) return fail(message_of(sqlite3_db_handle(statement)));
  }
}

}  // namespace scrivane::sql
