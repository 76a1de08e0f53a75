#include "sql/server_roles.h"

#include <nlohmann/json.hpp>
#include <set>

#include "sql/move_to_server.h"
#include "sql/postgres_session.h"

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;

Result<Json> rows_of(PostgresSession& session, const std::string& query, const Json& values = Json::array()) {
  auto text = session.core_select_text(query, values);
  if (!text) return fail(text.error());
  return Json::parse(text.value());
}

// The desk role's grants, written by the server itself (format's %I quotes
// every name), for every table of the firm's schema as it now stands. The
// audit log and the ledger take back what the first grant gave.
constexpr const char* kDeskGrants = R"(
SELECT format('GRANT USAGE ON SCHEMA %I TO %I', current_schema(), $1::text) AS statement
UNION ALL
SELECT format('REVOKE ALL ON TABLE %I.%I FROM %I', current_schema(), c.relname, $1::text)
  FROM pg_catalog.pg_class c
 WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())
   AND c.relkind IN ('r', 'p')
UNION ALL
SELECT format('GRANT %s ON TABLE %I.%I TO %I',
              CASE c.relname WHEN 'audit_log' THEN 'SELECT, INSERT'
                             WHEN '_scrivane_migrations' THEN 'SELECT'
                             WHEN 'case_search' THEN 'SELECT'
                             WHEN 'entry_search' THEN 'SELECT'
                             WHEN 'case_list_search' THEN 'SELECT'
                             ELSE 'SELECT, INSERT, UPDATE, DELETE' END,
              current_schema(), c.relname, $1::text)
  FROM pg_catalog.pg_class c
 WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())
   AND c.relkind IN ('r', 'p'))";

// Firm tables (the ledger included) that `current_user` owns, or could act
// as the owner of through a role it belongs to.
constexpr const char* kOwnedTables = R"(
SELECT count(*) AS owned FROM pg_catalog.pg_class c
 WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())
   AND c.relkind IN ('r', 'p')
   AND pg_catalog.pg_has_role(current_user, c.relowner, 'MEMBER'))";

// The audit log's case search reads a trigram index, which only the
// server's administrator can make possible.
constexpr const char* kTrigramThere =
    "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_extension WHERE extname = 'pg_trgm') AS there";
constexpr const char* kTrigramMissing =
    "the firm's database there lacks the pg_trgm extension, which the audit log's case search needs. An "
    "administrator of the server runs CREATE EXTENSION pg_trgm; in the firm's database once, then prepares the server "
    "for this version.";

constexpr const char* kLedgerThere = "SELECT to_regclass('_scrivane_migrations') IS NOT NULL AS there";
constexpr const char* kLedgerVersions = "SELECT version FROM _scrivane_migrations";

}  // namespace

Result<MigrationReport> prepare_server(PostgresSession& owner, const std::string& desk_role,
                                       const std::vector<Migration>& migrations) {
  SCRIVANE_TRY(check_firm_role(owner));
  auto known =
      rows_of(owner, "SELECT to_regrole(quote_ident($1::text)) IS NOT NULL AS known", Json::array({desk_role}));
  if (!known) return fail(known.error());
  if (known.value().at(0).at("known") != 1)
    return fail("The server has no role \"" + desk_role + "\" for the desks to sign in as.");
  auto member = rows_of(owner, "SELECT pg_catalog.pg_has_role($1::text, current_user, 'MEMBER') AS owner",
                        Json::array({desk_role}));
  if (!member) return fail(member.error());
  if (member.value().at(0).at("owner") == 1)
    return fail("The desks' role \"" + desk_role +
                "\" is the role that owns the firm's tables, or belongs to it. The desks need a role of their own.");
  auto report = apply_postgres_migrations(owner, migrations);
  if (!report) return fail(report.error());
  auto grants = rows_of(owner, kDeskGrants, Json::array({desk_role}));
  if (!grants) return fail(grants.error());
  // Under the migrations' lock: two administrators preparing at once would
  // otherwise rewrite the same rights together and one would fail.
  std::string script = "BEGIN; " + std::string(kMigrationLock);
  for (const Json& row : grants.value()) script += "; " + row.at("statement").get<std::string>();
  script += "; COMMIT";
  if (auto granted = owner.run_script(script); !granted) {
    (void)owner.run_script("ROLLBACK");
    return fail("The desks' role could not be given its rights: " + granted.error());
  }
  return report;
}

Result<void> check_desk(PostgresSession& desk, const std::vector<Migration>& migrations) {
  SCRIVANE_TRY(check_firm_role(desk));
  auto owned = rows_of(desk, kOwnedTables);
  if (!owned) return fail(owned.error());
  if (owned.value().at(0).at("owned") != 0)
    return fail(
        "it signs in as the role that owns the firm's tables. The desks sign in as a role of their own, which can "
        "change the firm's rows but not its tables or its audit log.");
  SCRIVANE_TRY(check_no_planted_objects(desk, migrations));
  auto trigram = rows_of(desk, kTrigramThere);
  if (!trigram) return fail(trigram.error());
  if (trigram.value().at(0).at("there") != 1) return fail(kTrigramMissing);
  auto there = rows_of(desk, kLedgerThere);
  if (!there) return fail(there.error());
  std::set<int> versions;
  if (there.value().at(0).at("there") == 1) {
    auto recorded = rows_of(desk, kLedgerVersions);
    if (!recorded) return fail(recorded.error());
    for (const Json& row : recorded.value()) versions.insert(row.at("version").get<int>());
  }
  for (const Migration& migration : migrations) {
    if (versions.contains(migration.version)) continue;
    const std::string has = versions.empty() ? "none" : "version " + std::to_string(*versions.rbegin());
    return fail("the firm's database there is not ready for this version of Scrivane (it needs version " +
                std::to_string(migrations.back().version) + "; the server has " + has + "). " + kPrepareServerStep +
                ".");
  }
  return {};
}

}  // namespace scrivane::sql
