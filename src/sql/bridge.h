// SQL bridge: the application tier's only way to the database.
//
// One connection per loaded database, owned by one worker thread; every
// statement of every caller runs on that thread in arrival order. Foreign keys
// are on and a busy timeout is set for every connection. Values bind to
// $1, $2, ... by name, so one number may appear several times in a statement.
//
// Database URLs have the form "sqlite:<file name>"; the file lives in the
// configuration directory given at construction. Only plain file names are
// accepted, so a caller cannot reach a file outside that directory.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/ipc/dispatcher.h"
#include "sql/migrations.h"

namespace scrivane::sql {

using Json = nlohmann::json;

struct ExecuteOutcome {
  long long rows_affected = 0;
  long long last_insert_id = 0;
};

class Bridge {
 public:
  // `migrations_by_url` binds migration lists to database URLs; a database
  // loaded under such a URL is brought to the current schema when opened.
  Bridge(std::filesystem::path config_dir, std::vector<MigrationSet> migrations_by_url);
  ~Bridge();  // drains the queue, closes every connection, joins the worker
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Opens and migrates `url` now, blocking the caller until done. Used at
  // start-up so that a failed migration stops the start before the window.
  Result<void> preload(const std::string& url);

  // Asynchronous operations; `reply` runs once on the worker thread.
  // load    -> the URL text itself as the handle
  // execute -> {"rowsAffected": n, "lastInsertId": n}
  // select  -> array of row objects keyed by column name
  // close   -> null
  void load(std::string url, ipc::Reply reply);
  void execute(std::string db, std::string query, Json values, ipc::Reply reply);
  void select(std::string db, std::string query, Json values, ipc::Reply reply);
  // select with the rows as JSON text, keys in column order; what sql:select sends.
  void select_text(std::string db, std::string query, Json values, ipc::TextReply reply);
  void close(std::string db, ipc::Reply reply);

  // Registers sql:load, sql:execute, sql:select and sql:close.
  void register_ops(ipc::Dispatcher& dispatcher);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace scrivane::sql
