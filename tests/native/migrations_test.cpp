/*
 * Checks the schema migrations by applying them to SQLite files in temporary folders and reading
 * the outcome back through SQL. Tests reach the runner in two ways: a Bridge preloads a database
 * by its "sqlite:" name, as a load would, or apply_migrations() works on a connection the test
 * opened itself. What ran is then judged from two sources, the report of applied versions and the
 * _scrivane_migrations ledger in the file. Helpers turn tables and indexes into one-line
 * descriptions so that a whole schema compares as text. The last tests share a fixture that fills
 * a migrated database with linked rows and exercises its foreign keys.
 */
#include "sql/migrations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/bridge.h"
#include "sql/connection.h"
#include "test_support.h"

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;

// The expected result in three tests, so a new migration has to be added here as well. The numbers
// are compared as they stand, gap included: 5 is absent, and nothing may assume that versions are
// consecutive.
const std::vector<int> kReleasedVersions = {1, 2, 3, 4, 6, 7, 8};

// Runs one statement on `connection`; rows on success, SQLite's text on failure.
Result<Json> run(sqlite3* connection, const std::string& query, const Json& values = Json::array()) {
  // The local `statement` owns the prepared statement until the return; binding and row collection
  // only borrow its raw pointer. A query that does not even compile, such as one naming a missing
  // table, therefore ends here with its error and runs nothing.
  auto statement = prepare_single(connection, query);
  if (!statement) return fail(statement.error());
  // Values are bound before the first row is asked for, because SQLite refuses to bind to a
  // statement that is already being stepped. With the default empty array the query is expected to
  // have no placeholders.
  SCRIVANE_TRY(bind_values(statement.value().get(), values));
  return collect_rows(statement.value().get());
}

// Like run(), for statements the test needs to succeed.
Json must(sqlite3* connection, const std::string& query, const Json& values = Json::array()) {
  // A failure is recorded with EXPECT, so the calling test goes on and sees an empty array instead
  // of rows. Callers that index into the result should first make sure that a row is there.
  auto rows = run(connection, query, values);
  EXPECT_TRUE(rows.ok()) << query << ": " << (rows.ok() ? "" : rows.error());
  return rows.ok() ? rows.value() : Json::array();
}

// As with must(), a failure marks the test as failed without ending it, and the caller then holds
// a default-constructed Connection. The returned object owns the connection, so the file stays
// open for as long as the caller keeps it.
Connection open_or_fail(const std::filesystem::path& file) {
  auto connection = open_connection(file);
  EXPECT_TRUE(connection.ok()) << (connection.ok() ? "" : connection.error());
  return connection.ok() ? std::move(connection).value() : Connection();
}

// Reads the ledger from the file itself, not from a report, so it shows what a later load would
// find. A version recorded twice would show up twice in the result.
std::vector<int> recorded_versions(sqlite3* connection) {
  std::vector<int> versions;
  for (const Json& row : must(connection, "SELECT version FROM _scrivane_migrations ORDER BY version"))
    versions.push_back(row["version"].get<int>());
  return versions;
}

// `keep` is a plain function pointer, so only a lambda without captures can be passed. The bundled
// order is preserved: keeping version <= 4 gives 1, 2, 3, 4, a file as an older release would have
// left it.
std::vector<Migration> bundled_where(bool (*keep)(int version)) {
  std::vector<Migration> subset;
  for (const Migration& migration : bundled_migrations())
    if (keep(migration.version)) subset.push_back(migration);
  return subset;
}

