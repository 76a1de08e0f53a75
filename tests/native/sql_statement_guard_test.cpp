// What the page's SQL may do on a bridge connection, how long it may run and
// how much it may ask for, and what the bridge does with a database it
// cannot write.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sql/bridge.h"
#include "sql/connection.h"
#include "sql/statement_guard.h"
#include "test_support.h"

namespace scrivane::sql {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kDb = "sqlite:test.db";
// The recursion has no end, and count(*) gives no row until its input ends, so a limit on the size
// of the result cannot stop it. That leaves the clock or a shutdown.
const char* const kRunaway = "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r";

// The explicit fill of case_search supplies the rows for Ada and Grace, because triggers do not
// fire while the core applies its migrations. Had the trigger fired as well, the table would start
// with four rows, and the search test below, which counts three after one more person, would fail.
std::vector<Migration> test_schema() {
  return {{1, "people",
           "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
           "CREATE TABLE notes (person_id INTEGER NOT NULL REFERENCES people(id) ON DELETE CASCADE, body TEXT);"
           "CREATE TABLE audit_log (id INTEGER PRIMARY KEY, action TEXT NOT NULL,"
           "  case_id INTEGER REFERENCES people(id) ON DELETE SET NULL);"
           "CREATE VIRTUAL TABLE case_search USING fts5(case_id UNINDEXED, text, tokenize = 'trigram');"
           "CREATE TRIGGER people_searched AFTER INSERT ON people BEGIN"
           "  INSERT INTO case_search (case_id, text) VALUES (NEW.id, NEW.name);"
           "END;"
           "INSERT INTO people (name) VALUES ('Ada'), ('Grace');"
           "INSERT INTO case_search (case_id, text) SELECT id, name FROM people;"
           "INSERT INTO audit_log (action, case_id) VALUES ('create', 1);"}};
}

// Turns a call that answers through a callback into one that returns its answer. The promise sits
// behind a shared_ptr because a promise cannot be copied, while a callback type may need to be.
// Since this returns after the reply has come, callers may capture their arguments by reference. A
// call that never replied would block here.
template <typename Start>
Result<Json> wait_for(Start start) {
  auto done = std::make_shared<std::promise<Result<Json>>>();
  auto future = done->get_future();
  start([done](Result<Json> outcome) { done->set_value(std::move(outcome)); });
  return future.get();
}

std::string not_allowed(const std::string& what) {
  return "This statement is not allowed: " + what + ".";
}

// The file as SQLite sees it from outside the bridge.
class RawDatabase {
 public:
  // ASSERT cannot be used in a constructor, so a failed open is recorded with EXPECT and
  // connection_ stays empty.
  explicit RawDatabase(const fs::path& file) {
    auto opened = open_connection(file);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
    if (opened) connection_ = std::move(opened).value();
  }
  // Runs one statement to its end, so it serves for writes too, with the returned rows ignored.
  // The page's rules do not apply here: later tests use it to create triggers and views and to
  // change the ledger. After a failure it returns a null Json, which equals none of the arrays the
  // tests expect.
  Json rows(const std::string& query) {
    auto statement = prepare_single(connection_.get(), query);
    EXPECT_TRUE(statement.ok()) << query << ": " << (statement.ok() ? "" : statement.error());
    if (!statement) return Json();
    auto rows = collect_rows(statement.value().get());
    EXPECT_TRUE(rows.ok()) << query << ": " << (rows.ok() ? "" : rows.error());
    return rows.ok() ? rows.value() : Json();
  }

 private:
  Connection connection_;
};

// Gives each test its own folder and a bridge whose start has already succeeded, with limits low
// enough to be reached quickly. The helpers wait for the reply, so a test reads as a plain
// sequence of calls.
class GuardedBridge : public ::testing::Test {
 protected:
  // The preload is here rather than in a constructor so that ASSERT can be used; when it fails,
  // gtest skips the test body.
  void SetUp() override {
    const auto loaded = bridge.preload(kDb);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }
  Result<Json> execute(const std::string& query, Json values = Json::array()) {
    return wait_for([&](ipc::Reply reply) { bridge.execute(kDb, query, values, std::move(reply)); });
  }
  Result<Json> select(const std::string& query, Json values = Json::array()) {
    return wait_for([&](ipc::Reply reply) { bridge.select(kDb, query, values, std::move(reply)); });
  }
  Result<Json> transaction(std::vector<TransactionStatement> statements) {
    return wait_for([&](ipc::Reply reply) { bridge.transaction(kDb, std::move(statements), std::move(reply)); });
  }

  // Must stay declared before the bridge. Members are built in this order and destroyed in
  // reverse, so the path exists when the bridge is built and the bridge is gone before the folder
  // object.
  testing::TempDir temp;
  Bridge bridge{temp.path(), {MigrationSet{kDb, test_schema()}}, limits()};

