#include "sql/statement_guard.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "sql/bounded_functions.h"
#include "sql/connection.h"
#include "sql/page_rules.h"

namespace scrivane::sql {
namespace {

// How many virtual machine steps run between two looks at the clock: often
// enough that even slow steps (a sort's, a large value's) stop within a
// millisecond or so, rare enough to cost nothing.
constexpr int kStepsBetweenTimeChecks = 100;

// Sizes that bound what one call can make SQLite do before the clock is
// next read: values and statements as the page's rules have them; the
// application's expressions are shallow and its searches match words, not
// pages. Compiling is not interrupted by the clock, so the SQL text, its
// nesting and the memory it may take are what keep a compilation short.
constexpr int kLargestValue = static_cast<int>(page_rules::kLargestValueBytes);
constexpr int kLongestStatement = static_cast<int>(page_rules::kLongestStatementBytes);
constexpr int kDeepestExpression = 200;
constexpr int kLongestLikePattern = 100;
// For every SQLite connection of the process: the bridge's are the only
// ones. Ordinary work needs a few megabytes (the page cache, a sort).
constexpr sqlite3_int64 kHeapLimit = 128LL * 1024 * 1024;

// SQLite's words for a value, a statement or an allocation over the limits.
constexpr std::string_view kTooBig = "string or blob too big";
constexpr std::string_view kStatementTooBig = "statement too long";
constexpr std::string_view kOutOfMemory = "out of memory";

bool same_name(const char* text, std::string_view name) {
  return text != nullptr && sqlite3_stricmp(text, std::string(name).c_str()) == 0;
}

std::string_view text_of(const char* text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}

std::string lower_case(const char* text) {
  std::string lowered(text_of(text));
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return lowered;
}

bool function_allowed(const char* name) {
  // fts3_tokenizer reads and installs native function pointers; load_extension
  // runs native code from any file; json_patch merges two objects key by key
  // in time that grows with the product of their sizes, and no step of the
  // virtual machine comes between.
  return !same_name(name, "fts3_tokenizer") && !same_name(name, "load_extension") && !same_name(name, "json_patch");
}

// SQLite names a savepoint's operations BEGIN, RELEASE and ROLLBACK; the
// statements the page wrote read SAVEPOINT, RELEASE and ROLLBACK TO.
std::string savepoint_word(const char* operation) {
  if (same_name(operation, "BEGIN")) return "SAVEPOINT";
  if (same_name(operation, "ROLLBACK")) return "ROLLBACK TO";
  return std::string(text_of(operation));
}

// The words of the schema change an action code stands for, or nothing for
// an action that changes no schema. ANALYZE makes its statistics table on
// first use, and is named for what the page wrote.
std::optional<std::string> schema_change(int action, const char* first) {
  switch (action) {
    case SQLITE_CREATE_TABLE:
      return first != nullptr && std::string_view(first).starts_with("sqlite_stat") ? "ANALYZE" : "CREATE TABLE";
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX: return "CREATE INDEX";
    case SQLITE_CREATE_TEMP_TABLE: return "CREATE TEMP TABLE";
    case SQLITE_CREATE_TEMP_TRIGGER: return "CREATE TEMP TRIGGER";
    case SQLITE_CREATE_TEMP_VIEW: return "CREATE TEMP VIEW";
    case SQLITE_CREATE_TRIGGER: return "CREATE TRIGGER";
    case SQLITE_CREATE_VIEW: return "CREATE VIEW";
    case SQLITE_CREATE_VTABLE: return "CREATE VIRTUAL TABLE";
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX: return "DROP INDEX";
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VTABLE: return "DROP TABLE";
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER: return "DROP TRIGGER";
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW: return "DROP VIEW";
    case SQLITE_ALTER_TABLE: return "ALTER TABLE";
    case SQLITE_ANALYZE: return "ANALYZE";
    case SQLITE_REINDEX: return "REINDEX";
    default: return std::nullopt;
  }
}

// The refused part of a row access ("the table _scrivane_migrations",
// "changing the audit log"), or empty. `own_target` is the table the
// statement itself writes; a write to another table comes from the engine
// (a foreign key's ON DELETE action).
std::string row_access_refusal(int action, const char* table, const char* column, const char* trigger_or_view,
                               const std::string& own_target) {
  const std::string_view name = text_of(table);
  if (page_rules::is_core_table(name)) return "the table " + std::string(name);
  // The schema's triggers write the index as the page's own writes fire them.
  if (page_rules::is_kept_by_schema(name))
    return trigger_or_view == nullptr ? page_rules::kept_by_schema_refusal(name) : "";
  if (!page_rules::is_append_only(name)) return "";
  if (action == SQLITE_DELETE) return page_rules::append_only_refusal("deleting from", name);
  if (action != SQLITE_UPDATE) return "";
  const bool by_engine = trigger_or_view == nullptr && !same_name(own_target.c_str(), name) &&
                         page_rules::engine_clears_reference(name, text_of(column));
  return by_engine ? "" : page_rules::append_only_refusal("changing", name);
}

}  // namespace

// The refused part of a statement ("PRAGMA journal_mode", "ATTACH",
// "CREATE TABLE", "the function fts3_tokenizer"), or empty when SQLite may go
// on. Only the page's calls are judged: the core's own statements (its
// migrations, the write probe, the BEGIN and COMMIT around a transaction
// call) run outside them.
std::string StatementGuard::refusal_of(int action, const char* first, const char* second, const char* /*database*/,
                                       const char* trigger_or_view) {
  if (!in_page_call_) return "";
  if (auto change = schema_change(action, first)) return *change;
  switch (action) {
    // Transactions belong to sql:transaction. A COMMIT or ROLLBACK among its
    // statements would end it early and leave the rest to commit one by one;
    // one sent alone would leave every later write of the page uncommitted.
    case SQLITE_TRANSACTION: return std::string(text_of(first)) + (transaction_held_ ? " inside a transaction" : "");
    case SQLITE_SAVEPOINT: return savepoint_word(first) + (transaction_held_ ? " inside a transaction" : "");
    // The application tier reads what it needs of the database through the
    // core (sql:describe), so no pragma is the page's to run.
    // The one exception is the engine's own: the full-text index reads the
    // file's change counter, inside the page's statements, to learn whether
    // what it holds in memory is still current. Reading it changes nothing.
    case SQLITE_PRAGMA:
      return second == nullptr && lower_case(first) == "data_version" ? "" : "PRAGMA " + lower_case(first);
    case SQLITE_FUNCTION: return function_allowed(second) ? "" : "the function " + lower_case(second);
    // A running statement attaches only when it is a VACUUM, which attaches
    // the file it writes (VACUUM INTO names any path).
    case SQLITE_ATTACH: return stepping_ ? "VACUUM" : "ATTACH";
    case SQLITE_DETACH: return "DETACH";
    case SQLITE_READ: return page_rules::is_core_table(text_of(first)) ? "the table " + std::string(first) : "";
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
      if (own_target_.empty()) own_target_ = std::string(text_of(first));
      return row_access_refusal(action, first, second, trigger_or_view, own_target_);
    }
    default: return "";
  }
}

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
  sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, kLargestValue);
  sqlite3_limit(connection, SQLITE_LIMIT_SQL_LENGTH, kLongestStatement);
  sqlite3_limit(connection, SQLITE_LIMIT_EXPR_DEPTH, kDeepestExpression);
  sqlite3_limit(connection, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kLongestLikePattern);
  sqlite3_hard_heap_limit64(kHeapLimit);
  SCRIVANE_TRY(install_bounded_functions(connection, *this));
  sqlite3_progress_handler(connection, kStepsBetweenTimeChecks, &StatementGuard::check_time, this);
  return {};
}

