#include "sql/postgres_session.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "sql/cancel_watch.h"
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

// The protocol counts parameters in 16 bits.
constexpr std::size_t kMostParameters = 65535;
// Past the call's time limit, the server's own timeout has this long to stop
// a statement before the watch cancels it.
constexpr std::chrono::milliseconds kWatchMargin{250};

// The firm's tables in the session's schema (the core's own left out).
constexpr const char* kFirmSchemaQuery =
    "SELECT current_schema() AS schema, c.relname AS name FROM pg_catalog.pg_class c "
    "WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema()) "
    "AND c.relkind IN ('r', 'p') ORDER BY c.relname";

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
    : connection_(connection), limits_(limits), watch_(std::make_unique<CancelWatch>(limits.stop_at)) {}

PostgresSession::~PostgresSession() {
  watch_.reset();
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
  // Strings read as the guard's parser reads them, and a commit answered
  // only once it is on the server's disk, whatever the server's or the
  // role's configuration says (a role may set its own defaults).
  const std::string settings =
      "SET statement_timeout = " + std::to_string(limits_.statement_time.count()) +
      "; SET idle_in_transaction_session_timeout = " + std::to_string(limits_.statement_time.count()) +
      "; SET standard_conforming_strings = on; SET synchronous_commit = on; SET TIME ZONE 'UTC'";
  return send_script(settings);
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
  // libpq breaks its reasons into indented lines for a terminal; a message
  // box or a log line takes them as one sentence.
  std::string message;
  for (const char c : std::string_view(PQerrorMessage(connection_))) {
    const bool space = c == '\n' || c == '\t' || c == ' ';
    // A line ending without its own stop ends a sentence.
    if (c == '\n' && !message.empty() && std::isalnum(static_cast<unsigned char>(message.back()))) message += '.';
    if (space && (message.empty() || message.back() == ' ')) continue;
    message += space ? ' ' : c;
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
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

namespace {

// The values as the texts libpq sends for `parameters` parameters: a missing
// value is NULL and surplus values are ignored.
struct ParameterTexts {
  std::vector<std::optional<std::string>> texts;
  std::vector<const char*> pointers;

  ParameterTexts(const Json& values, std::size_t parameters) : texts(parameters), pointers(parameters, nullptr) {
    for (std::size_t at = 0; at < parameters && values.is_array() && at < values.size(); ++at)
      texts[at] = parameter_text(values[at]);
    for (std::size_t at = 0; at < parameters; ++at)
      if (texts[at]) pointers[at] = texts[at]->c_str();
  }
};

long long rows_affected(const PGresult* result) {
  const char* affected = PQcmdTuples(const_cast<PGresult*>(result));
  return affected != nullptr && *affected != '\0' ? std::stoll(affected) : 0;
}

}  // namespace

Result<PostgresSession::ResultHandle> PostgresSession::run(const std::string& query, const Json& values,
                                                           std::size_t parameters) {
  if (!values.is_null() && !values.is_array()) return fail("The values must be a list.");
  if (parameters > kMostParameters) return fail("The statement names more parameters than the server takes (65535).");
  const ParameterTexts texts(values, parameters);
  ResultHandle result(PQexecParams(connection_, query.c_str(), static_cast<int>(parameters), nullptr,
                                   texts.pointers.data(), nullptr, nullptr, 0));
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return fail(failure_of(result.get()));
  return result;
}

Result<Json> PostgresSession::run_streamed(const std::string& query, const Json& values, std::size_t parameters,
                                           std::string* rows) {
  if (parameters > kMostParameters) return fail("The statement names more parameters than the server takes (65535).");
  const ParameterTexts texts(values, parameters);
  if (PQsendQueryParams(connection_, query.c_str(), static_cast<int>(parameters), nullptr, texts.pointers.data(),
                        nullptr, nullptr, 0) == 0)
    return fail(failure_of(nullptr));
  // One row at a time: libpq then holds no more than the row it is reading.
  PQsetSingleRowMode(connection_);
  std::vector<std::string> keys;
  std::string failure;
  long long affected = 0;
  std::size_t count = 0;
  if (rows != nullptr) *rows = "[";
  while (PGresult* raw = PQgetResult(connection_)) {
    const ResultHandle result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (!failure.empty()) continue;  // what is left after a failure is read and let go
    if (status == PGRES_SINGLE_TUPLE) {
      if (rows == nullptr) continue;
      if (keys.empty()) {
        for (int column = 0; column < PQnfields(raw); ++column) {
          keys.emplace_back();
          append_json_string(keys.back(), PQfname(raw, column));
          keys.back() += ':';
        }
      }
      if (count++ > 0) *rows += ',';
      *rows += '{';
      for (int column = 0; column < PQnfields(raw); ++column) {
        if (column > 0) *rows += ',';
        *rows += keys[static_cast<std::size_t>(column)];
        append_value(*rows, raw, 0, column);
      }
      *rows += '}';
      if (rows->size() > limits_.result_bytes) {
        failure = result_too_large(limits_.result_bytes);
        rows->clear();
        rows->shrink_to_fit();
        // The server stops sending; the rows already on their way are let go.
        std::array<char, 256> error{};
        if (PGcancel* cancel = PQgetCancel(connection_)) {
          PQcancel(cancel, error.data(), static_cast<int>(error.size()));
          PQfreeCancel(cancel);
        }
      }
    } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      affected = rows_affected(raw);
    } else {
      failure = failure_of(raw);
    }
  }
  if (!failure.empty()) return fail(failure);
  if (rows != nullptr) *rows += ']';
  return Json{{"rowsAffected", affected}, {"lastInsertId", 0}};
}

Result<void> PostgresSession::check_sizes(const std::string& query, const Json& values) {
  if (query.size() > page_rules::kLongestStatementBytes) return fail(kStatementTooLarge);
  if (!values.is_null() && !values.is_array()) return fail("The values must be a list.");
  if (values.is_array())
    for (const Json& value : values)
      if (value.is_string() && value.get_ref<const std::string&>().size() > page_rules::kLargestValueBytes)
        return fail(kValueTooLarge);
  return {};
}

Result<const FirmSchema*> PostgresSession::firm_schema() {
  if (schema_) return &*schema_;
  auto rows = core_select_text(kFirmSchemaQuery, Json::array());
  if (!rows) return fail(rows.error());
  FirmSchema schema;
  for (const Json& row : Json::parse(rows.value())) {
    schema.name = row.at("schema").get<std::string>();
    const std::string table = row.at("name").get<std::string>();
    if (!page_rules::is_core_table(table)) schema.tables.insert(table);
  }
  schema_ = std::move(schema);
  return &*schema_;
}

Result<Json> PostgresSession::execute(const std::string& query, const Json& values) {
  // Inside a transaction of its own, so that a statement which meets a
  // dropped connection is known to have left nothing and can run again.
  auto counts = page_transaction({TransactionStatement{query, values}}, nullptr);
  if (!counts) return fail(counts.error());
  return counts.value().at(0);
}

Result<Json> PostgresSession::core_execute(const std::string& query, const Json& values) {
  auto result = run(query, values, values.is_array() ? values.size() : 0);
  if (!result) return fail(result.error());
  return Json{{"rowsAffected", rows_affected(result.value().get())}, {"lastInsertId", 0}};
}

Result<std::string> PostgresSession::select_text(const std::string& query, const Json& values) {
  std::string rows;
  auto counts = page_transaction({TransactionStatement{query, values}}, &rows);
  if (!counts) return fail(counts.error());
  return rows;
}

Result<std::string> PostgresSession::core_select_text(const std::string& query, const Json& values) {
  auto result = run(query, values, values.is_array() ? values.size() : 0);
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
  }
  out += ']';
  return out;
}

