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
// A connection the server has dropped (a restart, a network cut) is opened
// again before the next call, so a desk carries on once the server is back;
// a read or a transaction that met the break before its COMMIT is run again
// once (the server kept nothing of it); any other call that met it fails
// with kServerConnectionLost.
//
// One thread at a time: the bridge's worker owns a session.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "sql/page_call.h"

namespace scrivane::sql {

struct PostgresLimits {
  // The server stops a statement still running after this long.
  std::chrono::milliseconds statement_time{30'000};
  // A select whose JSON text passes this fails instead of growing further.
  std::size_t result_bytes = 64 * 1024 * 1024;
};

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
  Result<nlohmann::json> run_transaction(const std::vector<TransactionStatement>& statements);
  Result<ResultHandle> run(const std::string& query, const nlohmann::json& values);
  // Fails with the page's refusal or size limit for `query` and `values`.
  static Result<void> check_page_call(const std::string& query, const nlohmann::json& values);
  std::string failure_of(const PGresult* result) const;
  std::string connection_message() const;

  PGconn* connection_;
  PostgresLimits limits_;
  bool commit_sent_ = false;  // of the transaction running or last run
};

}  // namespace scrivane::sql