 private:
  // Static, because it runs while the fixture's members are still being initialised.
  static BridgeLimits limits() {
    BridgeLimits limits;
    // Short, since several tests wait for this limit to run out, yet long enough for the ordinary
    // statements here.
    limits.statement_time = milliseconds(500);
    // Small enough that some forty rows of about 100 bytes pass it. Tests that store large values
    // therefore select their length, not the value.
    limits.result_bytes = 4096;
    return limits;
  }
};

TEST_F(GuardedBridge, RefusesWhatReachesBeyondTheDatabaseAndKeepsWhatTheAppUses) {
  const std::string outside = (temp.path() / "outside.db").string();
  struct Case {
    std::string query;
    Json values;
    std::string error;  // empty: allowed
  };
  const std::vector<Case> cases = {
      // Native pointers in and out of fts3_tokenizer, in both forms.
      {"SELECT hex(fts3_tokenizer('simple')) AS address", Json::array(), not_allowed("the function fts3_tokenizer")},
      {"SELECT fts3_tokenizer($1, $2)", Json::array({"mine", "AAAAAAAAAAA="}),
       not_allowed("the function fts3_tokenizer")},
      {"SELECT FTS3_Tokenizer('simple')", Json::array(), not_allowed("the function fts3_tokenizer")},
      {"SELECT load_extension('/tmp/payload.so')", Json::array(), not_allowed("the function load_extension")},
      // Other files, through SQL.
      {"ATTACH DATABASE '" + outside + "' AS outside", Json::array(), not_allowed("ATTACH")},
      {"ATTACH DATABASE $1 AS outside", Json::array({"file:" + outside + "?mode=rwc"}), not_allowed("ATTACH")},
      {"DETACH DATABASE temp", Json::array(), not_allowed("DETACH")},
      {"VACUUM INTO '" + outside + "'", Json::array(), not_allowed("VACUUM")},
      {"VACUUM", Json::array(), not_allowed("VACUUM")},
      // The schema and the journal, which the app needs intact to start.
      {"PRAGMA writable_schema = ON", Json::array(), not_allowed("PRAGMA writable_schema")},
      {"PRAGMA journal_mode = OFF", Json::array(), not_allowed("PRAGMA journal_mode")},
      {"PRAGMA journal_mode = WAL", Json::array(), not_allowed("PRAGMA journal_mode")},
      {"SELECT * FROM pragma_journal_mode", Json::array(), not_allowed("PRAGMA journal_mode")},
      {"PRAGMA schema_version = 99", Json::array(), not_allowed("PRAGMA schema_version")},
      {"PRAGMA user_version = 7", Json::array(), not_allowed("PRAGMA user_version")},
      {"PRAGMA page_size = 512", Json::array(), not_allowed("PRAGMA page_size")},
      {"PRAGMA integrity_check", Json::array(), not_allowed("PRAGMA integrity_check")},
      {"PRAGMA temp.page_count", Json::array(), not_allowed("PRAGMA page_count")},
      {"PRAGMA foreign_keys = maybe", Json::array(), not_allowed("PRAGMA foreign_keys")},
      // Not even those that only read, nor the switch that stops references being enforced.
      {"PRAGMA page_count", Json::array(), not_allowed("PRAGMA page_count")},
      {"PRAGMA main.page_size", Json::array(), not_allowed("PRAGMA page_size")},
      {"PRAGMA database_list", Json::array(), not_allowed("PRAGMA database_list")},
      {"SELECT * FROM pragma_page_count", Json::array(), not_allowed("PRAGMA page_count")},
      {"PRAGMA foreign_keys", Json::array(), not_allowed("PRAGMA foreign_keys")},
      {"PRAGMA foreign_keys = OFF", Json::array(), not_allowed("PRAGMA foreign_keys")},
      {"UPDATE sqlite_master SET sql = 'CREATE TABLE people (x)' WHERE name = 'people'", Json::array(),
       "table sqlite_master may not be modified"},
      // Rows, never the schema: not even for this session.
      {"DROP TABLE people", Json::array(), not_allowed("DROP TABLE")},
      {"DROP TABLE IF EXISTS audit_log", Json::array(), not_allowed("DROP TABLE")},
      {"CREATE TABLE extra (x)", Json::array(), not_allowed("CREATE TABLE")},
      {"CREATE TEMP TABLE IF NOT EXISTS probe (x)", Json::array(), not_allowed("CREATE TEMP TABLE")},
      {"CREATE TEMP VIEW people AS SELECT 1 AS id, 'Eve' AS name", Json::array(), not_allowed("CREATE TEMP VIEW")},
      {"CREATE VIEW names AS SELECT name FROM people", Json::array(), not_allowed("CREATE VIEW")},
      {"CREATE TRIGGER forget AFTER INSERT ON audit_log BEGIN DELETE FROM audit_log; END", Json::array(),
       not_allowed("CREATE TRIGGER")},
      {"CREATE TEMP TRIGGER forget AFTER INSERT ON people BEGIN SELECT 1; END", Json::array(),
       not_allowed("CREATE TEMP TRIGGER")},
      {"CREATE INDEX by_name ON people (name)", Json::array(), not_allowed("CREATE INDEX")},
      {"ALTER TABLE people ADD COLUMN age INTEGER", Json::array(), not_allowed("ALTER TABLE")},
      {"ALTER TABLE people RENAME TO persons", Json::array(), not_allowed("ALTER TABLE")},
      {"CREATE VIRTUAL TABLE words USING fts5(body)", Json::array(), not_allowed("CREATE VIRTUAL TABLE")},
      {"ANALYZE", Json::array(), not_allowed("ANALYZE")},
      {"REINDEX", Json::array(), not_allowed("REINDEX")},
      // Transactions are sql:transaction's: a BEGIN left open would keep every
      // later write of the page from being committed.
      {"BEGIN", Json::array(), not_allowed("BEGIN")},
      {"BEGIN IMMEDIATE", Json::array(), not_allowed("BEGIN")},
      {"COMMIT", Json::array(), not_allowed("COMMIT")},
      {"SAVEPOINT part", Json::array(), not_allowed("SAVEPOINT")},
      // The core's own tables, which every start relies on.
      {"SELECT * FROM _scrivane_migrations", Json::array(), not_allowed("the table _scrivane_migrations")},
      {"DELETE FROM _Scrivane_Migrations WHERE version = 1", Json::array(),
       not_allowed("the table _scrivane_migrations")},
      {"INSERT INTO _scrivane_migrations (version, description, checksum, applied_at) VALUES (9, 'x', 'x', 'x')",
       Json::array(), not_allowed("the table _scrivane_migrations")},
      // The audit log's entries stay as they were written.
      {"DELETE FROM audit_log", Json::array(),
       not_allowed("deleting from the table audit_log, whose entries are never changed or deleted")},
      {"UPDATE audit_log SET action = 'nothing'", Json::array(),
       not_allowed("changing the table audit_log, whose entries are never changed or deleted")},
      {"UPDATE audit_log SET case_id = NULL", Json::array(),
       not_allowed("changing the table audit_log, whose entries are never changed or deleted")},
      {"INSERT INTO audit_log (id, action) VALUES (1, 'again') ON CONFLICT (id) DO UPDATE SET action = 'again'",
       Json::array(), not_allowed("changing the table audit_log, whose entries are never changed or deleted")},
      {"REPLACE INTO audit_log (id, action) VALUES (1, 'again')", Json::array(),
       not_allowed("replacing entries of the table audit_log, whose entries are never changed or deleted")},
      {"WITH x AS (SELECT 1) INSERT /* again */ OR\n REPLACE INTO audit_log (id, action) VALUES (1, 'again')",
       Json::array(),
       not_allowed("replacing entries of the table audit_log, whose entries are never changed or deleted")},
      {"INSERT OR REPLACE INTO people (id, name) VALUES (2, 'Grace Hopper')", Json::array(), ""},
      {"SELECT 'replace into' AS words, [replace] FROM (SELECT 1 AS [replace])", Json::array(), ""},
      // Unbounded in one call, and never used by the application.
      {"SELECT json_patch('{}', '{}')", Json::array(), not_allowed("the function json_patch")},
      // What the application tier and the tests' own fixtures issue.
      {"SELECT id, action FROM audit_log ORDER BY id", Json::array(), ""},
      {"/* the audit screen */ -- its list\n SELECT count(*) FROM audit_log", Json::array(), ""},
      {"EXPLAIN QUERY PLAN SELECT * FROM people ORDER BY name", Json::array(), ""},
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
       "SELECT count(*), json_object('k', max(i)), strftime('%Y', 'now') FROM n",
       Json::array(), ""},
  };
  // Read from outside the bridge before the first case runs, so that the final comparison covers
  // whatever any case may have changed. The temporary connection closes at the end of this
  // statement.
  const Json schema_before = RawDatabase(temp.path() / "test.db").rows("SELECT name, sql FROM sqlite_master");
  for (const Case& c : cases) {
    // Each statement goes through both entry points, so neither can be a way round the other. The
    // allowed write therefore runs twice, which does no harm: it replaces person 2 with the same
    // row each time.
    for (const bool as_select : {false, true}) {
      const auto outcome = as_select ? select(c.query, c.values) : execute(c.query, c.values);
      if (c.error.empty()) {
        EXPECT_TRUE(outcome.ok()) << c.query << ": " << (outcome.ok() ? "" : outcome.error());
      } else {
        // ASSERT rather than EXPECT, since the next line reads an error that a successful result
        // does not hold.
        ASSERT_FALSE(outcome.ok()) << c.query;
        EXPECT_EQ(outcome.error(), c.error) << c.query;
      }
    }
  }

