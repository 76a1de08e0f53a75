// Bridge overhead: the same statements through the IPC dispatcher and SQL
// bridge (request text in, reply text out, worker thread hop included) and
// on the raw SQLite C API, in one run. Prints the ratio bridge / raw.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "shell/ipc/dispatcher.h"
#include "sql/bridge.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Fills a scratch SQLite database with sample rows, then times each statement in a small table of
// cases twice over that same file: directly on a connection of its own, and as a JSON request
// dispatched to the registered SQL ops. The database must be filled before the bridge preloads it,
// and the ops registered before the first dispatch. Each timing function returns mean nanoseconds
// per call, so the two figures can be divided even though the cases run different iteration
// counts.
struct Row {
  long long id;
  std::string name;
  std::string county;
  double amount;
};

constexpr const char* kHundredRows = "SELECT id, name, county, amount FROM sample WHERE id <= $1 ORDER BY id";

void prepare_database(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // The recursive query counts from 1 to 1000, so ids are contiguous and a limit of 100 selects
  // exactly 100 rows; row 100 gets the amount 150.0. Deleting first gives the same rows when an
  // earlier run left its file behind.
  sqlite3_exec(db,
               "CREATE TABLE IF NOT EXISTS sample(id INTEGER PRIMARY KEY, name TEXT, county TEXT, amount REAL);"
               "DELETE FROM sample;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
               " INSERT INTO sample SELECT i, 'Petitioner ' || i, 'Maricopa', i * 1.5 FROM n;",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Per-iteration time of the raw C API: prepare, bind, step, copy out each row.
double raw_ns(sqlite3* db, const char* sql, int limit, int iterations) {
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) {
    sqlite3_stmt* statement = nullptr;
    // Preparing inside the loop charges every iteration for parsing and planning the SQL.
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (limit > 0) sqlite3_bind_int(statement, 1, limit);
    std::vector<Row> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      // SELECT 1 yields a single column, so its row is stepped over but not copied.
      if (sqlite3_column_count(statement) < 4) continue;
      // SQLite's text pointers last only until the next step or finalize, so the strings must be
      // copied here.
      rows.push_back(
          {sqlite3_column_int64(statement, 0), reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
           reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)), sqlite3_column_double(statement, 3)});
    }
    sqlite3_finalize(statement);
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / iterations;
}

// Per-iteration time through the dispatcher: one envelope, one reply, awaited.
double bridge_ns(const scrivane::ipc::Dispatcher& dispatcher, const std::string& request, int iterations) {
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) {
    std::promise<std::string> reply;
    auto answered = reply.get_future();
    dispatcher.dispatch(request, [&reply](std::string text) { reply.set_value(std::move(text)); });
    // Blocking on the future keeps one request in flight and puts the whole round trip inside the
    // timed span.
    if (answered.get().find("\"ok\":true") == std::string::npos) std::fprintf(stderr, "bridge call failed\n");
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / iterations;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / "scrivane-bench-bridge";
  fs::create_directories(dir);
  prepare_database(dir / "bench.db");

  scrivane::sql::Bridge bridge(dir, {});
  if (!bridge.preload("sqlite:bench.db")) return 1;
  scrivane::ipc::Dispatcher dispatcher;
  bridge.register_ops(dispatcher);
  sqlite3* raw = nullptr;
  sqlite3_open((dir / "bench.db").c_str(), &raw);

  struct Case {
    const char* name;
    const char* sql;
    // Bound as $1 when positive; 0 marks a statement without parameters, which sends an empty
    // values array.
    int limit;
    int iterations;
  };
  const Case cases[] = {{"SELECT 1", "SELECT 1 AS ok", 0, 20000}, {"100-row select", kHundredRows, 100, 3000}};
  std::printf("%-16s %14s %14s %8s\n", "statement", "raw ns/call", "bridge ns/call", "ratio");
  for (const Case& c : cases) {
    scrivane::ipc::Json values = c.limit > 0 ? scrivane::ipc::Json::array({c.limit}) : scrivane::ipc::Json::array();
    const std::string request =
        scrivane::ipc::Json{{"id", 1},
                            {"op", "sql:select"},
                            {"args", {{"db", "sqlite:bench.db"}, {"query", c.sql}, {"values", values}}}}
            .dump();
    // A tenth of the iterations, 2000 or 300 here, with the results discarded.
    raw_ns(raw, c.sql, c.limit, c.iterations / 10);  // warm both paths
    bridge_ns(dispatcher, request, c.iterations / 10);
    const double reference = raw_ns(raw, c.sql, c.limit, c.iterations);
    const double measured = bridge_ns(dispatcher, request, c.iterations);
    std::printf("%-16s %14.0f %14.0f %7.2fx\n", c.name, reference, measured, measured / reference);
  }
  sqlite3_close(raw);
  fs::remove_all(dir);
  return 0;
}
