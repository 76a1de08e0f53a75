/*
 * Runs the SQL bridge against databases in temporary directories and checks the exact JSON or
 * error text it answers with. The fixture preloads one database before each of its tests, and its
 * helpers turn callback calls into blocking ones through wait_for, so their statements run one
 * after another. Rows written early in a test therefore decide the ids, counts and errors expected
 * further down. The URL and concurrency tests build bridges of their own, because they need other
 * directories or must destroy the bridge while calls are pending. The dispatcher test sends the
 * same kinds of call as JSON text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sql/bridge.h"
#include "test_support.h"

namespace scrivane::sql {
namespace {

// Serves both as the address of each call and as the key that ties test_schema() to this database
// in the MigrationSet.
const std::string kDb = "sqlite:test.db";

// The constraints are there to be violated: UNIQUE on name and REFERENCES on thing_id supply the
// failures that later tests expect word for word.
std::vector<Migration> test_schema() {
  return {{1, "things",
           "CREATE TABLE things (id INTEGER PRIMARY KEY, name TEXT UNIQUE, note TEXT, created_at TEXT, "
           "updated_at TEXT);"
           "CREATE TABLE tags (thing_id INTEGER NOT NULL REFERENCES things(id), tag TEXT);"}};
}

// Starts an asynchronous bridge call and waits for its one reply.
template <typename Start>
Result<Json> wait_for(Start start) {
  // Shared ownership keeps the callback copyable although a promise is move-only, and keeps the
  // promise alive while set_value finishes on another thread after the waiter has already woken.
  auto done = std::make_shared<std::promise<Result<Json>>>();
  auto future = done->get_future();
  start([done](Result<Json> outcome) { done->set_value(std::move(outcome)); });
  // Waits without a limit. Since the local `done` still holds the promise, a callback dropped
  // without being called hangs the test here instead of raising broken_promise.
  return future.get();
}

class SqlBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs against a
    // database that did not open.
    const auto loaded = bridge.preload(kDb);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }

  Result<Json> execute(const std::string& query, Json values = Json::array(), const std::string& db = kDb) {
    // Capturing by reference works because wait_for calls the lambda before it returns, while the
    // arguments still exist.
    return wait_for([&](ipc::Reply reply) { bridge.execute(db, query, values, std::move(reply)); });
  }
  Result<Json> select(const std::string& query, Json values = Json::array(), const std::string& db = kDb) {
    return wait_for([&](ipc::Reply reply) { bridge.select(db, query, values, std::move(reply)); });
  }
  Result<Json> transaction(std::vector<TransactionStatement> statements) {
    // The list can be moved out of the capture because wait_for calls its start function exactly
    // once.
    return wait_for([&](ipc::Reply reply) { bridge.transaction(kDb, std::move(statements), std::move(reply)); });
  }
  // A failed query is recorded as a test failure and yields a null Json. That differs from the
  // empty array of a query without rows, so a comparison with [] cannot pass by accident.
  Json rows(const std::string& query, Json values = Json::array()) {
    auto outcome = select(query, std::move(values));
    EXPECT_TRUE(outcome.ok()) << query << ": " << (outcome.ok() ? "" : outcome.error());
    return outcome.ok() ? outcome.value() : Json();
  }

  // Must stay declared before the bridge: members are destroyed in reverse order, so the bridge
  // goes first and the directory is removed only afterwards.
  testing::TempDir temp;
  Bridge bridge{temp.path(), {MigrationSet{kDb, test_schema()}}};
};

TEST_F(SqlBridge, BindsValuesByNumberWithTheirSqliteTypes) {
  struct Case {
    const char* query;
    Json values;
    Json row;
  };
  // SQLite numbers $-parameters by first appearance, so in the first case $2 takes slot 1; binding
  // by position would swap 7 and "x". 9007199254740993 is 2^53 + 1, which a double would round to
  // ...992, so it must travel as an integer. The JSON number 3.0 arrives as integer 3, while 2.5
  // stays real. An object is bound as its compact JSON text, and a parameter with no value, or a
  // null list, reads as NULL. The blob 00 ff 10 comes back as base64, "AP8Q".
  const Case cases[] = {
      {"SELECT $2 AS b, $1 AS a, $1 AS again", Json::array({7, "x"}), {{"a", 7}, {"b", "x"}, {"again", 7}}},
      {"SELECT typeof($1) AS t, $1 AS v", Json::array({nullptr}), {{"t", "null"}, {"v", nullptr}}},
      {"SELECT typeof($1) AS t, $1 AS v", Json::array({-42}), {{"t", "integer"}, {"v", -42}}},
      {"SELECT typeof($1) AS t, $1 AS v",
       Json::array({9007199254740993ull}),
       {{"t", "integer"}, {"v", 9007199254740993ll}}},
      {"SELECT typeof($1) AS t, $1 AS v", Json::array({2.5}), {{"t", "real"}, {"v", 2.5}}},
      {"SELECT typeof($1) AS t, $1 AS v", Json::parse("[3.0]"), {{"t", "integer"}, {"v", 3}}},
      {"SELECT typeof($1) AS t, $1 AS v", Json::array({"héllo"}), {{"t", "text"}, {"v", "héllo"}}},
      {"SELECT typeof($1) AS t, $1 AS v", Json::array({true}), {{"t", "integer"}, {"v", 1}}},
      {"SELECT typeof($1) AS t, $1 AS v", Json::array({false}), {{"t", "integer"}, {"v", 0}}},
      {"SELECT typeof($1) AS t, $1 AS v", Json::parse(R"([{"k":[1,2]}])"), {{"t", "text"}, {"v", R"({"k":[1,2]})"}}},
      {"SELECT $1 AS given, $3 AS missing", Json::array({1}), {{"given", 1}, {"missing", nullptr}}},
      {"SELECT $1 AS v", Json(), {{"v", nullptr}}},
      {"SELECT x'00ff10' AS bytes, 1.5 AS real, 'a' || 'b' AS text",
       Json::array(),
       {{"bytes", "AP8Q"}, {"real", 1.5}, {"text", "ab"}}},
  };
  for (const Case& c : cases) {
    const Json result = rows(c.query, c.values);
    EXPECT_EQ(result, Json::array({c.row})) << c.query << " with " << c.values.dump();
  }
  // A comment or a lone semicolon after the statement does not count as a second statement.
  EXPECT_EQ(rows("SELECT 1 AS one; -- trailing comment\n ;"), Json::parse(R"([{"one":1}])"));
  EXPECT_EQ(rows("SELECT name FROM things WHERE 0"), Json::array());
}

TEST_F(SqlBridge, ExecuteReportsTheCountsOfItsOwnStatement) {
  // $2 appears twice, so one bound value fills both timestamps; the `same` column below confirms
  // it with 1 for each row.
  const char* insert = "INSERT INTO things (name, created_at, updated_at) VALUES ($1, $2, $2)";
  const auto first = execute(insert, Json::array({"a", "2025-03-04T16:05:09.123Z"}));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), Json::parse(R"({"rowsAffected":1,"lastInsertId":1})"));
  const auto second = execute(insert, Json::array({"b", "2025-03-04T16:05:09.123Z"}));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value()["lastInsertId"], 2);
  EXPECT_EQ(rows("SELECT id, name, created_at = updated_at AS same FROM things ORDER BY id"),
            Json::parse(R"([{"id":1,"name":"a","same":1},{"id":2,"name":"b","same":1}])"));

  // The optimistic guard: the stamp the editor loaded matches once, then no more.
  const char* guarded = "UPDATE things SET note = $3, updated_at = $4 WHERE id = $1 AND updated_at = $2";
  // The first run matches the stored stamp 16:05:09.123 and replaces it with 16:06:00.000. The
  // identical second run then looks for a stamp that is gone and affects 0 rows.
  const Json values = Json::array({1, "2025-03-04T16:05:09.123Z", "edited", "2025-03-04T16:06:00.000Z"});
  EXPECT_EQ(execute(guarded, values).value()["rowsAffected"], 1);
  EXPECT_EQ(execute(guarded, values).value()["rowsAffected"], 0);
  EXPECT_EQ(execute("UPDATE things SET note = 'all'").value()["rowsAffected"], 2);
  // SQLite's change counter keeps the 2 of the preceding UPDATE when a SELECT runs, so a bridge
  // that passed the counter on unchecked would report 2 here.
  EXPECT_EQ(execute("SELECT * FROM things").value()["rowsAffected"], 0);
}

TEST_F(SqlBridge, FailuresComeBackAsErrorTextAndChangeNothing) {
  // This row is what both UNIQUE cases collide with: one repeats its name, the other its id.
  ASSERT_TRUE(execute("INSERT INTO things (id, name) VALUES (1, 'taken')").ok());
  struct Case {
    const char* query;
    Json values;
    const char* error;
  };
  // The foreign key case also shows that enforcement is switched on, which SQLite decides per
  // connection. Where two statements are joined, the first must not run either: 'second' would
  // show up in the final row check, and a dropped tags table would make the last count fail.
  const Case cases[] = {
      {"SELEC 1", Json::array(), "near \"SELEC\": syntax error"},
      {"SELECT * FROM nope", Json::array(), "no such table: nope"},
      {"INSERT INTO things (name) VALUES ($1)", Json::array({"taken"}), "UNIQUE constraint failed: things.name"},
      {"INSERT INTO things (id) VALUES (1)", Json::array(), "UNIQUE constraint failed: things.id"},
      {"INSERT INTO tags (thing_id, tag) VALUES ($1, 'x')", Json::array({999}), "FOREIGN KEY constraint failed"},
      {"INSERT INTO things (name) VALUES ('second'); DROP TABLE tags", Json::array(),
       "Only one statement per call is allowed."},
      {"SELECT 1; SELECT 2", Json::array(), "Only one statement per call is allowed."},
      {"SELECT ?", Json::array({1}), "Unsupported parameter ?: parameters are written $1, $2, ..."},
      {"SELECT :name", Json::array({1}), "Unsupported parameter :name: parameters are written $1, $2, ..."},
      {"  -- nothing\n", Json::array(), "The query holds no SQL statement."},
  };
  for (const Case& c : cases) {
    // Both entry points must refuse with the same text, so the INSERT cases go through select as
    // well.
    for (const bool as_select : {false, true}) {
      const auto outcome = as_select ? select(c.query, c.values) : execute(c.query, c.values);
      ASSERT_FALSE(outcome.ok()) << c.query;
      EXPECT_EQ(outcome.error(), c.error) << c.query;
    }
  }
  EXPECT_EQ(rows("SELECT id, name FROM things"), Json::parse(R"([{"id":1,"name":"taken"}])"));
  EXPECT_EQ(rows("SELECT count(*) AS n FROM tags"), Json::parse(R"([{"n":0}])"));
}

TEST_F(SqlBridge, ATransactionCommitsAllItsStatementsOrNone) {
  // These statements are used again in the failing cases: add_thing succeeds once here, and its
  // second run then breaks the UNIQUE name.
  const TransactionStatement add_thing{"INSERT INTO things (name, created_at) VALUES ($1, $2)",
                                       Json::array({"a", "2025-03-04T16:05:09.123Z"})};
  const TransactionStatement tag_it{"INSERT INTO tags (thing_id, tag) VALUES ($1, $2)", Json::array({1, "x"})};
  const TransactionStatement stamp{"UPDATE things SET updated_at = created_at"};
  // The third member, set to true on the stamp, makes a statement that changes no row fail the
  // whole transaction. Here it changes one row and passes. The closing SELECT changes none either,
  // but does not ask for a change.
  const auto done =
      transaction({add_thing, tag_it, {stamp.query, Json::array(), true}, {"SELECT count(*) FROM things"}});
  ASSERT_TRUE(done.ok()) << done.error();
  // lastInsertId is the connection's latest row id, so the UPDATE and the SELECT repeat the 1 left
  // by the insert into tags.
  EXPECT_EQ(done.value(), Json::parse(R"([{"rowsAffected":1,"lastInsertId":1},{"rowsAffected":1,"lastInsertId":1},
                                          {"rowsAffected":1,"lastInsertId":1},{"rowsAffected":0,"lastInsertId":1}])"));

  // Each failure in the middle takes back what came before it in the same call.
  struct Case {
    std::vector<TransactionStatement> statements;
    const char* error;
  };
  // Goes first in each failing case, so an incomplete rollback would leave a row named 'b' behind.
  const TransactionStatement add_other{"INSERT INTO things (name) VALUES ('b')"};
  // Failures come from constraints, from syntax, from the bridge's own statement rules and from
  // the change guard. In the last case the error counts statements from 1: add_other is 1 and the
  // UPDATE that matches nothing is 2.
  const Case cases[] = {
      {{add_other, add_thing}, "UNIQUE constraint failed: things.name"},
      {{add_other, {"INSERT INTO tags (thing_id, tag) VALUES (99, 'y')"}}, "FOREIGN KEY constraint failed"},
      {{add_other, {"SELEC 1"}}, "near \"SELEC\": syntax error"},
      {{add_other, {"UPDATE things SET note = 'n'; DELETE FROM tags"}}, "Only one statement per call is allowed."},
      {{add_other, {"SELECT ?", Json::array({1})}}, "Unsupported parameter ?: parameters are written $1, $2, ..."},
      // A version guard that no longer matches: the statement itself succeeds, changing nothing.
      {{add_other, {"UPDATE things SET note = 'late' WHERE updated_at = 'old'", Json::array(), true}, stamp},
       "The transaction was rolled back: statement 2 changed no row."},
  };
  for (const Case& c : cases) {
    const auto outcome = transaction(c.statements);
    ASSERT_FALSE(outcome.ok()) << c.error;
    EXPECT_EQ(outcome.error(), c.error);
  }
  // Only 'a' is left, with the updated_at that the successful transaction copied from created_at.
  EXPECT_EQ(rows("SELECT name, updated_at FROM things"),
            Json::parse(R"([{"name":"a","updated_at":"2025-03-04T16:05:09.123Z"}])"));
  // The one tag belongs to the committed transaction.
  EXPECT_EQ(rows("SELECT count(*) AS n FROM tags"), Json::parse(R"([{"n":1}])"));

  // Nothing was left open: single statements commit on their own again.
  ASSERT_TRUE(execute("INSERT INTO things (name) VALUES ('c')").ok());
  // An empty list is a success with an empty result, not an error.
  const auto empty = transaction({});
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty.value(), Json::array());
  // Two rows: 'a' from the transaction and 'c' from the single insert.
  EXPECT_EQ(rows("SELECT count(*) AS n FROM things"), Json::parse(R"([{"n":2}])"));
}

TEST_F(SqlBridge, OnlyLoadedDatabasesAnswerAndCloseUnloads) {
  // A query does not open a database on demand; the missing other.db file below confirms that
  // nothing was created.
  const auto other = select("SELECT 1", Json::array(), "sqlite:other.db");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "Database sqlite:other.db is not loaded.");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "other.db"));

  // Loading a database that is already open succeeds and answers with its URL.
  const auto loaded = wait_for([&](ipc::Reply reply) { bridge.load(kDb, std::move(reply)); });
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), kDb);

  const auto closed = wait_for([&](ipc::Reply reply) { bridge.close(kDb, std::move(reply)); });
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_TRUE(closed.value().is_null());
  // The same fixture database now gets the refusal an unknown one gets, so closing really unloads
  // it.
  const auto after = execute("SELECT 1");
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "Database sqlite:test.db is not loaded.");
}

TEST(SqlBridgeUrls, RefusesAnythingButAPlainFileNameInTheConfigDirectory) {
  testing::TempDir temp;
  // Left uncreated on purpose, so the checks below can tell whether a refused URL touched the
  // disk.
  const auto config_dir = temp.path() / "config";
  Bridge bridge(config_dir, {});
  // The explicit length 16 keeps the NUL and the ".txt" after it; built from a plain literal, the
  // string would end at "sqlite:x.db", an acceptable name. The last entry is one character over
  // the longest accepted name, 128.
  for (const std::string& url : std::vector<std::string>{
           "", "scrivane.db", "sqlite", "sqlite:", "sqlite:.", "sqlite:..", "sqlite:../x.db", "sqlite:sub/x.db",
           "sqlite:/tmp/x.db", "sqlite:..\\x.db", "file:x.db", std::string("sqlite:x.db\0.txt", 16),
           // The live database's side files, opened as databases of their own.
           "sqlite:scrivane.db-journal", "sqlite:scrivane.db-wal", "sqlite:scrivane.db-shm", "sqlite:SCRIVANE.DB-WAL",
           "sqlite:scrivane.db-mj0A1B2C3D",
           // Special names, URIs and names that only look plain.
           "sqlite::memory:", "sqlite:file:x.db", "sqlite:x.db?mode=memory", "sqlite: scrivane.db",
           "sqlite:scrivane.db ", "sqlite:x\n.db", "sqlite:x\r.db", "sqlite:.hidden.db", "sqlite:-x.db",
           "sqlite:caf\xc3\xa9.db", "sqlite:" + std::string(129, 'a')}) {
    const auto loaded = bridge.preload(url);
    ASSERT_FALSE(loaded.ok()) << url;
    EXPECT_EQ(loaded.error(), "Invalid database URL: " + url);
  }
  // The URL must be checked before the directory is made, or the first refusal would already have
  // created it.
  EXPECT_FALSE(std::filesystem::exists(config_dir));
  // This is where "sqlite:../x.db" would have landed, one level above config_dir.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "x.db"));

  // The near misses of the refused list: "scrivane-wal.db" merely contains "-wal" where
  // "scrivane.db-wal" ends in it, and 128 characters is exactly the limit.
  for (const std::string& url : std::vector<std::string>{"sqlite:other.db", "sqlite:a-b_c.1", "sqlite:scrivane-wal.db",
                                                         "sqlite:" + std::string(128, 'a')}) {
    const auto loaded = bridge.preload(url);
    EXPECT_TRUE(loaded.ok()) << url << ": " << (loaded.ok() ? "" : loaded.error());
  }

  // A regular file stands where a parent directory is needed, so creating "config" beneath it must
  // fail.
  testing::write_text(temp.path() / "blocker", "not a directory");
  Bridge blocked(temp.path() / "blocker" / "config", {});
  const auto loaded = blocked.preload("sqlite:scrivane.db");
  ASSERT_FALSE(loaded.ok());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // system's own reason after the colon is left open.
  EXPECT_EQ(
      loaded.error().rfind(
          "Could not create the configuration directory " + (temp.path() / "blocker" / "config").string() + ": ", 0),
      0u)
      << loaded.error();
}

TEST(SqlBridgeThreads, AnswersEveryCallFromConcurrentThreadsAndDrainsOnShutdown) {
  testing::TempDir temp;
  constexpr int kThreads = 4;
  constexpr int kInsertsPerThread = 50;
  // Declared outside the block so that they outlive the bridge, whose destructor still delivers
  // replies into them.
  std::mutex mutex;
  std::vector<Result<Json>> replies;
  {
    // A grace long enough for every queued insert, however slow the disk.
    Bridge bridge(temp.path(), {MigrationSet{kDb, test_schema()}},
                  BridgeLimits{.shutdown_grace = std::chrono::minutes(5)});
    ASSERT_TRUE(bridge.preload(kDb).ok());
    std::vector<std::thread> callers;
    // `caller` is captured by value because the loop changes it while the threads run.
    for (int caller = 0; caller < kThreads; ++caller)
      callers.emplace_back([&, caller] {
        // The callback may run after this loop and its thread have ended, so it touches only mutex
        // and replies. The name is built from caller and n before the call, such as "2-17", and is
        // unique across threads.
        for (int n = 0; n < kInsertsPerThread; ++n)
          bridge.execute(kDb, "INSERT INTO things (name) VALUES ($1)",
                         Json::array({std::to_string(caller) + "-" + std::to_string(n)}), [&](Result<Json> outcome) {
                           std::lock_guard lock(mutex);
                           replies.push_back(std::move(outcome));
                         });
      });
    // Every caller must have finished before the bridge is destroyed, since they use it by
    // reference.
    for (std::thread& caller : callers) caller.join();
    // Leaving the scope destroys the bridge with calls still queued: each must still be answered.
  }
  // Read without the lock, because the callers are joined and the bridge is gone. 4 threads with
  // 50 inserts each make 200 replies.
  ASSERT_EQ(replies.size(), static_cast<std::size_t>(kThreads * kInsertsPerThread));
  std::set<long long> ids;
  for (const auto& reply : replies) {
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value()["rowsAffected"], 1);
    // A set drops duplicates, so an id read after another insert had slipped in between would make
    // it smaller than the reply list.
    ids.insert(reply.value()["lastInsertId"].get<long long>());
  }
  EXPECT_EQ(ids.size(), replies.size()) << "each insert must report its own row id";

  // A new bridge without migrations reads the 200 rows from the file, which shows that the
  // answered inserts were stored and not merely acknowledged.
  Bridge reopened(temp.path(), {});
  ASSERT_TRUE(reopened.preload(kDb).ok());
  const auto count = wait_for([&](ipc::Reply reply) {
    reopened.select(kDb, "SELECT count(*) AS n FROM things", Json::array(), std::move(reply));
  });
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(count.value(), Json::parse(R"([{"n":200}])"));
}

TEST_F(SqlBridge, KeepsServingAfterAReplyThrows) {
  // Calls the bridge directly, because a reply that throws never fulfils a promise and wait_for
  // would block forever.
  bridge.select(kDb, "SELECT 1", Json::array(), [](Result<Json>) { throw std::runtime_error("reply failed"); });
  // Gets an answer only if the exception did not stop the bridge from handling further calls.
  const auto next = select("SELECT 2 AS two");
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next.value(), Json::parse(R"([{"two":2}])"));
}

TEST_F(SqlBridge, DispatcherOpsReachTheBridge) {
  ipc::Dispatcher dispatcher;
  bridge.register_ops(dispatcher);
  // Vector comparison depends on order, so this also expects the names sorted.
  EXPECT_EQ(dispatcher.ops(), (std::vector<std::string>{"sql:close", "sql:describe", "sql:execute", "sql:load",
                                                        "sql:select", "sql:transaction"}));

  // Requests and replies cross the dispatcher as text, so parsing the reply compares content and
  // not member order or spacing.
  const auto call = [&](const Json& request) {
    auto done = std::make_shared<std::promise<std::string>>();
    auto future = done->get_future();
    dispatcher.dispatch(request.dump(), [done](std::string reply) { done->set_value(std::move(reply)); });
    return Json::parse(future.get());
  };
  EXPECT_EQ(call({{"id", 1}, {"op", "sql:load"}, {"args", {{"db", kDb}}}}),
            Json::parse(R"({"id":1,"ok":true,"value":"sqlite:test.db"})"));
  EXPECT_EQ(call({{"id", 2},
                  {"op", "sql:execute"},
                  {"args",
                   {{"db", kDb},
                    {"query",
                     "INSERT INTO things (name) "
                     "VALUES ('n')"}}}}),
            Json::parse(R"({"id":2,"ok":true,"value":{"rowsAffected":1,"lastInsertId":1}})"));
  EXPECT_EQ(call({{"id", 3},
                  {"op", "sql:select"},
                  {"args", {{"db", kDb}, {"query", "SELECT name FROM things WHERE id = $1"}, {"values", {1}}}}}),
            Json::parse(R"({"id":3,"ok":true,"value":[{"name":"n"}]})"));
  // The page opens the firm's database only: no path, and no other file of
  // the configuration folder, which would be left behind as an empty database.
  EXPECT_EQ(
      call({{"id", 4}, {"op", "sql:load"}, {"args", {{"db", "sqlite:../escape.db"}}}}),
      Json::parse(
          R"({"id":4,"ok":false,"error":"Only the firm's database can be opened: sqlite:../escape.db is not it."})"));
  // A plain file name is still refused here: the load op accepts less than preload, which opens
  // names such as "sqlite:other.db".
  EXPECT_EQ(call({{"id", 4}, {"op", "sql:load"}, {"args", {{"db", "sqlite:firm-database.json"}}}})["ok"], false);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "firm-database.json"));
  EXPECT_EQ(
      call({{"id", 5},
            {"op", "sql:transaction"},
            {"args",
             {{"db", kDb},
              {"statements",
               {{{"query", "INSERT INTO tags (thing_id, tag) VALUES ($1, 't')"}, {"values", {1}}},
                {{"query", "UPDATE things SET note = 'tagged'"}, {"values", nullptr}, {"expectChange", true}}}}}}}),
      Json::parse(R"({"id":5,"ok":true,"value":[{"rowsAffected":1,"lastInsertId":1},
                                                     {"rowsAffected":1,"lastInsertId":1}]})"));
  // Every malformed statement list is refused before anything runs.
  const std::string malformed =
      "invalid args `statements` for command `sql:transaction`: each statement must be an object with a text "
      "`query`, an optional array `values` and an optional boolean `expectChange`";
  // In turn: a bare string instead of an object, a numeric query, no query at all, a text `values`
  // behind a valid first statement, and a number for expectChange. The fourth shows that the whole
  // list is checked before its first statement runs.
  for (const Json& statements :
       {Json::array({"UPDATE things SET note = 'x'"}), Json::array({{{"query", 1}}}),
        Json::array({{{"values", Json::array()}}}),
        Json::array({{{"query", "UPDATE things SET note = 'x'"}}, {{"query", "SELECT 1"}, {"values", "1"}}}),
        Json::array({{{"query", "UPDATE things SET note = 'x'"}, {"expectChange", 1}}})}) {
    EXPECT_EQ(call({{"id", 6}, {"op", "sql:transaction"}, {"args", {{"db", kDb}, {"statements", statements}}}}),
              (Json{{"id", 6}, {"ok", false}, {"error", malformed}}))
        << statements.dump();
  }
  // Still "tagged", so none of the refused lists wrote its 'x'.
  EXPECT_EQ(call({{"id", 7}, {"op", "sql:select"}, {"args", {{"db", kDb}, {"query", "SELECT note FROM things"}}}}),
            Json::parse(R"({"id":7,"ok":true,"value":[{"note":"tagged"}]})"));
  EXPECT_EQ(call({{"id", 5}, {"op", "sql:close"}, {"args", {{"db", kDb}}}}),
            Json::parse(R"({"id":5,"ok":true,"value":null})"));
}

}  // namespace
}  // namespace scrivane::sql