Result<Json> PostgresSession::transaction(const std::vector<TransactionStatement>& statements) {
  return page_transaction(statements, nullptr);
}

Result<Json> PostgresSession::page_transaction(const std::vector<TransactionStatement>& statements, std::string* rows) {
  for (const TransactionStatement& item : statements) SCRIVANE_TRY(check_sizes(item.query, item.values));
  SCRIVANE_TRY(ensure_connected());
  const auto attempt = [&]() -> Result<Json> {
    commit_sent_ = false;
    auto schema = firm_schema();
    if (!schema) return fail(schema.error());
    std::vector<ServerStatement> checked;
    for (const TransactionStatement& item : statements) {
      auto statement = check_on_server(item.query, *schema.value());
      if (!statement) return fail(statement.error());
      checked.push_back(statement.value());
    }
    return run_page_transaction(statements, checked, rows);
  };
  // Watched from the first byte sent, the firm's schema read included: a
  // server that stopped answering holds any statement as long as it likes.
  const SteadyClock::time_point deadline = SteadyClock::now() + limits_.statement_time + kWatchMargin;
  const auto watched = [&]() -> Result<Json> {
    watch_->arm(connection_, deadline);
    auto outcome = attempt();
    const CancelWatch::Stopped stopped = watch_->disarm();
    if (stopped == CancelWatch::Stopped::Shutdown) return fail(kBridgeShutDown);
    if (stopped == CancelWatch::Stopped::TimeLimit) return fail(kStatementTooLong);
    return outcome;
  };
  auto counts = watched();
  // The server undoes an unfinished transaction whose connection it lost, so
  // one that broke before its COMMIT was sent left nothing and runs again;
  // one the watch stopped is not.
  if (!counts && !commit_sent_ && PQstatus(connection_) == CONNECTION_BAD && counts.error() != kStatementTooLong &&
      counts.error() != kBridgeShutDown) {
    SCRIVANE_TRY(ensure_connected());
    counts = watched();
  }
  return counts;
}

Result<Json> PostgresSession::run_page_transaction(const std::vector<TransactionStatement>& statements,
                                                   const std::vector<ServerStatement>& checked, std::string* rows) {
  Json counts = Json::array();
  Result<void> ran = [&]() -> Result<void> {
    // The call's own time limit, for this transaction alone: whatever the
    // session's settings have become, this one holds.
    SCRIVANE_TRY(send_script("BEGIN; SET LOCAL statement_timeout = " + std::to_string(limits_.statement_time.count()) +
                             "; SET LOCAL standard_conforming_strings = on; SET LOCAL synchronous_commit = on"));
    for (std::size_t at = 0; at < statements.size(); ++at) {
      const TransactionStatement& item = statements[at];
      const bool last = at + 1 == statements.size();
      auto outcome = run_streamed(item.query, item.values, checked[at].parameters, last ? rows : nullptr);
      if (!outcome) return fail(outcome.error());
      if (item.expect_change && outcome.value()["rowsAffected"] == 0) return fail(unchanged_statement_message(at + 1));
      counts.push_back(std::move(outcome).value());
    }
    commit_sent_ = true;
    return send_script("COMMIT");
  }();
  if (ran) return counts;
  if (PQstatus(connection_) == CONNECTION_OK) (void)send_script("ROLLBACK");
  return fail(ran.error());
}

Result<void> PostgresSession::run_script(const std::string& script) {
  schema_.reset();
  return send_script(script);
}

Result<void> PostgresSession::send_script(const std::string& script) {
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
