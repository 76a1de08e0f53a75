#include "sql/migrations.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/embedded_files.h"
#include "common/fnv1a.h"
#include "sql/connection.h"
#include "sql/postgres_session.h"

namespace scrivane::sql {
namespace {

// The runner's own bookkeeping; the schema proper never refers to it.
constexpr const char* kCreateLedger =
    "CREATE TABLE IF NOT EXISTS _scrivane_migrations ("
    "version INTEGER PRIMARY KEY, description TEXT NOT NULL, checksum TEXT NOT NULL, applied_at TEXT NOT NULL)";
constexpr const char* kRecordVersion =
    "INSERT INTO _scrivane_migrations (version, description, checksum, applied_at) "
    "VALUES ($1, $2, $3, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";

// "0004_operational_infrastructure.sql" -> {4, "operational_infrastructure"}.
// The files are ours and compiled in, so a malformed name is a build mistake
// that must not silently drop a migration.
Migration parse_bundled(std::string_view name, std::string script) {
  constexpr std::string_view kSuffix = ".sql";
  const std::size_t digits = name.find_first_not_of("0123456789");
  const bool well_formed = digits != 0 && digits != std::string_view::npos && digits <= 9 && name[digits] == '_' &&
                           name.size() > digits + 1 + kSuffix.size() && name.ends_with(kSuffix);
  if (!well_formed) throw std::logic_error("Malformed migration file name: " + std::string(name));
  const int version = std::stoi(std::string(name.substr(0, digits)));
  std::string description(name.substr(digits + 1, name.size() - digits - 1 - kSuffix.size()));
  return Migration{version, std::move(description), std::move(script)};
}

// The folder of the PostgreSQL engine's own texts, beside the shared ones.
constexpr std::string_view kPostgresFolder = "postgres/";

// Every version in order: the shared file, or the engine's own of the same
// name when `engine_folder` holds one.
std::vector<Migration> load_bundled(std::string_view engine_folder) {
  std::vector<Migration> migrations;
  for (const embedded::File& file : embedded::migration_files()) {
    if (!file.name.ends_with(".sql") || file.name.find('/') != std::string_view::npos) continue;
    std::string script = embedded::contents(file);
    if (!engine_folder.empty()) {
      const std::string own_name = std::string(engine_folder) + std::string(file.name);
      if (const auto own = embedded::find(embedded::migration_files(), own_name)) script = embedded::contents(*own);
    }
    migrations.push_back(parse_bundled(file.name, std::move(script)));
  }
  std::stable_sort(migrations.begin(), migrations.end(),
                   [](const Migration& left, const Migration& right) { return left.version < right.version; });
  return migrations;
}

// Enough to notice that a released script was edited.
std::string checksum_of(std::string_view script) {
  return fnv1a_hex(script);
}

// A database whose ledger cannot be trusted: changed by something other than
// this runner, so applying the ledger's missing versions would fail half-way
// or apply them twice.
// Each engine's way back is its own: the copy a desk made of its file, or
// the backup of the server's database.
enum class Engine { File, Server };

std::string altered(const std::string& detail, Engine engine = Engine::File) {
  const std::string recovery = engine == Engine::File
                                   ? std::string(kRestoreFileCopy) + "."
                                   : "restore the firm's database on the server from its last backup.";
  return "The database was altered outside Scrivane: " + detail + ". Scrivane left it as it was. To recover, " +
         recovery;
}

// Answers what SQLite's schema table holds for `query` (one text column).
Result<std::vector<std::string>> schema_names(sqlite3* connection, const char* query) {
  auto statement = prepare_single(connection, query);
  if (!statement) return fail(statement.error());
  auto rows = collect_rows(statement.value().get());
  if (!rows) return fail(rows.error());
  std::vector<std::string> names;
  for (const auto& row : rows.value()) names.push_back(row.at("name").get<std::string>());
  return names;
}

// A ledger that is not a table, or no ledger beside the firm's tables, is
// not one this runner left.
Result<void> check_ledger_is_ours(sqlite3* connection) {
  auto ledger = schema_names(
      connection, "SELECT type AS name FROM sqlite_master WHERE name = '_scrivane_migrations' COLLATE NOCASE");
  if (!ledger) return fail(ledger.error());
  if (!ledger.value().empty() && ledger.value() != std::vector<std::string>{"table"})
    return fail(altered("its record of applied changes is a " + ledger.value().front() + ", not a table"));
  if (!ledger.value().empty()) return {};
  auto tables =
      schema_names(connection,
                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
                   "'\\' AND name NOT LIKE '\\_scrivane\\_%' ESCAPE '\\'");
  if (!tables) return fail(tables.error());
  if (!tables.value().empty()) return fail(altered("its tables are there but its record of applied changes is gone"));
  return {};
}

// Triggers and views that Scrivane's schema does not define, as `kind name`:
// `rows` holds each one's kind, name and (`definition`) the text that must be
// found in one of the migrations' scripts.
std::vector<std::string> undefined_objects(const nlohmann::json& rows, const std::vector<Migration>& migrations,
                                           const std::function<std::string(const nlohmann::json&)>& definition) {
  std::vector<std::string> planted;
  for (const auto& row : rows) {
    const std::string text = definition(row);
    const bool defined =
        !text.empty() && std::any_of(migrations.begin(), migrations.end(),
                                     [&text](const Migration& m) { return m.script.find(text) != std::string::npos; });
    if (!defined) planted.push_back(row.at("kind").get<std::string>() + " " + row.at("name").get<std::string>());
  }
  return planted;
}

std::string planted_detail(const std::vector<std::string>& planted) {
  std::string list;
  for (const std::string& item : planted) list += (list.empty() ? "" : ", ") + item;
  return "it holds what Scrivane's schema does not define (" + list + ")";
}

// A trigger or view someone planted with another tool would run on the page's
// writes or stand in for a table; each one the file holds must be, word for
// word, one the migrations made.
Result<void> check_no_planted_objects(sqlite3* connection, const std::vector<Migration>& migrations) {
  auto statement =
      prepare_single(connection,
                     "SELECT type AS kind, name, coalesce(sql, '') AS sql FROM sqlite_master WHERE type IN ('trigger', "
                     "'view') ORDER BY name");
  if (!statement) return fail(statement.error());
  auto rows = collect_rows(statement.value().get());
  if (!rows) return fail(rows.error());
  const auto planted = undefined_objects(rows.value(), migrations,
                                         [](const nlohmann::json& row) { return row.at("sql").get<std::string>(); });
  if (!planted.empty()) return fail(altered(planted_detail(planted)));
  return {};
}

Result<std::set<int>> recorded_versions(sqlite3* connection) {
  SCRIVANE_TRY(run_script(connection, kCreateLedger));
  auto statement = prepare_single(connection, "SELECT version FROM _scrivane_migrations");
  if (!statement) return fail(statement.error());
  auto rows = collect_rows(statement.value().get());
  if (!rows) return fail(rows.error());
  std::set<int> versions;
  for (const auto& row : rows.value()) versions.insert(row.at("version").get<int>());
  return versions;
}

Result<void> record(sqlite3* connection, const Migration& migration) {
  auto statement = prepare_single(connection, kRecordVersion);
  if (!statement) return fail(statement.error());
  const nlohmann::json values = {migration.version, migration.description, checksum_of(migration.script)};
  SCRIVANE_TRY(bind_values(statement.value().get(), values));
  return step_to_end(statement.value().get());
}

// The script and its record commit together or not at all. `sql_error` tells
// a script SQLite refused as written (no such table, a duplicate column) from
// one the disk or a lock stopped.
Result<void> apply_one(sqlite3* connection, const Migration& migration, bool& sql_error) {
  SCRIVANE_TRY(run_script(connection, "BEGIN IMMEDIATE"));
  Result<void> outcome = run_script(connection, migration.script);
  sql_error = !outcome && sqlite3_errcode(connection) == SQLITE_ERROR;
  if (outcome) outcome = record(connection, migration);
  if (outcome) outcome = run_script(connection, "COMMIT");
  // SQLite may already have rolled back on its own (e.g. a full disk).
  if (!outcome && sqlite3_get_autocommit(connection) == 0) (void)run_script(connection, "ROLLBACK");
  return outcome;
}

// The versions not yet recorded, in ascending order. Versions are applied in
// order, so a missing one below the newest recorded is a row taken out of the
// ledger; a version listed twice is a build mistake.
Result<std::vector<const Migration*>> pending_in_order(const std::vector<Migration>& migrations,
                                                       const std::set<int>& recorded, Engine engine) {
  std::vector<const Migration*> pending;
  for (const Migration& migration : migrations)
    if (!recorded.contains(migration.version)) pending.push_back(&migration);
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Migration* left, const Migration* right) { return left->version < right->version; });
  const int newest_recorded = recorded.empty() ? 0 : *recorded.rbegin();
  for (std::size_t at = 0; at < pending.size(); ++at) {
    const int version = pending[at]->version;
    if (version < newest_recorded)
      return fail(altered("its record of applied changes lacks version " + std::to_string(version) +
                              " but holds version " + std::to_string(newest_recorded),
                          engine));
    if (at > 0 && pending[at - 1]->version == version)
      return fail("Migration " + std::to_string(version) + " is listed twice.");
  }
  return pending;
}