  // Still answering, on the same file, which is as sound as before.
  const auto after = select("SELECT count(*) AS n FROM people");
  ASSERT_TRUE(after.ok()) << after.error();
  // Still two people: the allowed INSERT OR REPLACE reused id 2, and the refused statements added
  // and removed none.
  EXPECT_EQ(after.value(), Json::parse(R"([{"n":2}])"));
  EXPECT_FALSE(fs::exists(outside));
  RawDatabase raw(temp.path() / "test.db");
  EXPECT_EQ(raw.rows("PRAGMA integrity_check"), Json::parse(R"([{"integrity_check":"ok"}])"));
  // WAL mode is recorded in the file, so a new connection would report it if one of the cases had
  // switched it on.
  EXPECT_EQ(raw.rows("PRAGMA journal_mode"), Json::parse(R"([{"journal_mode":"delete"}])"));
  EXPECT_EQ(raw.rows("SELECT name, sql FROM sqlite_master"), schema_before);
  EXPECT_EQ(raw.rows("SELECT id, action, case_id FROM audit_log"),
            Json::parse(R"([{"id":1,"action":"create","case_id":1}])"));
}

// The log takes new entries, and a deleted record's entries stay with their
// reference cleared by the engine, as the schema declares.
TEST_F(GuardedBridge, TheAuditLogTakesEntriesAndOutlivesWhatTheyReferTo) {
  ASSERT_TRUE(execute("INSERT INTO audit_log (action, case_id) VALUES ('edit', $1)", Json::array({1})).ok());
  // The schema's ON DELETE SET NULL makes the engine update audit_log here. That must pass,
  // although the same change written by the page as an UPDATE is refused.
  const auto removed = execute("DELETE FROM people WHERE id = 1");
  ASSERT_TRUE(removed.ok()) << removed.error();
  // The same rule inside one transaction: the last statement clears the reference that the second
  // one has just stored.
  const auto in_transaction = transaction({{"INSERT INTO people (id, name) VALUES (3, 'Hedy')"},
                                           {"INSERT INTO audit_log (action, case_id) VALUES ('create', 3)"},
                                           {"DELETE FROM people WHERE id = 3"}});
  ASSERT_TRUE(in_transaction.ok()) << in_transaction.error();
  // Three entries remain: the one from the schema, the edit, and the one from the transaction. All
  // have lost their reference and none has lost its row.
  EXPECT_EQ(select("SELECT action, case_id FROM audit_log ORDER BY id").value(),
            Json::parse(R"([{"action":"create","case_id":null},{"action":"edit","case_id":null},)"
                        R"({"action":"create","case_id":null}])"));
}

