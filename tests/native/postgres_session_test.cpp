// The PostgreSQL session against a real server: the page's calls answer in
// the same shapes as on SQLite, values bind alike, and a transaction keeps
// its statements together.
#include "sql/postgres_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "postgres_test_server.h"
#include "sql/connection.h"
#include "sql/migrations.h"
#include "sql/server_roles.h"
#include "test_support.h"

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;

class PostgresSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server.url().empty()) << "no PostgreSQL server could be started";
    ASSERT_FALSE(server.owner_url().empty()) << "the test server names no owner role";
    // A schema of this process's own (tests run side by side on one server),
    // made by the owner as an administrator would; the desk only uses it.
    auto owned = PostgresSession::connect(testing::in_schema(server.owner_url(), schema));
    ASSERT_TRUE(owned.ok()) << owned.error();
    owner = std::move(owned).value();
    const auto made =
        owner->run_script("CREATE SCHEMA " + schema +
                          "; CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT NOT NULL, score DOUBLE PRECISION, "
                          "active INTEGER, photo BYTEA, notes TEXT); GRANT USAGE ON SCHEMA " +
                          schema + " TO " + server.desk_role() +
                          "; GRANT SELECT, INSERT, UPDATE, DELETE ON people TO " + server.desk_role());
    ASSERT_TRUE(made.ok()) << made.error();
    auto connected = PostgresSession::connect(testing::in_schema(server.url(), schema));
    ASSERT_TRUE(connected.ok()) << connected.error();
    session = std::move(connected).value();
  }
  void TearDown() override {
    session.reset();
    if (!owner) return;
    EXPECT_TRUE(owner->run_script("DROP SCHEMA " + schema + " CASCADE").ok());
  }

  Json rows(const std::string& query, const Json& values = Json::array()) {
    auto text = session->select_text(query, values);
    EXPECT_TRUE(text.ok()) << query << ": " << (text.ok() ? "" : text.error());
    return text.ok() ? Json::parse(text.value()) : Json();
  }
  // The same, as the core's own statement, outside the page's rules (a type
  // or a catalog the page may not name).
  Json core_rows(PostgresSession& on, const std::string& query) {
    auto text = on.core_select_text(query, Json::array());
    EXPECT_TRUE(text.ok()) << query << ": " << (text.ok() ? "" : text.error());
    return text.ok() ? Json::parse(text.value()) : Json();
  }

  testing::PostgresServer server;
  const std::string schema = "test_" + std::to_string(getpid());
  // The owner role's session, which made the schema; the desk's, the one under test.
  std::unique_ptr<PostgresSession> owner;
  std::unique_ptr<PostgresSession> session;
};

// The same statements on SQLite and on PostgreSQL give the same replies.
TEST_F(PostgresSessionTest, AnswersInTheShapesOfTheSqliteBridge) {
  testing::TempDir temp;
  auto sqlite = open_connection(temp.path() / "same.db");
  ASSERT_TRUE(sqlite.ok()) << sqlite.error();
  ASSERT_TRUE(run_script(sqlite.value().get(),
                         "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT NOT NULL, score REAL, active INTEGER, "
                         "photo BLOB, notes TEXT)")
                  .ok());
  const auto on_sqlite = [&](const std::string& query, const Json& values) {
    auto statement = prepare_single(sqlite.value().get(), query);
    EXPECT_TRUE(statement.ok()) << query;
    EXPECT_TRUE(bind_values(statement.value().get(), values).ok()) << query;
    auto text = collect_rows_text(statement.value().get());
    EXPECT_TRUE(text.ok()) << query;
    return Json::parse(text.value());
  };
  const std::vector<std::pair<std::string, Json>> writes = {
      {"INSERT INTO people (id, name, score, active, notes) VALUES ($1, $2, $3, $4, $5)",
       Json::array({1, "Ana Ruiz", 2.5, true, Json::object({{"k", "v"}})})},
      // An integral number from the page is an integer; a missing value is NULL.
      {"INSERT INTO people (id, name, score, active) VALUES ($1, $2, $3, $4)", Json::array({2.0, "Ben Ortiz", 3})},
      {"INSERT INTO people (id, name, notes) VALUES ($1, $2, $3)", Json::array({3, "Cy \"Q\" Lee\n\u00e9", "a'b"})},
  };
  for (const auto& [query, values] : writes) {
    const auto outcome = session->execute(query, values);
    ASSERT_TRUE(outcome.ok()) << query << ": " << outcome.error();
    EXPECT_EQ(outcome.value(), Json::parse(R"({"rowsAffected":1,"lastInsertId":0})"));
    on_sqlite(query, values);
  }
  const auto updated = session->execute("UPDATE people SET score = score + $1 WHERE id <= $2", Json::array({1, 2}));
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated.value()["rowsAffected"], 2);
  on_sqlite("UPDATE people SET score = score + $1 WHERE id <= $2", Json::array({1, 2}));

  const std::vector<std::pair<std::string, Json>> reads = {
      {"SELECT id, name, score, active, notes FROM people ORDER BY id", Json::array()},
      {"SELECT count(*) AS n, max(score) AS best FROM people", Json::array()},
      {"SELECT name FROM people WHERE lower(name) = lower($1) AND id > $2", Json::array({"ana ruiz", 0, "surplus"})},
      {"SELECT $1 AS stamp, $2 AS missing", Json::array({"2025-03-04T16:05:09.123Z"})},
      {"SELECT id FROM people WHERE id = $1 OR id = $1 ORDER BY id", Json::array({3})},
  };
  for (const auto& [query, values] : reads) EXPECT_EQ(rows(query, values), on_sqlite(query, values)) << query;
}

