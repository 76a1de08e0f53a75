#include "sql/migrations.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/embedded_files.h"
#include "sql/connection.h"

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

// FNV-1a, 64 bits, as 16 hex digits: enough to notice that a released script
// was edited, with no dependency for it.
std::string checksum_of(std::string_view script) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char byte : script) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int at = 15; at >= 0; --at, hash >>= 4) text[static_cast<std::size_t>(at)] = kHex[hash & 15];
  return text;
}

// A database whose ledger cannot be trusted: changed by something other than
// this runner, so applying the ledger's missing versions would fail half-way
// or apply them twice.
std::string altered(const std::string& detail) {
  return "The database was altered outside Scrivane: " + detail +
         ". Scrivane left it as it was. To recover, restore the last copy made with \"Copy database to file…\" on "
         "the settings screen.";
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

}  // namespace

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
  auto recorded = recorded_versions(connection);
  if (!recorded) return fail("Could not read the applied migrations: " + recorded.error());

  std::vector<const Migration*> pending;
  for (const Migration& migration : migrations)
    if (!recorded.value().contains(migration.version)) pending.push_back(&migration);
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Migration* left, const Migration* right) { return left->version < right->version; });

  // Versions are applied in order, so a missing one below the newest
  // recorded is a row taken out of the ledger.
  const int newest_recorded = recorded.value().empty() ? 0 : *recorded.value().rbegin();
  for (const Migration* migration : pending)
    if (migration->version < newest_recorded)
      return fail(altered("its record of applied changes lacks version " + std::to_string(migration->version) +
                          " but holds version " + std::to_string(newest_recorded)));

  MigrationReport report;
  for (const Migration* migration : pending) {
    if (!report.applied.empty() && report.applied.back() == migration->version)
      return fail("Migration " + std::to_string(migration->version) + " is listed twice.");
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