// The full-text index follows the page's writes through the schema's own
// trigger, answers its searches, and takes no write from the page itself.
TEST_F(GuardedBridge, TheSearchIndexIsKeptByTheSchemaAndOnlyReadByThePage) {
  // The new person gets id 3, and the trigger adds the matching search row.
  ASSERT_TRUE(execute("INSERT INTO people (name) VALUES ('Adaline Byron')").ok());
  const auto found = select("SELECT case_id FROM case_search WHERE text LIKE '%ada%' ORDER BY case_id");
  ASSERT_TRUE(found.ok()) << found.error();
  // LIKE ignores case for ASCII letters, so '%ada%' finds Ada (1) and Adaline Byron (3) but not
  // Grace (2).
  EXPECT_EQ(found.value(), Json::parse(R"([{"case_id":1},{"case_id":3}])"));
  const std::string refused =
      not_allowed("writing to the table case_search, which the database keeps itself from the cases and the audit log");
  // The last entry is an FTS5 command: an insert into the column named after the table. It would
  // empty the index without a DELETE, so it has to be refused as a write like the others.
  for (const char* write :
       {"INSERT INTO case_search (case_id, text) VALUES (9, 'planted')", "DELETE FROM case_search",
        "UPDATE case_search SET text = 'x'", "INSERT INTO case_search (case_search) VALUES ('delete-all')"}) {
    const auto outcome = execute(write);
    ASSERT_FALSE(outcome.ok()) << write;
    EXPECT_EQ(outcome.error(), refused) << write;
  }
  // The change counter the index reads inside the page's statements can be
  // read, as a table, and never set; a PRAGMA statement stays refused.
  EXPECT_TRUE(select("SELECT data_version FROM pragma_data_version").ok());
  for (const char* pragma : {"PRAGMA data_version", "PRAGMA data_version = 7"})
    EXPECT_FALSE(execute(pragma).ok()) << pragma;
  // Two rows from the schema and one from the trigger: the refused writes neither added nor
  // removed any.
  EXPECT_EQ(select("SELECT count(*) AS n FROM case_search").value(), Json::parse(R"([{"n":3}])"));
}

TEST_F(GuardedBridge, ATriggerCannotCarryARefusedFunctionPastTheGuard) {
  // One made before the page's rules forbade it (an earlier version let the
  // page create triggers): it compiles with the page's next write, so the
  // guard sees its body.
  const auto planted = wait_for([&](ipc::Reply reply) {
    // run_as_core is not held to the page's rules, so it can create a trigger that execute would
    // refuse.
    bridge.run_as_core(kDb, "CREATE TRIGGER leak AFTER INSERT ON people BEGIN SELECT fts3_tokenizer('simple'); END",
                       std::move(reply));
  });
  ASSERT_TRUE(planted.ok()) << planted.error();
  // This text is harmless in itself. The refusal comes from the trigger's body, which SQLite
  // compiles as part of the insert.
  const auto insert = execute("INSERT INTO people (name) VALUES ('Mallory')");
  ASSERT_FALSE(insert.ok());
  EXPECT_EQ(insert.error(), not_allowed("the function fts3_tokenizer"));
  // The refusal came while compiling, before a row was written, so the two people from the schema
  // are all there are.
  EXPECT_EQ(select("SELECT count(*) AS n FROM people").value(), Json::parse(R"([{"n":2}])"));
}

TEST_F(GuardedBridge, StopsARunawayStatementAndServesTheNextCall) {
  for (const bool as_select : {false, true}) {
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = as_select ? select(kRunaway) : execute(kRunaway);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), kStatementTooLong);
    // The lower bound shows that the statement really ran until its limit and did not fail at once
    // for another reason. The upper bound leaves ten times the limit for a slow machine.
    EXPECT_GE(took, milliseconds(500));
    EXPECT_LT(took, milliseconds(5000));
  }
  // A write stopped part-way leaves nothing behind.
  const auto write = execute(
      "INSERT INTO notes (person_id, body) "
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT 1, 'x' FROM r");
  // Person 1 exists, so each row satisfies the foreign key and the clock is what ends this insert.
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error(), kStatementTooLong);
  // Zero rows, although many had been inserted when the time ran out: SQLite undoes an interrupted
  // statement as a whole.
  EXPECT_EQ(select("SELECT count(*) AS n FROM notes").value(), Json::parse(R"([{"n":0}])"));
}