TEST_F(PostgresSessionTest, WritesServerOnlyTypesAsTheBridgeDoes) {
  EXPECT_EQ(core_rows(*session,
                      "SELECT true AS yes, false AS no, '\\x0102ff'::bytea AS bytes, 'NaN'::float8 AS nan, "
                      "12.50::numeric AS money, 9007199254740993::bigint AS big, NULL::text AS nothing"),
            Json::parse(R"([{"yes":1,"no":0,"bytes":"AQL/","nan":null,"money":12.5,"big":9007199254740993,)"
                        R"("nothing":null}])"));
}

TEST_F(PostgresSessionTest, ATransactionCommitsAllItsStatementsOrNone) {
  const auto failed = session->transaction({{"INSERT INTO people (id, name) VALUES (1, 'Ana')", Json::array()},
                                            {"INSERT INTO people (id, name) VALUES (1, 'again')", Json::array()}});
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("duplicate key"), std::string::npos) << failed.error();
  EXPECT_EQ(rows("SELECT count(*) AS n FROM people"), Json::parse(R"([{"n":0}])"));

  const auto done = session->transaction({{"INSERT INTO people (id, name) VALUES ($1, $2)", Json::array({1, "Ana"})},
                                          {"UPDATE people SET name = $1 WHERE id = 1", Json::array({"Ana Ruiz"})}});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done.value(), Json::parse(R"([{"rowsAffected":1,"lastInsertId":0},{"rowsAffected":1,"lastInsertId":0}])"));
  EXPECT_EQ(rows("SELECT name FROM people"), Json::parse(R"([{"name":"Ana Ruiz"}])"));
  // The page's rules hold on every page call, a transaction's statements too.
  for (const auto& refused : {session->execute("DROP TABLE people", Json::array()),
                              session->transaction({{"INSERT INTO people (id, name) VALUES (2, 'Ben')", Json::array()},
                                                    {"SELECT set_config('role', 'none', false)", Json::array()}})})
    EXPECT_FALSE(refused.ok());
  EXPECT_EQ(rows("SELECT count(*) AS n FROM people"), Json::parse(R"([{"n":1}])"));
  const auto too_many = session->execute("SELECT $99999999 AS far", Json::array());
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error(), "The statement names more parameters than the server takes (65535).");
  // A failed statement outside a transaction leaves the session usable.
  EXPECT_FALSE(session->execute("SELEKT 1", Json::array()).ok());
  EXPECT_EQ(rows("SELECT 1 AS one"), Json::parse(R"([{"one":1}])"));
}

// The schema's text for the server, version by version, and the server
// keeping the audit log append-only whatever statement reaches it: the
// desks' role has no right to change an entry, and even the owner's own
// statements meet the table's triggers.
TEST_F(PostgresSessionTest, TheSchemaAppliesAndTheServerKeepsTheAuditLogAppendOnly) {
  ASSERT_TRUE(owner->run_script("DROP TABLE people").ok());
  const auto applied = prepare_server(*owner, server.desk_role(), bundled_postgres_migrations());
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(applied.value().applied.size(), bundled_postgres_migrations().size());
  // The desk writes the firm's rows; deleting a case clears the audit
  // log's reference to it through the foreign key, which the desk's role
  // could not do itself.
  for (const char* statement : {
           "INSERT INTO cases (id, created_at, updated_at) VALUES ('c1', 't', 't')",
           "INSERT INTO audit_log (timestamp, person_name, action, case_id) VALUES ('t', 'Ana', 'create', 'c1')",
           "INSERT INTO audit_log (timestamp, person_name, action) VALUES ('t', 'Ana', 'login')",
           "INSERT INTO cases (id, created_at, updated_at) VALUES ('c2', 't', 't')",
           "INSERT INTO audit_log (timestamp, person_name, action, case_id) VALUES ('t', 'Ana', 'create', 'c2')",
           "DELETE FROM cases WHERE id = 'c1'",
       })
    ASSERT_TRUE(session->execute(statement, Json::array()).ok()) << statement;
  const std::pair<const char*, const char*> refused[] = {
      {"UPDATE audit_log SET action = 'nothing'", "changing"},
      {"UPDATE audit_log SET case_id = 'c9' WHERE id = 2", "changing"},
      // A reference is cleared only by the foreign key, when its case goes.
      {"UPDATE audit_log SET case_id = NULL, document_id = NULL", "changing"},
      {"UPDATE audit_log SET case_id = NULL WHERE id = 3", "changing"},
      {"DELETE FROM audit_log", "deleting from"},
      {"TRUNCATE audit_log", "emptying"},
  };
  for (const auto& [statement, what] : refused) {
    // Past the page's rules, as the core's own statements go: the server
    // itself refuses, by the desk's rights before any trigger runs.
    const auto by_desk = session->core_execute(statement, Json::array());
    ASSERT_FALSE(by_desk.ok()) << statement;
    EXPECT_EQ(by_desk.error(), "permission denied for table audit_log") << statement;
    // The owner may change the table, yet not its entries.
    const auto by_owner = owner->core_execute(statement, Json::array());
    ASSERT_FALSE(by_owner.ok()) << statement;
    EXPECT_EQ(by_owner.error(), std::string("This statement is not allowed: ") + what +
                                    " the table audit_log, whose entries are never changed or deleted.")
        << statement;
  }
  EXPECT_EQ(rows("SELECT id, action, case_id FROM audit_log ORDER BY id"),
            Json::parse(R"([{"id":1,"action":"create","case_id":null},{"id":2,"action":"login","case_id":null},)"
                        R"({"id":3,"action":"create","case_id":"c2"}])"));
}

