// What the page may ask of a bridge connection, and for how long.
//
// The page is untrusted input to the core, yet it sends SQL text. The guard
// holds that SQL to the page's rules (sql/page_rules.h): rows of the
// application's tables, never the schema, the core's own tables, the
// transaction or the audit log's history; and inside the database it was
// given: no ATTACH (so no VACUUM, which attaches its target), no extension
// loading, no fts3_tokenizer (which hands out and takes native function
// pointers). It also stops a statement that runs past its time or past the
// bridge's shutdown, compiling included, so one runaway query cannot hold
// the worker: values, statement text, nesting and memory are bounded, and
// the functions whose single call could run long check the clock.
//
// Only the page's calls (begin_call to end_call) are judged; the core's own
// statements on the same connection are not.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>

#include "common/result.h"

namespace scrivane::sql {

using SteadyClock = std::chrono::steady_clock;

inline constexpr const char* kStatementTooLong = "The statement took too long and was stopped.";
inline constexpr const char* kBridgeShutDown = "The SQL bridge has shut down.";
inline constexpr const char* kValueTooLarge = "The statement makes a value larger than allowed (2 MiB).";
inline constexpr const char* kStatementTooLarge = "The statement is longer than allowed (1 MiB).";
inline constexpr const char* kStatementNeedsTooMuchMemory =
    "The statement needed more memory than allowed and was stopped.";

class StatementGuard {
 public:
  // `stop_at` is the bridge's shutdown moment in SteadyClock ticks (the
  // largest value while no shutdown is under way); another thread sets it.
  StatementGuard(std::chrono::milliseconds time_limit, const std::atomic<SteadyClock::rep>& stop_at);
  StatementGuard(const StatementGuard&) = delete;
  StatementGuard& operator=(const StatementGuard&) = delete;

  // Puts the authorizer, the defensive settings, the attached-database limit
  // and the time check on `connection`. The guard must outlive every use of
  // the connection.
  Result<void> install(sqlite3* connection);

  // One page call: its time starts now and earlier refusals are forgotten.
  void begin_call();
  // The statement is compiled; from here on it runs.
  void begin_steps() { stepping_ = true; }
  // The next statement of the same call (a transaction's) is about to compile.
  void begin_compiling();
  // Fails (and remembers why, for explain) unless the compiled statement is
  // of a kind the page may send.
  Result<void> check_kind(sqlite3_stmt* statement);
  // While set, the page's statements may not begin, end or split the
  // transaction the bridge opened around them.
  void hold_transaction(bool held) { transaction_held_ = held; }
  void end_call();

  // The text for a failed call: what this guard refused or stopped, else
  // SQLite's own `message`.
  std::string explain(const std::string& message) const;

  // True, remembering why, once the call is past its time or the bridge's
  // shutdown; the engine's own check, and that of long single calls.
  bool must_stop();

 private:
  enum class Stop { None, TimeLimit, Shutdown };

  std::string refusal_of(int action, const char* first, const char* second, const char* database,
                         const char* trigger_or_view);
  static int authorize(void* self, int action, const char* first, const char* second, const char* database,
                       const char* trigger_or_view);
  static int check_time(void* self);

  std::chrono::milliseconds time_limit_;
  const std::atomic<SteadyClock::rep>& stop_at_;
  SteadyClock::time_point deadline_ = SteadyClock::time_point::max();
  bool in_page_call_ = false;
  bool stepping_ = false;
  bool transaction_held_ = false;
  // The table the statement being compiled writes, as its first write names it.
  std::string own_target_;
  std::string refused_;
  Stop stop_ = Stop::None;
};

}  // namespace scrivane::sql