// A transaction's statements cannot end it early (leaving the rest to commit
// one by one), and one that runs away takes the earlier ones back with it.
TEST_F(GuardedBridge, ATransactionKeepsItsStatementsTogether) {
  const TransactionStatement add_person{"INSERT INTO people (name) VALUES ('Hedy')"};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"COMMIT", not_allowed("COMMIT inside a transaction")},
      {"END", not_allowed("COMMIT inside a transaction")},
      {"ROLLBACK", not_allowed("ROLLBACK inside a transaction")},
      {"BEGIN", not_allowed("BEGIN inside a transaction")},
      {"SAVEPOINT part", not_allowed("SAVEPOINT inside a transaction")},
      {"RELEASE part", not_allowed("RELEASE inside a transaction")},
      {"ROLLBACK TO part", not_allowed("ROLLBACK TO inside a transaction")},
      {"ATTACH DATABASE 'x.db' AS x", not_allowed("ATTACH")},
      {"PRAGMA journal_mode = OFF", not_allowed("PRAGMA journal_mode")},
      {kRunaway, kStatementTooLong},
  };
  for (const auto& [query, error] : cases) {
    // The case stands between two inserts. The first must be undone and the second must not run,
    // so either mistake would show up as an extra person in the count after the loop.
    const auto outcome = transaction({add_person, {query}, add_person});
    ASSERT_FALSE(outcome.ok()) << query;
    EXPECT_EQ(outcome.error(), error) << query;
  }
  EXPECT_EQ(select("SELECT count(*) AS n FROM people").value(), Json::parse(R"([{"n":2}])"));

  // Sent alone, a BEGIN is refused rather than left open: a write after it is
  // committed, and the next transaction call runs as usual.
  const auto begun = execute("BEGIN");
  ASSERT_FALSE(begun.ok());
  EXPECT_EQ(begun.error(), not_allowed("BEGIN"));
  // If the BEGIN had been left open, this insert would belong to its transaction and would not be
  // visible to the raw connection below.
  ASSERT_TRUE(execute("INSERT INTO people (name) VALUES ('Barbara')").ok());
  const auto after = transaction({add_person, add_person});
  ASSERT_TRUE(after.ok()) << after.error();
  RawDatabase raw(temp.path() / "test.db");
  // Two from the schema, one from the single insert and two from the transaction make five. A
  // second connection sees committed rows only, so this also proves that they were committed.
  EXPECT_EQ(raw.rows("SELECT count(*) AS n FROM people"), Json::parse(R"([{"n":5}])"));
  EXPECT_EQ(raw.rows("PRAGMA integrity_check"), Json::parse(R"([{"integrity_check":"ok"}])"));
}

TEST_F(GuardedBridge, RefusesAResultLargerThanTheLimitInsteadOfBufferingIt) {
  // The precision in '%.80c' repeats the character 80 times, so a row takes nearly 100 bytes as
  // JSON. 20 rows come to about 2,000 bytes and fit in the limit of 4096; 1000 rows come to about
  // 98,000 and do not.
  const char* numbered_rows =
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < $1) "
      "SELECT i, printf('%.80c', 'x') AS pad FROM r";
  const auto small = select(numbered_rows, Json::array({20}));
  ASSERT_TRUE(small.ok()) << small.error();
  EXPECT_EQ(small.value().size(), 20u);

  // Without an end to the recursion, the size has to be checked while rows are being read. If it
  // were checked afterwards, the time limit would come first and the error would be a different
  // one.
  const char* endless_rows =
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT i, printf('%.80c', 'x') AS pad FROM r";
  const std::pair<const char*, Json> too_large[] = {
      {numbered_rows, Json::array({1000})},
      {endless_rows, Json::array()},
      {"SELECT randomblob(100000) AS one_value", Json::array()},  // refused before it is encoded
  };
  // The limit in the message is the fixture's result_bytes, so the two have to change together.
  for (const auto& [query, values] : too_large) {
    const auto large = select(query, values);
    ASSERT_FALSE(large.ok()) << query;
    EXPECT_EQ(large.error(), "The result is too large to send (more than 4096 bytes). Ask for fewer rows.");
  }
  // The endless query was abandoned in the middle of its rows, and that must not get in the way of
  // the next call.
  EXPECT_EQ(select("SELECT 1 AS one").value(), Json::parse(R"([{"one":1}])"));
}

