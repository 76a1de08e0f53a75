// A connection to the firm's PostgreSQL database, answering the page's calls
// in the same shapes as the SQLite bridge: integers as numbers, text as text,
// NULL as null, booleans as 1 and 0, byte strings as base64 text, and the
// same rowsAffected. Values bind to $1, $2, ... as text the server reads by
// each parameter's use; a parameter with no value is NULL and surplus values
// are ignored, as on SQLite. There is no row id, so lastInsertId is 0.
//
// The page's calls (execute, select_text, transaction) are held to the page's
// rules (sql/postgres_guard.h) and sizes; the core's own statements (its
// migrations, its checks) go through run_script and core_select_text.
//
// Each page call runs in a transaction of its own with the time limit set
// for it alone (SET LOCAL), whatever the session's settings have become, and
// a watch on another thread cancels a statement still running past the limit
// or past the bridge's shutdown, closing the connection if the server does
// not stop. Rows are read one at a time and the call stops at the result's
// byte limit, so a large result never sits whole in memory.
//
// A connection the server has dropped (a restart, a network cut) is opened
// again before the next call, so a desk carries on once the server is back;
// a read or a transaction that met the break before its COMMIT is run again
// once (the server kept nothing of it); any other call that met it fails
// with kServerConnectionLost.
//
// One thread at a time: the bridge's worker owns a session.
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "sql/page_call.h"
#include "sql/postgres_guard.h"
#include "sql/statement_guard.h"

namespace scrivane::sql {

struct PostgresLimits {
  // The server stops a statement still running after this long.
  std::chrono::milliseconds statement_time{30'000};
  // A select whose JSON text passes this fails instead of growing further.
  std::size_t result_bytes = 64 * 1024 * 1024;
  // The bridge's shutdown moment in SteadyClock ticks (the largest value
  // while none is under way), set by another thread; none when not given.
  const std::atomic<SteadyClock::rep>* stop_at = nullptr;
};

class CancelWatch;

inline constexpr const char* kServerConnectionLost = "The connection to the database server was lost";

class PostgresSession {
 public:
  // Connects with `conninfo` (a libpq URL or key=value list), with the
  // statement time limit set for the session.
  static Result<std::unique_ptr<PostgresSession>> connect(const std::string& conninfo, PostgresLimits limits = {});
  ~PostgresSession();
  PostgresSession(const PostgresSession&) = delete;
  PostgresSession& operator=(const PostgresSession&) = delete;

  // One statement, committed on its own: {"rowsAffected": n, "lastInsertId": 0}.
  Result<nlohmann::json> execute(const std::string& query, const nlohmann::json& values);
  // One statement's rows as JSON text, keys in column order.
  Result<std::string> select_text(const std::string& query, const nlohmann::json& values);
  // The statements in one transaction: all committed, or none and the failing
  // one's error (unchanged_statement_message for one expected to change a row).
  Result<nlohmann::json> transaction(const std::vector<TransactionStatement>& statements);
  // The core's own statements, several to a script, outside any page rule.
  // The firm's schema is read again before the next page call.
  Result<void> run_script(const std::string& script);
  // The core's own statement, with values, outside any page rule: rows as
  // JSON text, or for a write {"rowsAffected", "lastInsertId"}.
  Result<nlohmann::json> core_execute(const std::string& query, const nlohmann::json& values);
  Result<std::string> core_select_text(const std::string& query, const nlohmann::json& values);

 private:
  PostgresSession(PGconn* connection, PostgresLimits limits);
  struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
  };
  using ResultHandle = std::unique_ptr<PGresult, ResultDeleter>;

  // Opens the connection again when the server has dropped it, with the
  // session's settings; fails when the server still cannot be reached.
  Result<void> ensure_connected();
  Result<void> apply_settings();
  Result<void> send_script(const std::string& script);
  // The firm's schema as the guard judges against it, read once a session.
  Result<const FirmSchema*> firm_schema();
  // The page's statements in one transaction; with `rows`, the last one's
  // rows as JSON text.
  Result<nlohmann::json> page_transaction(const std::vector<TransactionStatement>& statements, std::string* rows);
  Result<nlohmann::json> run_page_transaction(const std::vector<TransactionStatement>& statements,
                                              const std::vector<ServerStatement>& checked, std::string* rows);
  // One page statement, its rows read one at a time into `rows` (or let go
  // when null): {"rowsAffected", "lastInsertId"}.
  Result<nlohmann::json> run_streamed(const std::string& query, const nlohmann::json& values, std::size_t parameters,
                                      std::string* rows);
  Result<ResultHandle> run(const std::string& query, const nlohmann::json& values, std::size_t parameters);
  // Fails with the page's size limits for `query` and `values`.
  static Result<void> check_sizes(const std::string& query, const nlohmann::json& values);
  std::string failure_of(const PGresult* result) const;
  std::string connection_message() const;

  PGconn* connection_;
  PostgresLimits limits_;
  std::unique_ptr<CancelWatch> watch_;
  std::optional<FirmSchema> schema_;
  bool commit_sent_ = false;  // of the transaction running or last run
};

}  // namespace scrivane::sql