// The core's clock, not the server's: a call on a server that neither
// finishes nor answers the cancel (its process stopped) still comes back at
// the time limit, and the next call runs on a connection of its own.
TEST_F(PostgresSessionTest, StopsACallPastItsTimeWhenTheServerAnswersNothing) {
  using namespace std::chrono_literals;
  auto limited = PostgresSession::connect(testing::in_schema(server.url(), schema), {300ms});
  ASSERT_TRUE(limited.ok()) << limited.error();
  const auto backend = limited.value()->core_select_text("SELECT pg_backend_pid() AS pid", Json::array());
  ASSERT_TRUE(backend.ok()) << backend.error();
  const pid_t pid = Json::parse(backend.value()).at(0).at("pid").get<pid_t>();
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  const auto started = std::chrono::steady_clock::now();
  const auto stopped = limited.value()->select_text("SELECT id FROM people", Json::array());
  const auto took = std::chrono::steady_clock::now() - started;
  ::kill(pid, SIGCONT);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), kStatementTooLong);
  // Not a measure of speed: without the watch the call never returns.
  EXPECT_LT(took, 10s);
  const auto next = limited.value()->select_text("SELECT count(*) AS n FROM people", Json::array());
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(Json::parse(next.value()), Json::parse(R"([{"n":0}])"));
}

// Two administrators preparing the server together: one brings the schema
// up to date, the other waits for it and finds nothing left to do, and both
// leave the desks their rights. A failing version leaves nothing.
TEST_F(PostgresSessionTest, MigratesOnceWhenTwoPrepareTogetherAndAllOrNothing) {
  // Tables without a ledger are not a firm's schema to bring up to date.
  const auto refused = apply_postgres_migrations(*owner, bundled_postgres_migrations());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "The database was altered outside Scrivane: its tables are there but its record of applied changes is "
            "gone. Scrivane left it as it was. To recover, restore the firm's database on the server from its last "
            "backup.");
  ASSERT_TRUE(owner->run_script("DROP TABLE people").ok());

  std::vector<Migration> broken = bundled_postgres_migrations();
  broken.push_back({99, "broken", "CREATE TABLE late (x INTEGER); INSERT INTO nowhere VALUES (1);"});
  const auto failed = apply_postgres_migrations(*owner, broken);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Migration 99 (broken) failed: relation \"nowhere\" does not exist");
  EXPECT_EQ(core_rows(*owner, "SELECT count(*) AS n FROM pg_tables WHERE schemaname = current_schema()"),
            Json::parse(R"([{"n":0}])"));

  auto other = PostgresSession::connect(testing::in_schema(server.owner_url(), schema));
  ASSERT_TRUE(other.ok()) << other.error();
  Result<MigrationReport> second = fail("not run");
  std::thread administrator(
      [&] { second = prepare_server(*other.value(), server.desk_role(), bundled_postgres_migrations()); });
  const auto first = prepare_server(*owner, server.desk_role(), bundled_postgres_migrations());
  administrator.join();
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  const std::size_t all = bundled_postgres_migrations().size();
  EXPECT_EQ(first.value().applied.size() + second.value().applied.size(), all);
  EXPECT_TRUE(first.value().applied.empty() || second.value().applied.empty());
  const auto ledger = owner->core_select_text(
      "SELECT count(*) AS n, count(DISTINCT version) AS versions FROM _scrivane_migrations", Json::array());
  ASSERT_TRUE(ledger.ok()) << ledger.error();
  EXPECT_EQ(Json::parse(ledger.value()), (Json::array({{{"n", all}, {"versions", all}}})));
  EXPECT_TRUE(apply_postgres_migrations(*owner, bundled_postgres_migrations()).value().applied.empty());
  // The desk may start on it, and write.
  const auto desk = check_desk(*session, bundled_postgres_migrations());
  EXPECT_TRUE(desk.ok()) << desk.error();
  EXPECT_TRUE(session->execute("INSERT INTO firm_config (key, value) VALUES ('k', 'v')", Json::array()).ok());
}

}  // namespace
}  // namespace scrivane::sql