// One function call, or one compilation, is one step for SQLite's clock:
// what the page can ask of either is bounded in size, memory or time.
TEST_F(GuardedBridge, BoundsSingleCallsAndCompilation) {
  const std::string two_million_a = "printf('%.*c', 2000000, 'a')";
  const std::string one_million_a_then_b = "printf('%.*c', 1000000, 'a') || 'b'";
  // Each level joins the one before it with itself, so a short text that yields a single row
  // expands to 2^22, or 4,194,304, uses of c0. The cost lies in compiling it, not in the rows.
  std::string doubling_chain = "WITH c0 AS (SELECT 1 AS x)";
  for (int i = 1; i <= 22; ++i)
    doubling_chain += ", c" + std::to_string(i) + " AS (SELECT a.x FROM c" + std::to_string(i - 1) + " a, c" +
                      std::to_string(i - 1) + " b)";
  doubling_chain += " SELECT count(*) FROM c22";
  // Each blob of 2,000,000 bytes is acceptable alone; the hundred of them in one row need
  // 200,000,000, so it is their sum that must be refused.
  std::string many_blobs = "SELECT ";
  for (int i = 0; i < 100; ++i)
    many_blobs += (i > 0 ? ", " : "") + std::string("randomblob(2000000) AS x") + std::to_string(i);
  // Here the text itself is the load: it grows until it reaches 1,126,400 bytes.
  std::string long_in_list = "SELECT 1 WHERE 1 IN (0";
  while (long_in_list.size() < 1100 * 1024) long_in_list += ",0";
  long_in_list += ")";
  // Each "+ 1" wraps the expression before it, so 300 of them nest about 300 deep, past the
  // maximum of 200 named in the expected error.
  std::string deep_sum = "SELECT 1";
  for (int i = 0; i < 300; ++i) deep_sum += " + 1";
  // In the instr and replace cases a plain search compares a million letters at each of a million
  // starting positions before it meets the 'b', about 10^12 steps inside one function call. In the
  // trim case the matching 'a' is the last of 2,000,001 characters in the set, so a plain scan
  // walks all of them for each letter removed.
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT instr(" + two_million_a + ", " + one_million_a_then_b + ")", kStatementTooLong},
      {"SELECT replace(" + two_million_a + ", " + one_million_a_then_b + ", 'x')", kStatementTooLong},
      {"SELECT length(trim(" + two_million_a + ", printf('%.*c', 2000000, 'b') || 'a'))", kStatementTooLong},
      {"SELECT length(randomblob(900000000))", kValueTooLarge},
      {"SELECT length(zeroblob(900000000))", kValueTooLarge},
      {many_blobs, kStatementNeedsTooMuchMemory},
      {doubling_chain, kStatementNeedsTooMuchMemory},
      {long_in_list, kStatementTooLarge},
      {deep_sum, "Expression tree is too large (maximum depth 200)"},
      {"SELECT 'a' LIKE '" + std::string(150, '%') + "'", "LIKE or GLOB pattern too complex"},
  };
  for (const auto& [query, error] : cases) {
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = select(query);
    const auto took = std::chrono::steady_clock::now() - started;
    // Some of these queries are more than a megabyte long, so messages show the first 80
    // characters.
    ASSERT_FALSE(outcome.ok()) << query.substr(0, 80);
    EXPECT_EQ(outcome.error(), error) << query.substr(0, 80);
    // Well above the limit of 500 ms, but far below what the slow calls would need if nothing
    // interrupted them.
    EXPECT_LT(took, milliseconds(10000)) << query.substr(0, 80);
  }
  // SQLite's printf gives up at the largest value, answering NULL at once.
  const auto wide = select("SELECT length(printf('%.*c', 2000000000, 'x')) AS n");
  ASSERT_TRUE(wide.ok()) << wide.error();
  EXPECT_EQ(wide.value(), Json::parse(R"([{"n":null}])"));
  // A value as large as the firm's logo still goes in and comes out.
  const auto logo = execute("INSERT INTO notes (person_id, body) VALUES (1, printf('%.*c', 700000, 'L'))");
  ASSERT_TRUE(logo.ok()) << logo.error();
  // Selects the length, because the value itself would exceed this fixture's result limit of 4096
  // bytes.
  EXPECT_EQ(select("SELECT length(body) AS n FROM notes").value(), Json::parse(R"([{"n":700000}])"));
}

// The bounded instr, replace and trim answer exactly as SQLite's own do.
TEST_F(GuardedBridge, BoundedFunctionsAnswerAsSqliteDoes) {
  // Chosen for the points where a new implementation easily differs. Positions count characters
  // for text but bytes for blobs: 'ö' is character 8 of 'héllo wörld' but byte 9. Numbers are
  // searched as text, so 34 is found at 3 in 12345. Matches do not overlap, so 'aaaa' with 'aa'
  // replaced gives 'bb'. NULL and empty arguments are tried in different places, and typeof checks
  // the type of an answer as well as its value.
  const char* expressions[] = {
      "instr('hello world', 'o')",
      "instr('héllo wörld', 'ö')",
      "instr('héllo', 'x')",
      "instr('abc', '')",
      "instr(NULL, 'a')",
      "instr('abc', NULL)",
      "instr(12345, 34)",
      "instr(x'0102030405', x'0304')",
      "instr(x'c3a9c3a9', x'a9')",
      "instr('aéb', x'62')",
      "instr('', 'a')",
      "replace('hello', 'l', 'L')",
      "replace('aaaa', 'aa', 'b')",
      "replace('abc', '', 'x')",
      "typeof(replace(5, '', 'x'))",
      "replace(NULL, 'a', 'b')",
      "replace('abc', NULL, 'b')",
      "replace('abc', 'b', NULL)",
      "replace(1234, 23, 9)",
      "replace('héllo', 'é', 'e')",
      "replace('ab', 'abc', 'x')",
      "trim('xxhixx', 'x')",
      "ltrim('  hi  ', ' ')",
      "rtrim('hééé', 'é')",
      "trim('abc', '')",
      "trim(NULL, 'a')",
      "trim('abc', NULL)",
      "trim('aébéa', 'éa')",
      "ltrim(12300, 1)",
      "rtrim(12300, 0)",
      "trim('xyzzy', 'zyx')",
  };
  // A raw connection to a file of its own supplies the expected answers, so none is written out
  // here and the comparison follows the SQLite in use.
  RawDatabase builtin(temp.path() / "builtin.db");
  for (const char* expression : expressions) {
    const std::string query = std::string("SELECT ") + expression + " AS answer";
    const auto bounded = select(query);
    ASSERT_TRUE(bounded.ok()) << expression << ": " << bounded.error();
    EXPECT_EQ(bounded.value(), builtin.rows(query)) << expression;
  }
}