// The same ledger on a PostgreSQL server, and the lock that lets one desk at a
// time bring the schema up to date (any number fixed for this purpose).
constexpr const char* kPostgresCreateLedger = kCreateLedger;
constexpr const char* kPostgresRecordVersion =
    "INSERT INTO _scrivane_migrations (version, description, checksum, applied_at) "
    "VALUES ($1, $2, $3, to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'))";
constexpr const char* kPostgresRecordedVersions = "SELECT version FROM _scrivane_migrations";
constexpr const char* kPostgresLedgerKind =
    "SELECT count(*) AS ledgers, (SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() AND "
    "tablename NOT LIKE '\\_scrivane\\_%') AS tables FROM pg_tables WHERE schemaname = current_schema() AND "
    "tablename = '_scrivane_migrations'";

Result<nlohmann::json> server_rows(PostgresSession& session, const char* query) {
  auto text = session.core_select_text(query, nlohmann::json::array());
  if (!text) return fail(text.error());
  return nlohmann::json::parse(text.value());
}

// Inside the transaction that holds the lock: the ledger checked, made when
// new, and every pending version applied and recorded.
Result<MigrationReport> migrate_locked(PostgresSession& session, const std::vector<Migration>& migrations) {
  SCRIVANE_TRY(session.run_script(kMigrationLock));
  auto kind = server_rows(session, kPostgresLedgerKind);
  if (!kind) return fail(kind.error());
  if (kind.value()[0]["ledgers"] == 0 && kind.value()[0]["tables"] != 0)
    return fail(altered("its tables are there but its record of applied changes is gone", Engine::Server));
  SCRIVANE_TRY(session.run_script(kPostgresCreateLedger));
  auto rows = server_rows(session, kPostgresRecordedVersions);
  if (!rows) return fail("Could not read the applied migrations: " + rows.error());
  std::set<int> recorded;
  for (const auto& row : rows.value()) recorded.insert(row.at("version").get<int>());
  auto pending = pending_in_order(migrations, recorded, Engine::Server);
  if (!pending) return fail(pending.error());

  MigrationReport report;
  for (const Migration* migration : pending.value()) {
    const auto failed = [migration](const std::string& why) {
      return fail("Migration " + std::to_string(migration->version) + " (" + migration->description +
                  ") failed: " + why);
    };
    if (auto applied = session.run_script(migration->script); !applied) return failed(applied.error());
    const nlohmann::json values = {migration->version, migration->description, checksum_of(migration->script)};
    if (auto recorded_now = session.core_execute(kPostgresRecordVersion, values); !recorded_now)
      return failed(recorded_now.error());
    report.applied.push_back(migration->version);
  }
  return report;
}

}  // namespace

