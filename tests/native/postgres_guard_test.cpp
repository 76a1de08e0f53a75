// The page's rules on a PostgreSQL server, judged on the server's own parse
// tree: what reaches past the firm's rows is refused, naming the node, and
// every statement the application really sends is accepted.
#include "sql/postgres_guard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include "sql/migrations.h"

namespace scrivane::sql {
namespace {

FirmSchema read_firm_schema() {
  FirmSchema schema{"firm", {}};
  const std::regex created(R"(CREATE TABLE (?:IF NOT EXISTS )?([a-z_]+))", std::regex::icase);
  for (const Migration& migration : bundled_postgres_migrations())
    for (std::sregex_iterator found(migration.script.begin(), migration.script.end(), created), end; found != end;
         ++found)
      schema.tables.insert((*found)[1].str());
  return schema;
}

// The firm's schema as the server's migrations make it, read once.
const FirmSchema& firm_schema() {
  static const FirmSchema schema = read_firm_schema();
  return schema;
}

std::string refusal_of(const std::string& statement) {
  const auto checked = check_on_server(statement, firm_schema());
  return checked ? "" : checked.error();
}

TEST(PostgresGuard, TheFirmsSchemaIsReadFromItsMigrations) {
  // The table below leans on these being firm tables; an empty schema would
  // make every statement refused and the test prove nothing.
  for (const char* table : {"cases", "audit_log", "firm_config", "roster", "drafts", "documents"})
    EXPECT_TRUE(firm_schema().tables.contains(table)) << table;
  EXPECT_FALSE(firm_schema().tables.contains("_scrivane_migrations"));
}

TEST(PostgresGuard, RefusesWhatReachesPastTheFirmsRowsNamingWhat) {
  const std::pair<std::string, std::string> cases[] = {
      // SQL hidden in text, and what it reached: settings, sleeps,
      // notifications, large objects, the counter, other sessions, locks.
      {"SELECT * FROM ts_stat('SELECT to_tsvector((SELECT set_config(''statement_timeout'',''0'',false))::text)')",
       "a function in FROM"},
      {"SELECT ts_rewrite('a'::tsquery, 'SELECT set_config(''statement_timeout'',''0'',false)')",
       "the function ts_rewrite"},
      {"SELECT query_to_xml('DELETE FROM audit_log RETURNING 1', true, true, '')", "the function query_to_xml"},
      {"SELECT set_config('statement_timeout', '0', false) AS v", "the function set_config"},
      {"SELECT pg_sleep(2)", "the function pg_sleep"},
      {"SELECT pg_catalog.pg_sleep(2)", "the function pg_catalog.pg_sleep"},
      {"SELECT \"pg_sleep\"(2)", "the function pg_sleep"},
      {"SELECT U&\"\\0070g_sleep\"(2)", "the function pg_sleep"},
      {"SELECT pg_notify('cases', 'x')", "the function pg_notify"},
      {"SELECT lo_from_bytea(0, 'x')", "the function lo_from_bytea"},
      {"SELECT setval('audit_log_id_seq', 1)", "the function setval"},
      {"SELECT nextval('audit_log_id_seq')", "the function nextval"},
      {"SELECT pg_terminate_backend(42)", "the function pg_terminate_backend"},
      {"SELECT pg_advisory_lock(7262784830193)", "the function pg_advisory_lock"},
      {"SELECT repeat('x', 1000000) AS x", "the function repeat"},
      {"SELECT count(*) AS n FROM generate_series(1, 2500)", "a function in FROM"},
      {"SELECT public.lower(title) FROM cases", "the function public.lower"},
      // Settings through a view, and every other catalog or schema.
      {"UPDATE pg_settings SET setting = '0' WHERE name = 'statement_timeout'", "the table pg_settings"},
      {"SELECT * FROM pg_catalog.pg_authid", "the table pg_catalog.pg_authid"},
      {"SELECT rolname FROM pg_roles", "the table pg_roles"},
      {"SELECT * FROM information_schema.tables", "the table information_schema.tables"},
      {"SELECT * FROM other_firm.cases", "the table other_firm.cases"},
      {"SELECT * FROM scrivane.firm.cases", "the table scrivane.firm.cases"},
      {"SELECT * FROM _scrivane_migrations", "the table _scrivane_migrations"},
      {"DELETE FROM _scrivane_migrations WHERE version = 8", "the table _scrivane_migrations"},
      // A WITH's name stands for a table only where the server gives it that
      // meaning: not before it is defined, not in a sibling query, never as
      // a write's target.
      {"WITH a AS (SELECT * FROM later), later AS (SELECT 1) SELECT * FROM a", "the table later"},
      {"SELECT (WITH pg_roles AS (SELECT 1) SELECT 1), (SELECT count(*) FROM pg_roles)", "the table pg_roles"},
      {"WITH pg_settings AS (SELECT 1) UPDATE pg_settings SET setting = '0'", "the table pg_settings"},
      {"WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r", "WITH RECURSIVE"},
      // The server reads strings as the parser does (the session keeps
      // standard_conforming_strings on): a backslash escapes nothing, so
      // this is two strings in a row, not one hiding a call.
      {"SELECT '\\' ' AS a, pg_sleep(2) AS b --'", "syntax error at or near \"' AS a, pg_sleep(2) AS b --'\""},
      {"SELECT E'\\' AS a, pg_sleep(2) AS b --'", ""},
      // Locks, SELECT INTO, statements other than a query or a row change.
      {"SELECT * FROM cases FOR UPDATE", "a locking clause (FOR UPDATE, FOR SHARE)"},
      {"(SELECT id FROM cases FOR SHARE) UNION SELECT id FROM drafts", "a locking clause (FOR UPDATE, FOR SHARE)"},
      {"SELECT * INTO stolen FROM cases", "SELECT INTO"},
      {"SET statement_timeout = 0", "SET"},
      {"RESET ALL", "SET"},
      {"BEGIN", "transaction control"},
      {"COPY audit_log TO '/tmp/x'", "COPY"},
      {"DO $$ BEGIN PERFORM 1; END $$", "DO"},
      {"EXPLAIN ANALYZE SELECT 1", "EXPLAIN"},
      {"LISTEN firm", "LISTEN"},
      {"NOTIFY firm", "NOTIFY"},
      {"LOCK TABLE cases", "LOCK"},
      {"TRUNCATE audit_log", "TRUNCATE"},
      {"DROP TABLE cases", "the statement DropStmt"},
      {"ALTER TABLE audit_log DISABLE TRIGGER ALL", "the statement AlterTableStmt"},
      {"SELECT 1; SELECT 2", "more than one statement"},
      // The audit log: appended to, never changed, and its ids are its counter's.
      {"UPDATE audit_log SET case_id = NULL, document_id = NULL",
       "changing the table audit_log, whose entries are never changed or deleted"},
      {"DELETE FROM audit_log WHERE id = 1",
       "deleting from the table audit_log, whose entries are never changed or deleted"},
      // The case search's indexes are the schema's triggers' to write.
      {"INSERT INTO case_search (case_id, text) VALUES ('planted', 'planted')",
       "writing to the table case_search, which the database keeps itself from the cases and the audit log"},
      {"DELETE FROM entry_search",
       "writing to the table entry_search, which the database keeps itself from the cases and the audit log"},
      {"WITH x AS (UPDATE case_search SET text = '' RETURNING 1) SELECT count(*) FROM x",
       "writing to the table case_search, which the database keeps itself from the cases and the audit log"},
      {"UPDATE case_list_search SET text = 'planted'",
       "writing to the table case_list_search, which the database keeps itself from the cases and the audit log"},
      {"INSERT INTO audit_log (timestamp, person_name, action) VALUES ('t', 'p', 'a') "
       "ON CONFLICT (id) DO UPDATE SET document_id = NULL",
       "changing the table audit_log, whose entries are never changed or deleted"},
      {"INSERT INTO audit_log (id, timestamp, person_name, action) VALUES (9223372036854775807, 't', 'p', 'a')",
       "choosing the id of an entry of the table audit_log, which its counter gives"},
      {"INSERT INTO audit_log VALUES (9223372036854775807, 't', NULL, 'p', 'a')",
       "inserting into the table audit_log without naming its columns"},
      {"INSERT INTO audit_log (timestamp, person_name, action) OVERRIDING SYSTEM VALUE VALUES ('t', 'p', 'a')",
       "OVERRIDING on the table audit_log"},
      {"WITH gone AS (DELETE FROM audit_log RETURNING id) SELECT count(*) FROM gone",
       "deleting from the table audit_log, whose entries are never changed or deleted"},
      // Operators and types beyond the application's.
      {"SELECT id FROM cases WHERE title ~ '(a+)+$'", "the operator ~"},
      {"SELECT id FROM cases WHERE title SIMILAR TO 'a%'", "the operator ~"},
      {"SELECT id FROM cases WHERE id OPERATOR(public.=) 'x'", "the operator public.="},
      {"SELECT id FROM cases WHERE id OPERATOR(pg_catalog.~) ANY (SELECT id FROM drafts)", "the operator pg_catalog.~"},
      {"SELECT 'pg_sleep'::regproc", "the type regproc"},
      {"SELECT CAST('<a/>' AS xml)", "the type xml"},
      {"SELECT title COLLATE \"C\" FROM cases", "the node CollateClause"},
      // What the parser itself turns away, in its own words.
      {"SELEKT 1", "syntax error at or near \"SELEKT\""},
      {std::string("SELECT 1") + '\0' + "; SELECT pg_sleep(9)", "This statement is not allowed: a NUL character."},
  };
  for (const auto& [statement, refused] : cases) {
    const std::string refusal = refusal_of(statement);
    if (refused.empty()) {
      EXPECT_EQ(refusal, "") << statement;
    } else if (refused.starts_with("syntax") || refused.starts_with("This")) {
      EXPECT_EQ(refusal, refused) << statement;
    } else {
      EXPECT_EQ(refusal, "This statement is not allowed: " + refused + ".") << statement;
    }
  }
}

TEST(PostgresGuard, HoldsAtTheLimitsOfSizeAndNesting) {
  // Chains of operators: the parser recurses once a link, and must neither
  // overflow the stack nor be let through, up to the longest statement.
  std::string chain = "SELECT 1";
  while (chain.size() < 40 * 1000) chain += "+1";
  EXPECT_EQ(refusal_of(chain), "This statement is not allowed: a statement nested too deeply.");
  while (chain.size() < 1000 * 1000) chain += "+1";
  EXPECT_EQ(refusal_of(chain), "This statement is not allowed: a statement this large.");
  std::string parentheses = "SELECT " + std::string(20'000, '(') + "1" + std::string(20'000, ')');
  EXPECT_NE(refusal_of(parentheses), "");
  // A long statement of the application's kind still passes.
  std::string batch = "INSERT INTO audit_log (timestamp, person_name, action) VALUES ";
  for (int row = 0; row < 5'000; ++row)
    batch += (row > 0 ? ", ($" : "($") + std::to_string(3 * row + 1) + ", $" + std::to_string(3 * row + 2) + ", $" +
             std::to_string(3 * row + 3) + ")";
  const auto checked = check_on_server(batch, firm_schema());
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(checked.value().parameters, 15'000u);
}

TEST(PostgresGuard, AcceptsEveryStatementTheApplicationSends) {
  // Recorded from the data layer's integration suite on the server
  // (scripts/capture-server-statements).
  std::ifstream file(std::string(SCRIVANE_SOURCE_DIR) + "/tests/fixtures/server-statements.json");
  ASSERT_TRUE(file.good());
  const auto statements = nlohmann::json::parse(file);
  ASSERT_GT(statements.size(), 100u);
  const FirmSchema& schema = firm_schema();
  for (const auto& statement : statements) {
    const auto checked = check_on_server(statement.get<std::string>(), schema);
    EXPECT_TRUE(checked.ok()) << statement.get<std::string>() << "\n  " << (checked ? "" : checked.error());
  }
}

TEST(PostgresGuard, CountsTheParametersTheParserFinds) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"SELECT 1", 0},
      {"SELECT $1, $2", 2},
      {"SELECT $2 WHERE 1 = $10", 10},
      {"SELECT '$9' || $1", 1},
      {"SELECT 'it''s $7' || $1", 1},
      {"SELECT E'it\\'s $7' || $1", 1},
      {"SELECT \"$8\" FROM cases WHERE id = $2", 2},
      {"SELECT $1 -- $9\n, $2", 2},
      {"SELECT /* $9 /* nested $8 */ still $7 */ $3", 3},
      {"SELECT $$ $9 $$ || $body$ $8 $body$ || $1", 1},
      {"SELECT id FROM cases WHERE id IN (SELECT case_id FROM drafts WHERE label = $4)", 4},
  };
  for (const auto& [statement, highest] : cases) {
    const auto checked = check_on_server(statement, firm_schema());
    ASSERT_TRUE(checked.ok()) << statement << ": " << checked.error();
    EXPECT_EQ(checked.value().parameters, highest) << statement;
  }
}

}  // namespace
}  // namespace scrivane::sql
