#include "sql/statement_guard.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace scrivane::sql {
namespace {

// How many virtual machine steps run between two looks at the clock: often
// enough to stop within a millisecond or so, rare enough to cost nothing.
constexpr int kStepsBetweenTimeChecks = 1000;

bool same_name(const char* text, std::string_view name) {
  return text != nullptr && sqlite3_stricmp(text, std::string(name).c_str()) == 0;
}

std::string lower_case(const char* text) {
  std::string lowered = text != nullptr ? text : "";
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return lowered;
}

bool is_boolean_word(const char* value) {
  constexpr std::array<std::string_view, 8> kWords = {"on", "off", "true", "false", "yes", "no", "1", "0"};
  return std::any_of(kWords.begin(), kWords.end(), [value](std::string_view word) { return same_name(value, word); });
}

// The pragmas the application tier uses: three it reads for the diagnostics
// and the export, and foreign_keys, which the migrations set and which stays
// readable and settable on the bridge's own connection (it changes only how
// this connection enforces references, never the file).
bool pragma_allowed(const char* name, const char* value, const char* database) {
  if (database != nullptr && !same_name(database, "main")) return false;
  for (const char* read_only : {"page_count", "page_size", "database_list"})
    if (same_name(name, read_only)) return value == nullptr;
  if (same_name(name, "foreign_keys")) return value == nullptr || is_boolean_word(value);
  return false;
}

bool function_allowed(const char* name) {
  // fts3_tokenizer reads and installs native function pointers; load_extension
  // runs native code from any file.
  return !same_name(name, "fts3_tokenizer") && !same_name(name, "load_extension");
}

// SQLite names a savepoint's operations BEGIN, RELEASE and ROLLBACK; the
// statements the page wrote read SAVEPOINT, RELEASE and ROLLBACK TO.
std::string savepoint_word(const char* operation) {
  if (same_name(operation, "BEGIN")) return "SAVEPOINT";
  if (same_name(operation, "ROLLBACK")) return "ROLLBACK TO";
  return operation != nullptr ? operation : "";
}

// The refused part of a statement ("PRAGMA journal_mode", "ATTACH",
// "VACUUM", "the function fts3_tokenizer"), or empty when SQLite may go on.
// `stepping` tells a call made while the statement runs (VACUUM attaches its
// target then) from one made while it compiles.
std::string refusal_of(int action, const char* first, const char* second, const char* database, bool stepping,
                       bool transaction_held) {
  switch (action) {
    // A COMMIT or ROLLBACK among a transaction's statements would end it early
    // and leave the rest to commit one by one; savepoints are refused alike,
    // since ROLLBACK TO and RELEASE can undo or close part of it.
    case SQLITE_TRANSACTION:
      return transaction_held ? std::string(first != nullptr ? first : "") + " inside a transaction" : "";
    case SQLITE_SAVEPOINT: return transaction_held ? savepoint_word(first) + " inside a transaction" : "";
    case SQLITE_PRAGMA: return pragma_allowed(first, second, database) ? "" : "PRAGMA " + lower_case(first);
    case SQLITE_FUNCTION: return function_allowed(second) ? "" : "the function " + lower_case(second);
    // A running statement attaches only when it is a VACUUM, which attaches
    // the file it writes (VACUUM INTO names any path).
    case SQLITE_ATTACH: return stepping ? "VACUUM" : "ATTACH";
    case SQLITE_DETACH: return "DETACH";
    default: return "";
  }
}

}  // namespace

StatementGuard::StatementGuard(std::chrono::milliseconds time_limit, const std::atomic<SteadyClock::rep>& stop_at)
    : time_limit_(time_limit), stop_at_(stop_at) {}

Result<void> StatementGuard::install(sqlite3* connection) {
  // Each setting is read back: an SQLite that ignored one would leave the
  // connection open to what the guard is for.
  const auto set = [connection](int option, int wanted) {
    int now = -1;
    return sqlite3_db_config(connection, option, wanted, &now) == SQLITE_OK && now == wanted;
  };
  const bool secured = set(SQLITE_DBCONFIG_DEFENSIVE, 1) && set(SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0) &&
                       set(SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0) &&
                       sqlite3_set_authorizer(connection, &StatementGuard::authorize, this) == SQLITE_OK;
  if (!secured) return fail("Could not secure the database connection: " + std::string(sqlite3_errmsg(connection)));
  sqlite3_limit(connection, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_progress_handler(connection, kStepsBetweenTimeChecks, &StatementGuard::check_time, this);
  return {};
}

void StatementGuard::begin_call() {
  deadline_ = SteadyClock::now() + time_limit_;
  stepping_ = false;
  refused_.clear();
  stop_ = Stop::None;
}

void StatementGuard::end_call() {
  deadline_ = SteadyClock::time_point::max();
  stepping_ = false;
  transaction_held_ = false;
}

std::string StatementGuard::explain(const std::string& message) const {
  if (!refused_.empty()) return "This statement is not allowed: " + refused_ + ".";
  if (stop_ == Stop::TimeLimit) return kStatementTooLong;
  if (stop_ == Stop::Shutdown) return kBridgeShutDown;
  return message;
}

int StatementGuard::authorize(void* self, int action, const char* first, const char* second, const char* database,
                              const char*) {
  auto& guard = *static_cast<StatementGuard*>(self);
  std::string refused = refusal_of(action, first, second, database, guard.stepping_, guard.transaction_held_);
  if (refused.empty()) return SQLITE_OK;
  if (guard.refused_.empty()) guard.refused_ = std::move(refused);
  return SQLITE_DENY;
}

int StatementGuard::check_time(void* self) {
  auto& guard = *static_cast<StatementGuard*>(self);
  const SteadyClock::time_point now = SteadyClock::now();
  if (now.time_since_epoch().count() >= guard.stop_at_.load(std::memory_order_relaxed)) {
    guard.stop_ = Stop::Shutdown;
    return 1;
  }
  if (now >= guard.deadline_) {
    guard.stop_ = Stop::TimeLimit;
    return 1;
  }
  return 0;
}

}  // namespace scrivane::sql