Result<MigrationReport> apply_postgres_migrations(PostgresSession& session, const std::vector<Migration>& migrations) {
  SCRIVANE_TRY(session.run_script("BEGIN"));
  auto report = migrate_locked(session, migrations);
  if (report) {
    if (auto committed = session.run_script("COMMIT"); !committed) report = fail(committed.error());
  }
  if (!report) (void)session.run_script("ROLLBACK");
  return report;
}

Result<void> check_no_planted_objects(PostgresSession& session, const std::vector<Migration>& migrations) {
  auto rows = server_rows(session,
                          "SELECT 'trigger' AS kind, t.tgname AS name FROM pg_catalog.pg_trigger t "
                          "JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid WHERE NOT t.tgisinternal AND "
                          "c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema()) "
                          "UNION ALL SELECT 'view' AS kind, viewname AS name FROM pg_catalog.pg_views "
                          "WHERE schemaname = current_schema() ORDER BY name");
  if (!rows) return fail(rows.error());
  // The server keeps a definition in its own words, so a name is what is
  // matched: the one its migration created.
  const auto planted = undefined_objects(rows.value(), migrations, [](const nlohmann::json& row) {
    const std::string kind = row.at("kind").get<std::string>() == "view" ? "VIEW " : "TRIGGER ";
    return "CREATE " + kind + row.at("name").get<std::string>() + " ";
  });
  if (!planted.empty()) return fail(altered(planted_detail(planted), Engine::Server));
  return {};
}

const std::vector<Migration>& bundled_migrations() {
  static const std::vector<Migration> migrations = load_bundled({});
  return migrations;
}

const std::vector<Migration>& bundled_postgres_migrations() {
  static const std::vector<Migration> migrations = load_bundled(kPostgresFolder);
  return migrations;
}

Result<MigrationReport> apply_migrations(sqlite3* connection, const std::vector<Migration>& migrations) {
  SCRIVANE_TRY(check_ledger_is_ours(connection));
  SCRIVANE_TRY(check_no_planted_objects(connection, migrations));
  auto recorded = recorded_versions(connection);
  if (!recorded) return fail("Could not read the applied migrations: " + recorded.error());

  auto pending = pending_in_order(migrations, recorded.value(), Engine::File);
  if (!pending) return fail(pending.error());

  MigrationReport report;
  for (const Migration* migration : pending.value()) {
    bool sql_error = false;
    if (auto outcome = apply_one(connection, *migration, sql_error); !outcome) {
      const std::string failure = "Migration " + std::to_string(migration->version) + " (" + migration->description +
                                  ") failed: " + outcome.error();
      // Each script was written for the schema the versions before it leave;
      // refused as written by one that has them, its tables are not theirs.
      const bool schema_differs = sql_error && !recorded.value().empty();
      return fail(schema_differs ? altered("its tables do not match its record of applied changes (" + failure + ")")
                                 : failure);
    }
    report.applied.push_back(migration->version);
  }
  return report;
}

}  // namespace scrivane::sql