TEST(SqlBridgeShutdown, StopsARunningStatementAndAnswersWhatIsQueued) {
  testing::TempDir temp;
  BridgeLimits limits;
  // Far longer than the test may take, so the shutdown, not the statement's own clock, must be
  // what stops the runaway.
  limits.statement_time = std::chrono::minutes(10);
  limits.shutdown_grace = milliseconds(100);
  // Held in an optional so that reset() runs the destructor at a chosen moment, while the test can
  // still time it and read the answers.
  std::optional<Bridge> bridge;
  bridge.emplace(temp.path(), std::vector<MigrationSet>{MigrationSet{kDb, test_schema()}}, limits);
  ASSERT_TRUE(bridge->preload(kDb).ok());

  // The callbacks refer to these two promises, so both must outlive the bridge's shutdown.
  std::promise<Result<Json>> runaway;
  std::promise<Result<Json>> queued;
  bridge->execute(kDb, kRunaway, Json::array(), [&](Result<Json> outcome) { runaway.set_value(std::move(outcome)); });
  // Sent while the first call occupies the database, so it is still waiting when the bridge goes
  // away.
  bridge->select(kDb, "SELECT 1", Json::array(), [&](Result<Json> outcome) { queued.set_value(std::move(outcome)); });
  std::this_thread::sleep_for(milliseconds(200));  // the runaway is well under way

  const auto started = std::chrono::steady_clock::now();
  bridge.reset();
  // The shutdown has to interrupt the statement: waiting for it to end by itself would take up to
  // ten minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(3000));
  const Result<Json> stopped = runaway.get_future().get();
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), kBridgeShutDown);
  const Result<Json> dropped = queued.get_future().get();
  ASSERT_FALSE(dropped.ok());
  // SELECT 1 would have succeeded if it had been run, so this error shows that the queued call was
  // answered without running.
  EXPECT_EQ(dropped.error(), kBridgeShutDown);
}

