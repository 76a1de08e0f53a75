#include "sql/postgres_session.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "sql/page_rules.h"
#include "sql/postgres_guard.h"
#include "sql/row_text.h"
#include "sql/statement_guard.h"

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;

// Type identifiers of PostgreSQL's built-in types (pg_type.oid, fixed).
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// A JSON value as the text PostgreSQL reads for a parameter, or nothing for NULL.
std::optional<std::string> parameter_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return std::nullopt;
    case Json::value_t::boolean: return value.get<bool>() ? "1" : "0";
    case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::to_string(number);
      std::string text;
      append_number(text, static_cast<double>(number));
      return text;
    }
    case Json::value_t::number_float: {
      // The application tier's numbers have no integer type: an integral one
      // is written as an integer, so that an integer column takes it.
      const double number = value.get<double>();
      std::string text;
      if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.2e18)
        append_number(text, static_cast<std::int64_t>(number));
      else
        append_number(text, number);
      return text;
    }
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::object:
    case Json::value_t::array:
    case Json::value_t::binary: return value.dump();
  }
  return std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea's text form ("\x0102…") as base64.
std::string bytea_as_base64(std::string_view text) {
  std::string bytes;
  if (text.starts_with("\\x")) {
    for (std::size_t at = 2; at + 1 < text.size(); at += 2)
      bytes += static_cast<char>(hex_value(text[at]) * 16 + hex_value(text[at + 1]));
  }
  return base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// One value of a result row, as the SQLite bridge would write it.
void append_value(std::string& out, const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column) != 0) {
    out += "null";
    return;
  }
  const std::string_view text(PQgetvalue(result, row, column),
                              static_cast<std::size_t>(PQgetlength(result, row, column)));
  const auto as_integer = [&text]() -> std::optional<std::int64_t> {
    std::int64_t number = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
    return number;
  };
  switch (PQftype(result, column)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kNumeric:
    case kFloat4:
    case kFloat8: {
      if (const auto integer = as_integer()) return append_number(out, *integer);
      double number = 0;
      const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
      if (parsed.ec == std::errc() && std::isfinite(number))
        append_number(out, number);
      else
        out += "null";  // NaN and the infinities, as SQLite's non-finite reals
      return;
    }
    case kBool: out += text == "t" ? "1" : "0"; return;
    case kBytea: append_json_string(out, bytea_as_base64(text)); return;
    default: append_json_string(out, text);
  }
}

}  // namespace

PostgresSession::PostgresSession(PGconn* connection, PostgresLimits limits)
    : connection_(connection), limits_(limits) {}

PostgresSession::~PostgresSession() {
  PQfinish(connection_);
}

Result<std::unique_ptr<PostgresSession>> PostgresSession::connect(const std::string& conninfo, PostgresLimits limits) {
  PGconn* raw = PQconnectdb(conninfo.c_str());
  if (raw == nullptr) return fail("Could not connect to the database server: out of memory.");
  std::unique_ptr<PostgresSession> session(new PostgresSession(raw, limits));
  if (PQstatus(raw) != CONNECTION_OK)
    return fail("Could not connect to the database server: " + session->connection_message());
  // The server's notices ("table does not exist, skipping") are for a person
  // at a console; nobody reads the core's standard error for them.
  PQsetNoticeProcessor(
      raw, [](void*, const char*) {}, nullptr);
  SCRIVANE_TRY(session->apply_settings());
  return session;
}

Result<void> PostgresSession::apply_settings() {
  PQsetClientEncoding(connection_, "UTF8");
  const std::string settings =
      "SET statement_timeout = " + std::to_string(limits_.statement_time.count()) +
      "; SET idle_in_transaction_session_timeout = " + std::to_string(limits_.statement_time.count()) +
      "; SET TIME ZONE 'UTC'";
  return run_script(settings);
}

Result<void> PostgresSession::ensure_connected() {
  // Reading what the server sent while the session was idle is how a dropped
  // connection shows itself: the server's goodbye, then the end of the
  // stream, which the second read meets once the first took the goodbye.
  const auto still_open = [this] {
    return PQstatus(connection_) == CONNECTION_OK && PQconsumeInput(connection_) != 0 &&
           PQstatus(connection_) == CONNECTION_OK;
  };
  if (still_open() && still_open() && PQtransactionStatus(connection_) == PQTRANS_IDLE) return {};
  PQreset(connection_);
  if (PQstatus(connection_) != CONNECTION_OK)
    return fail("The database server cannot be reached: " + connection_message());
  return apply_settings();
}

std::string PostgresSession::connection_message() const {
  std::string message = PQerrorMessage(connection_);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  for (char& c : message)
    if (c == '\n') c = ' ';
  return message.empty() ? "The database server did not answer." : message;
}

std::string PostgresSession::failure_of(const PGresult* result) const {
  if (PQstatus(connection_) == CONNECTION_BAD) return std::string(kServerConnectionLost) + ": " + connection_message();
  // The server's statement_timeout answers as the file's time limit does.
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (state != nullptr && std::string_view(state) == "57014") return kStatementTooLong;
  const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (primary != nullptr) return primary;
  return connection_message();
}