// "name TYPE NOT NULL DEFAULT x PK" per column, then "from->table(to) ACTION" per foreign key.
std::string describe_table(sqlite3* connection, const std::string& table) {
  std::string text;
  // Ordering by cid gives the columns in table order. That order is part of the comparison, and a
  // column added by ALTER TABLE comes last, which is where the expected text has to name it.
  for (const Json& column :
       must(connection, "SELECT * FROM pragma_table_info($1) ORDER BY cid", Json::array({table}))) {
    if (!text.empty()) text += ", ";
    text += column["name"].get<std::string>() + " " + column["type"].get<std::string>();
    if (column["notnull"] == 1) text += " NOT NULL";
    // The default is SQL source text, not a value, so a string default keeps its quotes: status
    // reads "TEXT NOT NULL DEFAULT 'active'". A column without a default has null here and adds
    // nothing.
    if (!column["dflt_value"].is_null()) text += " DEFAULT " + column["dflt_value"].get<std::string>();
    // pk is the column's position within the primary key, counted from 1, and 0 for a column
    // outside it. Testing against 0 thus also marks the second column of a composite key.
    if (column["pk"] != 0) text += " PK";
  }
  // SQLite numbers a table's foreign keys from the last one declared, so descending ids restore
  // the order of declaration. For drafts this appends "; case_id->cases(id) CASCADE".
  for (const Json& key :
       must(connection, "SELECT * FROM pragma_foreign_key_list($1) ORDER BY id DESC", Json::array({table})))
    text += "; " + key["from"].get<std::string>() + "->" + key["table"].get<std::string>() + "(" +
            key["to"].get<std::string>() + ") " + key["on_delete"].get<std::string>();
  return text;
}

std::string describe_index(sqlite3* connection, const std::string& index) {
  const Json owner =
      must(connection, "SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = $1", Json::array({index}));
  // A plain word instead of a failure: the caller's comparison then fails and prints the index
  // name beside "missing". It also keeps owner[0] below from reading an empty array.
  if (owner.empty()) return "missing";
  std::string columns;
  // index_xinfo is used because index_info does not tell the sort direction. It also lists the
  // rowid that SQLite stores with each index entry, and key = 1 leaves that out.
  for (const Json& column :
       must(connection, "SELECT name, desc FROM pragma_index_xinfo($1) WHERE key = 1", Json::array({index})))
    columns += (columns.empty() ? "" : ", ") + column["name"].get<std::string>() + (column["desc"] == 1 ? " DESC" : "");
  return owner[0]["tbl_name"].get<std::string>() + "(" + columns + ")";
}

// Pins number, description and order together, so renumbering, renaming or reordering a released
// migration fails here before any database is involved. An empty script is caught separately,
// since it would otherwise count as a step that succeeded.
TEST(BundledMigrations, AreTheReleasedVersionsInOrder) {
  std::vector<int> versions;
  std::vector<std::string> descriptions;
  for (const Migration& migration : bundled_migrations()) {
    versions.push_back(migration.version);
    descriptions.push_back(migration.description);
    EXPECT_FALSE(migration.script.empty()) << migration.version;
  }
  EXPECT_EQ(versions, kReleasedVersions);
  EXPECT_EQ(descriptions, (std::vector<std::string>{"initial_schema", "case_updated_by", "document_version_metadata",
                                                    "operational_infrastructure", "crash_report_resolution",
                                                    "app_preferences", "case_service_branch"}));
}

TEST(Migrations, FreshDirectoryGetsTheDatabaseWithEveryVersionOnce) {
  testing::TempDir temp;
  // Neither of the two nested folders exists yet, so the first preload has to create the path as
  // well as the database file.
  const auto config_dir = temp.path() / "config" / "com.tessor.scrivane";
  {
    Bridge bridge(config_dir, {MigrationSet{"sqlite:scrivane.db", bundled_migrations()}});
    const auto loaded = bridge.preload("sqlite:scrivane.db");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }
  ASSERT_TRUE(std::filesystem::exists(config_dir / "scrivane.db"));
  {
    // A second Bridge on the same file stands for the next start of the application. The blocks
    // end each Bridge before the following step opens the file.
    Bridge again(config_dir, {MigrationSet{"sqlite:scrivane.db", bundled_migrations()}});
    const auto loaded = again.preload("sqlite:scrivane.db");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }
  Connection connection = open_or_fail(config_dir / "scrivane.db");
  EXPECT_EQ(recorded_versions(connection.get()), kReleasedVersions);
  const Json ledger = must(connection.get(),
                           "SELECT description, checksum, applied_at FROM _scrivane_migrations "
                           "WHERE version = 8");
  // Fatal on purpose: `ledger` is const, and indexing past the end of a const JSON array is
  // undefined behaviour, so the row must be known to exist before ledger[0] is read.
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0]["description"], "case_service_branch");
  EXPECT_FALSE(ledger[0]["checksum"].get<std::string>().empty());
  EXPECT_EQ(ledger[0]["applied_at"].get<std::string>().size(), 24u);  // 2025-03-04T16:05:09.123Z

  // A third pass, this time straight through apply_migrations(), confirms that a database with all
  // versions recorded reports no work. An empty `applied` list is success, not an error.
  const auto report = apply_migrations(connection.get(), bundled_migrations());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_TRUE(report.value().applied.empty());
}