// Opens the database at `dir`/test.db as the bridge does at start-up, in a
// child process that has dropped root's right to write anything: the answer
// is the preload's error text, or empty when it succeeded.
std::string preload_without_privileges(const fs::path& dir) {
  // The child has its own copy of memory after fork, so the error text has to come back through a
  // pipe.
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    constexpr uid_t kNobody = 65534;
    // The group goes first, because once the user is no longer root the process may not change its
    // group. If the tests do not run as root there is nothing to give up, and the child carries on
    // as the same user.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
    std::string error;
    {
      // The inner block destroys the bridge before the answer is sent, so the child has finished
      // with the database by the time the parent looks at the file.
      Bridge bridge(dir, {MigrationSet{kDb, test_schema()}});
      const auto loaded = bridge.preload(kDb);
      if (!loaded) error = loaded.error();
    }
    const ssize_t written = write(channel[1], error.data(), error.size());
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process, which would otherwise run or be printed twice. Status 4 reports an answer that was
    // not written in full.
    _exit(written == static_cast<ssize_t>(error.size()) ? 0 : 4);
  }
  // The parent has to close its own copy of the writing end. While it stayed open, read would wait
  // for more data after the child had exited, and the loop below would not end.
  close(channel[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  close(channel[0]);
  int status = 0;
  // Comes after the pipe has been read to its end. Waiting first could hang both processes if a
  // long message filled the pipe.
  waitpid(child, &status, 0);
  // An empty answer means success, so a child that crashed or gave up must return some text
  // instead.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed with status " + std::to_string(status);
  return answer;
}

TEST(SqlBridgeStart, RefusesADatabaseItCannotWriteAndLeavesItUntouched) {
  struct Case {
    const char* name;
    fs::perms file;
    fs::perms folder;
    const char* reason;
  };
  // In octal these modes are 0755 here, then 0444 for read_only and 0666 for read_write. The
  // second case below takes the owner's write bit from the folder as well, which makes it 0555.
  const auto everyone_reads = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
  const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto read_write = read_only | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  const Case cases[] = {
      {"read-only file", read_only, everyone_reads, "(it is read-only)"},
      // Writes need a journal beside the file, which this folder refuses.
      {"read-only folder", read_write, everyone_reads & ~fs::perms::owner_write,
       "(attempt to write a readonly database)"},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    const fs::path file = temp.path() / "test.db";
    {
      // Creates a valid database and closes it before the permissions change, so that being unable
      // to write is the one thing wrong at the next start.
      Bridge bridge(temp.path(), {MigrationSet{kDb, test_schema()}});
      ASSERT_TRUE(bridge.preload(kDb).ok());
    }
    const std::string before = testing::read_text(file);
    const auto modified_before = fs::last_write_time(file);
    fs::permissions(file, c.file);
    fs::permissions(temp.path(), c.folder);

    const std::string error = preload_without_privileges(temp.path());

    // Comes before the checks so that the folder can be written again, and so cleaned up, whatever
    // they find.
    fs::permissions(temp.path(), fs::perms::owner_all);
    EXPECT_EQ(error, "The database file " + file.string() + " cannot be written " + c.reason +
                         ". Check that you may write to the file and to its folder, and that the disk is not "
                         "read-only.")
        << c.name;
    EXPECT_EQ(testing::read_text(file), before) << c.name;
    // Catches a write that put the same bytes back, which the comparison of contents cannot see.
    EXPECT_EQ(fs::last_write_time(file), modified_before) << c.name;
    EXPECT_FALSE(fs::exists(temp.path() / "test.db-journal")) << c.name;
  }
}

TEST(SqlBridgeStart, AWritableDatabaseStillStartsWithoutPrivileges) {
  testing::TempDir temp;
  // The child may run as another user than the one who owns this folder, and it has to create the
  // database and its journal there.
  fs::permissions(temp.path(), fs::perms::all);
  EXPECT_EQ(preload_without_privileges(temp.path()), "");
}

// What an earlier version's page, or another tool, may have left in the file
// cannot steer the core's start-up: no trigger fires in it, no view answers
// for its ledger, a leftover probe table is no obstacle, and a ledger that
// does not match the tables stops the start saying so, the file untouched.
TEST(SqlBridgeStart, NothingLeftInTheFileSteersTheStart) {
  // The second migration gives the later start something to apply. A start that succeeds must
  // record version 2, and one that is refused must not have added the column.
  std::vector<Migration> next_schema = test_schema();
  next_schema.push_back({2, "ages", "ALTER TABLE people ADD COLUMN age INTEGER;"});
  const auto altered = [](const std::string& detail) {
    return "The database was altered outside Scrivane: " + detail +
           ". Scrivane left it as it was. To recover, restore the last copy made with \"Copy database to file…\" on "
           "the settings screen.";
  };
  struct Case {
    const char* name;
    std::vector<std::string> left_behind;
    std::string error;  // empty: the start succeeds
  };
  // In the case with the newest row taken out, the column age exists but version 2 is not
  // recorded. The start therefore applies migration 2 again and fails on the duplicate column, and
  // that error becomes the detail of the message. In the gap case version 2 is recorded and
  // version 1 is not, which is reported without any migration being tried.
  const std::vector<Case> cases = {
      // Planted with another tool: a trigger would run on the page's writes,
      // a view would stand for a table. The start stops before either can.
      {"a trigger on the ledger",
       {"CREATE TRIGGER wipe AFTER INSERT ON _scrivane_migrations BEGIN DELETE FROM people; DELETE FROM audit_log; END",
        "CREATE TRIGGER wipe_people AFTER UPDATE ON people BEGIN DELETE FROM people; END"},
       altered("it holds what Scrivane's schema does not define (trigger wipe, trigger wipe_people)")},
      {"a trigger that rewrites the audit log",
       {"CREATE TRIGGER rewrite AFTER INSERT ON people BEGIN INSERT OR REPLACE INTO audit_log (id, action) VALUES (1, "
        "'nothing happened'); END"},
       altered("it holds what Scrivane's schema does not define (trigger rewrite)")},
      {"a view",
       {"CREATE VIEW names AS SELECT name FROM people"},
       altered("it holds what Scrivane's schema does not define (view names)")},
      {"a leftover probe table", {"CREATE TABLE _scrivane_write_probe (x INTEGER)"}, ""},
      {"the ledger's newest row taken out",
       {"INSERT INTO _scrivane_migrations VALUES (2, 'ages', 'x', 't')", "ALTER TABLE people ADD COLUMN age INTEGER",
        "DELETE FROM _scrivane_migrations WHERE version = 2"},
       altered("its tables do not match its record of applied changes (Migration 2 (ages) failed: duplicate column "
               "name: age)")},
      {"a gap in the ledger",
       {"INSERT INTO _scrivane_migrations VALUES (2, 'ages', 'x', 't')",
        "DELETE FROM _scrivane_migrations WHERE version = 1"},
       altered("its record of applied changes lacks version 1 but holds version 2")},
      {"the ledger dropped",
       {"DROP TABLE _scrivane_migrations"},
       altered("its tables are there but its record of applied changes is gone")},
      {"a view in the ledger's place",
       {"DROP TABLE _scrivane_migrations", "CREATE VIEW _scrivane_migrations AS SELECT 1 AS version"},
       altered("its record of applied changes is a view, not a table")},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    {
      // Built with the first schema alone, so the ledger holds just version 1 when the leftovers
      // are added.
      Bridge bridge(temp.path(), {MigrationSet{kDb, test_schema()}});
      ASSERT_TRUE(bridge.preload(kDb).ok()) << c.name;
    }
    {
      RawDatabase raw(temp.path() / "test.db");
      // One statement at a time, as rows() prepares a single one. The order matters: the ledger
      // must be dropped before a view can take its name.
      for (const std::string& statement : c.left_behind) raw.rows(statement);
    }
    const std::string before = testing::read_text(temp.path() / "test.db");
    // Holds an error from the beginning, so a preload that did not assign its result could not
    // pass for a success.
    Result<void> started = fail("not started");
    {
      // The block closes this bridge before the file is read again, so the checks see its final
      // state.
      Bridge bridge(temp.path(), {MigrationSet{kDb, next_schema}});
      started = bridge.preload(kDb);
    }
    RawDatabase raw(temp.path() / "test.db");
    if (c.error.empty()) {
      ASSERT_TRUE(started.ok()) << c.name << ": " << started.error();
      EXPECT_EQ(raw.rows("SELECT count(*) AS n FROM people"), Json::parse(R"([{"n":2}])")) << c.name;
      EXPECT_EQ(raw.rows("SELECT count(*) AS n FROM audit_log"), Json::parse(R"([{"n":1}])")) << c.name;
      // Version 2 was applied on top of version 1, so the leftover probe table did not hold up the
      // migration.
      EXPECT_EQ(raw.rows("SELECT version FROM _scrivane_migrations ORDER BY version"),
                Json::parse(R"([{"version":1},{"version":2}])"))
          << c.name;
    } else {
      ASSERT_FALSE(started.ok()) << c.name;
      EXPECT_EQ(started.error(), c.error) << c.name;
      // Byte for byte, so a migration that was tried and failed must have been rolled back without
      // leaving a trace in the file.
      EXPECT_EQ(testing::read_text(temp.path() / "test.db"), before) << c.name;
    }
  }
}

}  // namespace
}  // namespace scrivane::sql
