// Forward-only schema migrations and the runner that applies them.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/result.h"

namespace scrivane::sql {

struct Migration {
  int version;
  std::string description;
  std::string script;  // may hold several statements
};

struct MigrationSet {
  std::string url;  // e.g. "sqlite:scrivane.db"
  std::vector<Migration> migrations;
};

// The product's migration list, compiled in from migrations/*.sql.
const std::vector<Migration>& bundled_migrations();
// The same versions for a PostgreSQL server: where the engines differ, the
// text in migrations/postgres/ of the same name stands for the shared one.
const std::vector<Migration>& bundled_postgres_migrations();

class PostgresSession;

// Fails, as a database "altered outside Scrivane", when the firm's schema on
// the server holds a trigger or a view that none of `migrations` created. The
// file's own check runs with apply_migrations.
Result<void> check_no_planted_objects(PostgresSession& session, const std::vector<Migration>& migrations);

struct MigrationReport {
  std::vector<int> applied;  // versions run by this call, ascending
};

// Applies every migration whose version is not yet recorded, in ascending
// order, each in its own transaction. A failing script is rolled back and not
// recorded; earlier ones stay. Returns the failure text naming the version.
// A file holding a trigger or a view that no migration made, word for word,
// is refused as "altered outside Scrivane" before anything runs.
Result<MigrationReport> apply_migrations(sqlite3* connection, const std::vector<Migration>& migrations);

}  // namespace scrivane::sql

namespace scrivane::sql {

// The advisory lock, held to the end of its transaction, under which one
// session at a time changes the firm's schema on a server.
inline constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7262784830193)";

// The same on a PostgreSQL server, all pending versions in one transaction
// under an advisory lock: a desk starting while another migrates waits for
// it, then finds nothing left to do. A failure leaves nothing applied.
Result<MigrationReport> apply_postgres_migrations(PostgresSession& session, const std::vector<Migration>& migrations);

}  // namespace scrivane::sql