// Compares the finished schema with a written-out copy: table shapes, table order, AUTOINCREMENT
// and indexes. A migration that changes any of these must change the expected text in the same
// step.
TEST(Migrations, ProduceTheDocumentedSchema) {
  testing::TempDir temp;
  Connection connection = open_or_fail(temp.path() / "scrivane.db");
  const auto report = apply_migrations(connection.get(), bundled_migrations());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report.value().applied, kReleasedVersions);

  struct Table {
    const char* name;
    const char* shape;
  };
  // Listed in the order the tables are created, because the names are later compared with
  // sqlite_master in rowid order. In each shape the columns come first and the foreign keys follow
  // after a semicolon.
  const Table tables[] = {
      {"roster",
       "id TEXT PK, name TEXT NOT NULL, role TEXT NOT NULL, admin INTEGER NOT NULL DEFAULT 0, bar_no TEXT, email TEXT, "
       "initials TEXT, pin_salt TEXT NOT NULL, pin_hash TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1, "
       "created_at TEXT NOT NULL"},
      {"cases",
       "id TEXT PK, county TEXT, petitioner_name TEXT, respondent_name TEXT, case_no TEXT, client_role TEXT, "
       "client_pronouns TEXT, matter_type TEXT, is_new_case INTEGER NOT NULL DEFAULT 1, judge_name TEXT, "
       "court_address TEXT, court_city TEXT, court_state TEXT, court_zip TEXT, opposing_name TEXT, "
       "opposing_address TEXT, opposing_city TEXT, opposing_state TEXT, opposing_zip TEXT, opposing_rep TEXT, "
       "client_name TEXT, client_address TEXT, client_city TEXT, client_state TEXT, client_zip TEXT, "
       "client_phone TEXT, client_email TEXT, status TEXT NOT NULL DEFAULT 'active', created_at TEXT NOT NULL, "
       "updated_at TEXT NOT NULL, updated_by_id TEXT, updated_by_name TEXT, "
       "service_branch TEXT NOT NULL DEFAULT 'firm_retained'; updated_by_id->roster(id) NO ACTION"},
      {"case_petition_data",
       "case_id TEXT PK, marriage_date TEXT, separation_date TEXT, has_children INTEGER, children_json TEXT, "
       "property_json TEXT; case_id->cases(id) CASCADE"},
      {"firm_config", "key TEXT PK, value TEXT"},
      {"firm_assets",
       "id TEXT PK, asset_type TEXT NOT NULL, file_name TEXT NOT NULL, mime_type TEXT NOT NULL, "
       "data_b64 TEXT NOT NULL, uploaded_by TEXT, uploaded_at TEXT NOT NULL; uploaded_by->roster(id) NO ACTION"},
      {"firm_templates",
       "id TEXT PK, template_type TEXT NOT NULL, name TEXT NOT NULL, short_name TEXT, icon TEXT, description TEXT, "
       "state TEXT, firm_specific INTEGER NOT NULL DEFAULT 0, requirements_json TEXT, doc_fields_json TEXT, "
       "generate_module TEXT, template_b64 TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL"},
      {"documents",
       "id TEXT PK, case_id TEXT, template_type TEXT NOT NULL, lead_attorney_id TEXT, submission_month TEXT, "
       "submission_year TEXT, mailing_clerk TEXT, doc_specific_json TEXT, file_name TEXT, "
       "generated_at TEXT NOT NULL, generated_by TEXT, template_version TEXT, clause_uses_json TEXT; "
       "case_id->cases(id) CASCADE; lead_attorney_id->roster(id) NO ACTION; generated_by->roster(id) NO ACTION"},
      {"drafts",
       "id TEXT PK, case_id TEXT, template_type TEXT, form_data_json TEXT, label TEXT, saved_at TEXT NOT NULL; "
       "case_id->cases(id) CASCADE"},
      {"audit_log",
       "id INTEGER PK, timestamp TEXT NOT NULL, person_id TEXT, person_name TEXT NOT NULL, action TEXT NOT NULL, "
       "document_id TEXT, case_id TEXT, details_json TEXT; person_id->roster(id) NO ACTION; "
       "document_id->documents(id) SET NULL; case_id->cases(id) SET NULL"},
      {"crash_reports",
       "id TEXT PK, occurred_at TEXT NOT NULL, app_version TEXT NOT NULL, os_info TEXT NOT NULL, "
       "error_type TEXT NOT NULL, scrubbed_message TEXT NOT NULL, scrubbed_stack_trace TEXT NOT NULL, "
       "code_path TEXT NOT NULL, user_action_at_crash TEXT, fingerprint TEXT NOT NULL, "
       "reviewed_by_firm INTEGER NOT NULL DEFAULT 0, sent_to_ostrelle INTEGER NOT NULL DEFAULT 0, sent_at TEXT, "
       "resolved_by_firm INTEGER NOT NULL DEFAULT 0, resolved_at TEXT"},
      {"telemetry_events",
       "id INTEGER PK, event_type TEXT NOT NULL, occurred_at TEXT NOT NULL, payload_json TEXT NOT NULL, "
       "uploaded INTEGER NOT NULL DEFAULT 0, uploaded_at TEXT"},
      {"app_preferences", "key TEXT NOT NULL PK, value TEXT NOT NULL"},
      {"case_service_transitions",
       "id TEXT PK, case_id TEXT NOT NULL, from_branch TEXT NOT NULL, to_branch TEXT NOT NULL, "
       "transitioned_at TEXT NOT NULL, actor_roster_id TEXT, actor_name TEXT NOT NULL, reason TEXT, details_json TEXT; "
       "case_id->cases(id) CASCADE; actor_roster_id->roster(id) NO ACTION"},
  };
  std::vector<std::string> expected_names;
  for (const Table& table : tables) {
    expected_names.push_back(table.name);
    EXPECT_EQ(describe_table(connection.get(), table.name), table.shape) << table.name;
  }
  std::vector<std::string> names;
  // The first filter drops SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT
  // brings along. In LIKE an underscore matches any character, so the second filter escapes it to
  // exclude just names that begin with "_scrivane". An unexpected extra table makes the comparison
  // fail, as does a missing one.
  for (const Json& row : must(connection.get(),
                              "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                              "LIKE 'sqlite_%' AND name NOT LIKE '\\_scrivane%' ESCAPE '\\' "
                              "ORDER BY rowid"))
    names.push_back(row["name"].get<std::string>());
  EXPECT_EQ(names, expected_names);

  const Json counters = must(connection.get(),
                             "SELECT name FROM sqlite_master WHERE sql LIKE '%AUTOINCREMENT%' "
                             "ORDER BY name");
  EXPECT_EQ(counters, Json::parse(R"([{"name":"audit_log"},{"name":"telemetry_events"}])"));

  const std::pair<const char*, const char*> indexes[] = {
      {"idx_documents_case", "documents(case_id)"},
      {"idx_drafts_case_label", "drafts(case_id, label)"},
      {"idx_audit_case", "audit_log(case_id)"},
      {"idx_audit_person", "audit_log(person_id)"},
      {"idx_crash_reports_occurred_at", "crash_reports(occurred_at DESC)"},
      {"idx_telemetry_uploaded_occurred_at", "telemetry_events(uploaded, occurred_at)"},
      {"idx_case_service_transitions_case", "case_service_transitions(case_id)"},
      {"idx_cases_service_branch", "cases(service_branch)"},
  };
  for (const auto& [index, shape] : indexes) EXPECT_EQ(describe_index(connection.get(), index), shape) << index;
}

