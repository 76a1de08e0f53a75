// SQL bridge: the application tier's only way to the database.
//
// One connection per loaded database, owned by one worker thread; every
// statement of every caller runs on that thread in arrival order. Foreign keys
// are on and a busy timeout is set for every connection. Values bind to
// $1, $2, ... by name, so one number may appear several times in a statement.
//
// Database URLs have the form "sqlite:<file name>"; the file lives in the
// configuration directory given at construction. Only plain names are
// accepted (letters, digits, ".", "_" and "-", not starting with "." or "-",
// not one of SQLite's side files such as "-journal" or "-wal"), so a caller
// can neither reach a file outside that directory nor open a live
// database's journal as a database of its own.
//
// The page is untrusted: every connection, once migrated, carries the
// StatementGuard (sql/statement_guard.h), and results and running time are
// limited (BridgeLimits).
//
// The firm's database may instead live on a PostgreSQL server
// (ServerDatabase): the same ops answer in the same shapes, under the same
// rules and limits (sql/postgres_session.h).
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/ipc/dispatcher.h"
#include "sql/migrations.h"
#include "sql/page_call.h"
#include "sql/server_choice.h"

namespace scrivane::sql {

using Json = nlohmann::json;

struct ExecuteOutcome {
  long long rows_affected = 0;
  long long last_insert_id = 0;
};

struct BridgeLimits {
  // A statement still running after this long is stopped with an error. Real
  // work (the firm's lists, a bulk insert) takes well under a second.
  std::chrono::milliseconds statement_time{30'000};
  // sql:select fails rather than send rows whose JSON text passes this.
  std::size_t result_bytes = 64 * 1024 * 1024;
  // At shutdown, calls already queued (a last save as the window closes) get
  // this long to finish; then the running one is stopped and the rest are
  // answered with an error.
  std::chrono::milliseconds shutdown_grace{2'000};
};

// The firm's database kept on a PostgreSQL server: the page loads it under
// `url` as it would the file, and every call on it goes to the server.
struct ServerDatabase {
  std::string url;
  ServerTarget target;
  std::vector<Migration> migrations;
};

class Bridge {
 public:
  // `migrations_by_url` binds migration lists to database URLs; a database
  // loaded under such a URL is brought to the current schema when opened.
  // With `server`, its URL names the server's database, never a file.
  Bridge(std::filesystem::path config_dir, std::vector<MigrationSet> migrations_by_url, BridgeLimits limits = {},
         std::optional<ServerDatabase> server = std::nullopt);
  // Runs what is queued for at most the shutdown grace, then stops and
  // answers the rest, closes every connection and joins the worker.
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Opens and migrates `url` now, blocking the caller until done. Used at
  // start-up so that a failed migration, or a database that cannot be
  // written, stops the start before the window.
  Result<void> preload(const std::string& url);

  // Asynchronous operations; `reply` runs once on the worker thread.
  // load    -> the URL text itself as the handle
  // execute -> {"rowsAffected": n, "lastInsertId": n}
  // select  -> array of row objects keyed by column name
  // transaction -> one {"rowsAffected", "lastInsertId"} per statement
  // close   -> null
  void load(std::string url, ipc::Reply reply);
  void execute(std::string db, std::string query, Json values, ipc::Reply reply);
  // Runs `statements` in order inside one transaction: either all of them
  // are committed or, when one fails, none is, and the reply is that
  // statement's error. The statements may not begin or end transactions or
  // use savepoints themselves. The time limit covers the whole call.
  void transaction(std::string db, std::vector<TransactionStatement> statements, ipc::Reply reply);
  void select(std::string db, std::string query, Json values, ipc::Reply reply);
  // What the diagnostics show of `db`: {"engine": "sqlite" | "postgresql",
  // "location": the file's path or the server's description, "sizeBytes"}.
  void describe(std::string db, ipc::Reply reply);
  // select with the rows as JSON text, keys in column order; what sql:select sends.
  void select_text(std::string db, std::string query, Json values, ipc::TextReply reply);
  void close(std::string db, ipc::Reply reply);

  // True for the URLs of the firm's database: those given migrations, and
  // the server's. sql:load opens these only.
  bool is_firm_database(const std::string& url) const;

  // True when `file` is the main file (the same device and inode, not just
  // the same name) of a database this bridge has open.
  bool has_open_file(const std::filesystem::path& file) const;

  // Copies the open database whose main file is `source` into the existing,
  // empty file `target` through SQLite's backup (sql::back_up), on the worker
  // after every call queued before it. `done` runs once, on the worker (or
  // at once with kBridgeShutDown once the bridge is shutting down).
  void back_up(std::filesystem::path source, std::filesystem::path target, std::function<void(Result<void>)> done);

  // Runs `script` on `db` as the core's own statements run: outside the
  // page's rules and time limit. For test builds' fixtures (a trigger that
  // makes a write fail); never registered for the page.
  void run_as_core(std::string db, std::string script, ipc::Reply reply);

  // Runs `work` on the worker, after every call queued before it: for the
  // core's own work with the databases' servers (a connection test).
  void on_worker(std::function<Result<Json>()> work, ipc::Reply reply);
  // Runs `work` on the worker with the open file database `db`'s connection;
  // fails when `db` is not open or is on a server.
  void with_file(std::string db, std::function<Result<Json>(sqlite3*)> work, ipc::Reply reply);

  // Registers sql:load (for the firm's database only), sql:execute,
  // sql:transaction, sql:select, sql:describe and sql:close.
  void register_ops(ipc::Dispatcher& dispatcher);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace scrivane::sql