Result<PostgresSession::ResultHandle> PostgresSession::run(const std::string& query, const Json& values) {
  if (!values.is_null() && !values.is_array()) return fail("The values must be a list.");
  // The protocol counts parameters in 16 bits.
  constexpr std::size_t kMostParameters = 65535;
  const std::size_t count = highest_parameter(query);
  if (count > kMostParameters) return fail("The statement names more parameters than the server takes (65535).");
  std::vector<std::optional<std::string>> texts(count);
  for (std::size_t at = 0; at < count && values.is_array() && at < values.size(); ++at)
    texts[at] = parameter_text(values[at]);
  std::vector<const char*> pointers(count, nullptr);
  for (std::size_t at = 0; at < count; ++at)
    if (texts[at]) pointers[at] = texts[at]->c_str();
  ResultHandle result(
      PQexecParams(connection_, query.c_str(), static_cast<int>(count), nullptr, pointers.data(), nullptr, nullptr, 0));
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return fail(failure_of(result.get()));
  return result;
}

Result<void> PostgresSession::check_page_call(const std::string& query, const Json& values) {
  if (query.size() > page_rules::kLongestStatementBytes) return fail(kStatementTooLarge);
  if (const std::string refused = refusal_on_server(query); !refused.empty())
    return fail("This statement is not allowed: " + refused + ".");
  if (values.is_array())
    for (const Json& value : values)
      if (value.is_string() && value.get_ref<const std::string&>().size() > page_rules::kLargestValueBytes)
        return fail(kValueTooLarge);
  return {};
}

Result<Json> PostgresSession::execute(const std::string& query, const Json& values) {
  // Inside a transaction of its own, so that a statement which meets a
  // dropped connection is known to have left nothing and can run again.
  auto counts = transaction({TransactionStatement{query, values}});
  if (!counts) return fail(counts.error());
  return counts.value().at(0);
}

Result<Json> PostgresSession::core_execute(const std::string& query, const Json& values) {
  auto result = run(query, values);
  if (!result) return fail(result.error());
  const char* affected = PQcmdTuples(result.value().get());
  long long rows = 0;
  if (affected != nullptr && *affected != '\0') rows = std::stoll(affected);
  return Json{{"rowsAffected", rows}, {"lastInsertId", 0}};
}

Result<std::string> PostgresSession::select_text(const std::string& query, const Json& values) {
  SCRIVANE_TRY(check_page_call(query, values));
  SCRIVANE_TRY(ensure_connected());
  auto rows = core_select_text(query, values);
  // A read changes nothing, so one that met a connection the server had
  // just dropped (before the goodbye reached this side) is asked again.
  if (!rows && PQstatus(connection_) == CONNECTION_BAD) {
    SCRIVANE_TRY(ensure_connected());
    rows = core_select_text(query, values);
  }
  return rows;
}

Result<std::string> PostgresSession::core_select_text(const std::string& query, const Json& values) {
  auto result = run(query, values);
  if (!result) return fail(result.error());
  const PGresult* rows = result.value().get();
  const int columns = PQnfields(rows);
  std::vector<std::string> keys(static_cast<std::size_t>(columns));
  for (int column = 0; column < columns; ++column) {
    append_json_string(keys[static_cast<std::size_t>(column)], PQfname(rows, column));
    keys[static_cast<std::size_t>(column)] += ':';
  }
  std::string out = "[";
  for (int row = 0; row < PQntuples(rows); ++row) {
    if (row > 0) out += ',';
    out += '{';
    for (int column = 0; column < columns; ++column) {
      if (column > 0) out += ',';
      out += keys[static_cast<std::size_t>(column)];
      append_value(out, rows, row, column);
    }
    out += '}';
    if (out.size() > limits_.result_bytes) return fail(result_too_large(limits_.result_bytes));
  }
  out += ']';
  return out;
}

Result<Json> PostgresSession::transaction(const std::vector<TransactionStatement>& statements) {
  for (const TransactionStatement& item : statements) SCRIVANE_TRY(check_page_call(item.query, item.values));
  SCRIVANE_TRY(ensure_connected());
  auto counts = run_transaction(statements);
  // The server undoes an unfinished transaction whose connection it lost, so
  // one that broke before its COMMIT was sent left nothing and runs again.
  if (!counts && !commit_sent_ && PQstatus(connection_) == CONNECTION_BAD) {
    SCRIVANE_TRY(ensure_connected());
    counts = run_transaction(statements);
  }
  return counts;
}

Result<Json> PostgresSession::run_transaction(const std::vector<TransactionStatement>& statements) {
  commit_sent_ = false;
  SCRIVANE_TRY(run_script("BEGIN"));
  Json counts = Json::array();
  const auto give_up = [this](std::string failure) -> Result<Json> {
    (void)run_script("ROLLBACK");
    return fail(std::move(failure));
  };
  for (const TransactionStatement& item : statements) {
    const std::size_t position = counts.size() + 1;
    auto outcome = core_execute(item.query, item.values);
    if (!outcome) return give_up(outcome.error());
    if (item.expect_change && outcome.value()["rowsAffected"] == 0)
      return give_up(unchanged_statement_message(position));
    counts.push_back(std::move(outcome).value());
  }
  commit_sent_ = true;
  if (auto committed = run_script("COMMIT"); !committed) return give_up(committed.error());
  return counts;
}

Result<void> PostgresSession::run_script(const std::string& script) {
  // The simple protocol runs every statement of the script; each result is
  // read so that the connection is ready for the next call.
  if (PQsendQuery(connection_, script.c_str()) == 0) return fail(failure_of(nullptr));
  std::string failure;
  while (PGresult* raw = PQgetResult(connection_)) {
    const ResultHandle result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (failure.empty() && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
      failure = failure_of(raw);
  }
  if (!failure.empty()) return fail(failure);
  return {};
}

}  // namespace scrivane::sql