TEST(Migrations, FailedScriptIsUndoneNotRecordedAndRetriedAtNextLoad) {
  testing::TempDir temp;
  // Version 3 fails in its second statement, after its CREATE TABLE has already succeeded. That
  // shows whether the whole script is undone or only the statement that failed, and version 4
  // shows whether the run stops there.
  const std::vector<Migration> broken = {
      {1, "alpha", "CREATE TABLE alpha (id INTEGER PRIMARY KEY);"},
      {2, "beta", "CREATE TABLE beta (id INTEGER PRIMARY KEY);"},
      {3, "gamma", "CREATE TABLE gamma (id INTEGER PRIMARY KEY);\nINSERT INTO nowhere VALUES (1);"},
      {4, "delta", "CREATE TABLE delta (id INTEGER PRIMARY KEY);"},
  };
  {
    Bridge bridge(temp.path(), {MigrationSet{"sqlite:app.db", broken}});
    const auto loaded = bridge.preload("sqlite:app.db");
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Migration 3 (gamma) failed: no such table: nowhere");
  }
  {
    Connection connection = open_or_fail(temp.path() / "app.db");
    // Versions 1 and 2 stay recorded although the load failed: each version stands by itself, and
    // a later failure does not take back earlier ones. gamma is gone despite its successful
    // CREATE, and delta was not attempted.
    EXPECT_EQ(recorded_versions(connection.get()), (std::vector<int>{1, 2}));
    EXPECT_EQ(must(connection.get(),
                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                   "('alpha', 'beta', 'gamma', 'delta') ORDER BY name"),
              Json::parse(R"([{"name":"alpha"},{"name":"beta"}])"));
  }

  // Only version 3 gets new text. It was not recorded, so the ledger holds nothing for it to
  // disagree with, and the next run takes up at 3 and continues with 4.
  std::vector<Migration> corrected = broken;
  corrected[2].script = "CREATE TABLE gamma (id INTEGER PRIMARY KEY);";
  Connection connection = open_or_fail(temp.path() / "app.db");
  const auto report = apply_migrations(connection.get(), corrected);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report.value().applied, (std::vector<int>{3, 4}));
  EXPECT_EQ(recorded_versions(connection.get()), (std::vector<int>{1, 2, 3, 4}));
}