void StatementGuard::begin_call() {
  deadline_ = SteadyClock::now() + time_limit_;
  in_page_call_ = true;
  stepping_ = false;
  own_target_.clear();
  refused_.clear();
  stop_ = Stop::None;
}

void StatementGuard::begin_compiling() {
  stepping_ = false;
  own_target_.clear();
}

Result<void> StatementGuard::check_kind(sqlite3_stmt* statement) {
  const char* text = sqlite3_sql(statement);
  std::string refused = page_rules::first_keyword(text);
  if (page_rules::statement_kind_allowed(refused)) {
    const bool replaces_history = page_rules::is_append_only(own_target_) && page_rules::replaces_rows(text);
    if (!replaces_history) return {};
    refused = page_rules::append_only_refusal("replacing entries of", own_target_);
  }
  if (refused_.empty()) refused_ = refused;
  return fail(refused);
}

void StatementGuard::end_call() {
  deadline_ = SteadyClock::time_point::max();
  in_page_call_ = false;
  stepping_ = false;
  transaction_held_ = false;
}

std::string StatementGuard::explain(const std::string& message) const {
  // The second statement of a call is compiled only to be refused as such;
  // what the guard thought of it does not matter.
  if (message == kOneStatementOnly) return message;
  if (!refused_.empty()) return "This statement is not allowed: " + refused_ + ".";
  if (stop_ == Stop::TimeLimit) return kStatementTooLong;
  if (stop_ == Stop::Shutdown) return kBridgeShutDown;
  if (message == kTooBig) return kValueTooLarge;
  if (message == kStatementTooBig) return kStatementTooLarge;
  if (message == kOutOfMemory) return kStatementNeedsTooMuchMemory;
  return message;
}

int StatementGuard::authorize(void* self, int action, const char* first, const char* second, const char* database,
                              const char* trigger_or_view) {
  auto& guard = *static_cast<StatementGuard*>(self);
  std::string refused = guard.refusal_of(action, first, second, database, trigger_or_view);
  if (refused.empty()) return SQLITE_OK;
  if (guard.refused_.empty()) guard.refused_ = std::move(refused);
  return SQLITE_DENY;
}

bool StatementGuard::must_stop() {
  const SteadyClock::time_point now = SteadyClock::now();
  if (now.time_since_epoch().count() >= stop_at_.load(std::memory_order_relaxed)) {
    stop_ = Stop::Shutdown;
    return true;
  }
  if (now >= deadline_) {
    stop_ = Stop::TimeLimit;
    return true;
  }
  return false;
}

int StatementGuard::check_time(void* self) {
  return static_cast<StatementGuard*>(self)->must_stop() ? 1 : 0;
}

}  // namespace scrivane::sql