TEST(Migrations, OlderFileCatchesUpAndExistingRowsTakeTheNewDefaults) {
  testing::TempDir temp;
  Connection connection = open_or_fail(temp.path() / "scrivane.db");
  // Stops at version 4 so that the rows below are written before service_branch, resolved_by_firm
  // and resolved_at exist. Naming one of those columns in the inserts would fail.
  ASSERT_TRUE(apply_migrations(connection.get(), bundled_where([](int version) { return version <= 4; })).ok());
  must(connection.get(), "INSERT INTO cases (id, created_at, updated_at) VALUES ('c1', 't', 't')");
  must(connection.get(),
       "INSERT INTO crash_reports (id, occurred_at, app_version, os_info, error_type, scrubbed_message, "
       "scrubbed_stack_trace, code_path, fingerprint) VALUES ('r1', 't', '1.0', 'linux', 'E', 'm', 's', 'p', 'f')");

  const auto report = apply_migrations(connection.get(), bundled_migrations());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report.value().applied, (std::vector<int>{6, 7, 8}));
  // SQLite hands a column's DEFAULT to rows that were there before the column was added.
  // resolved_at has no default and so reads as null.
  EXPECT_EQ(must(connection.get(), "SELECT service_branch FROM cases"),
            Json::parse(R"([{"service_branch":"firm_retained"}])"));
  EXPECT_EQ(must(connection.get(), "SELECT resolved_by_firm, resolved_at FROM crash_reports"),
            Json::parse(R"([{"resolved_by_firm":0,"resolved_at":null}])"));
}

// A migrated database holding one case with a record in every table that hangs off it.
class MigratedDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = open_or_fail(temp.path() / "scrivane.db");
    ASSERT_TRUE(apply_migrations(connection.get(), bundled_migrations()).ok());
    // Parents come before children, since foreign keys are enforced while these rows go in: the
    // person and the case first, then the document, and the audit entry last because it points at
    // all three.
    for (const char* statement : {
             "INSERT INTO roster (id, name, role, pin_salt, pin_hash, created_at) "
             "VALUES ('p1', 'Ada', 'attorney', 's', 'h', 't')",
             "INSERT INTO cases (id, created_at, updated_at) VALUES ('c1', 't', 't')",
             "INSERT INTO case_petition_data (case_id, has_children) VALUES ('c1', 1)",
             "INSERT INTO documents (id, case_id, template_type, generated_at) VALUES ('d1', 'c1', 'petition', 't')",
             "INSERT INTO drafts (id, case_id, saved_at) VALUES ('c1:workspace', 'c1', 't')",
             "INSERT INTO case_service_transitions (id, case_id, from_branch, to_branch, transitioned_at, "
             "actor_roster_id, actor_name) VALUES ('x1', 'c1', 'self_serve', 'firm_retained', 't', 'p1', 'Ada')",
             "INSERT INTO audit_log (timestamp, person_id, person_name, action, document_id, case_id) "
             "VALUES ('t', 'p1', 'Ada', 'generate', 'd1', 'c1')",
         })
      must(connection.get(), statement);
  }

  // Declared before `connection` so that it is destroyed after it: the database is closed before
  // its folder is removed.
  testing::TempDir temp;
  Connection connection;
};

// The audit entry survives its document: the key is ON DELETE SET NULL, and only the reference to
// d1 is emptied. case_id keeps "c1" because the case itself still exists.
TEST_F(MigratedDatabase, DeletingADocumentClearsItFromTheAuditLog) {
  must(connection.get(), "DELETE FROM documents WHERE id = 'd1'");
  EXPECT_EQ(must(connection.get(), "SELECT document_id, case_id FROM audit_log"),
            Json::parse(R"([{"document_id":null,"case_id":"c1"}])"));
}

// Two steps meet in one delete. The cascade removes document d1, and that removal in turn clears
// audit_log.document_id, while case_id is cleared by the case's own key. The action text stays, so
// the entry still tells what happened.
TEST_F(MigratedDatabase, DeletingACaseRemovesItsRecordsAndKeepsItsAuditEntries) {
  must(connection.get(), "DELETE FROM cases WHERE id = 'c1'");
  for (const char* table : {"case_petition_data", "documents", "drafts", "case_service_transitions"})
    EXPECT_EQ(must(connection.get(), std::string("SELECT count(*) AS n FROM ") + table)[0]["n"], 0) << table;
  EXPECT_EQ(must(connection.get(), "SELECT document_id, case_id, action FROM audit_log"),
            Json::parse(R"([{"document_id":null,"case_id":null,"action":"generate"}])"));
}

// SQLite leaves foreign keys unenforced unless a connection turns them on, so this also covers
// what open_connection() sets up. Every statement has exactly one dangling reference; the
// references left out are null, which a foreign key permits.
TEST_F(MigratedDatabase, RefusesRowsThatReferToMissingRecords) {
  for (const char* statement : {
           "INSERT INTO documents (id, case_id, template_type, generated_at) VALUES ('d2', 'nope', 'petition', 't')",
           "INSERT INTO drafts (id, case_id, saved_at) VALUES ('nope:workspace', 'nope', 't')",
           "INSERT INTO audit_log (timestamp, person_id, person_name, action) VALUES ('t', 'nobody', 'X', 'a')",
           "INSERT INTO audit_log (timestamp, person_name, action, document_id) VALUES ('t', 'X', 'a', 'nodoc')",
           "UPDATE cases SET updated_by_id = 'nobody' WHERE id = 'c1'",
           "INSERT INTO case_service_transitions (id, case_id, from_branch, to_branch, transitioned_at, actor_name) "
           "VALUES ('x2', 'nope', 'a', 'b', 't', 'X')",
       }) {
    // run() instead of must(), because here the failure is the expected result and its text is
    // compared.
    const auto outcome = run(connection.get(), statement);
    ASSERT_FALSE(outcome.ok()) << statement;
    EXPECT_EQ(outcome.error(), "FOREIGN KEY constraint failed") << statement;
  }
}

}  // namespace
}  // namespace scrivane::sql
