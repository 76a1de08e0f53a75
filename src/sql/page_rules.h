// What the page may ask of the firm's database, whatever engine holds it.
//
// The page reads and writes the application's rows and nothing else:
// - one statement per call, which is a query or a row change (SELECT,
//   INSERT, REPLACE, UPDATE, DELETE, VALUES, WITH …); no pragmas (what the
//   application tier needs to know of the database, it asks the core);
// - no schema changes of any kind (tables, views, triggers, indexes, virtual
//   and temporary objects), no statistics or rebuilds, no attaching files;
// - no transaction control: sql:transaction is the only way to group writes;
// - the core's own tables (the migration ledger, the write probe) are out of
//   reach, read or write;
// - the audit log is append-only: entries are inserted and read, never
//   changed or deleted, except that the engine itself clears an entry's
//   reference to a case or document that is deleted; its ids come from its
//   counter, never from the page.
// The engine guards (sql/statement_guard.h for SQLite, sql/postgres_guard.h
// for a server) apply these answers;
// nothing here depends on an engine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace scrivane::sql::page_rules {

// How large a value (a text or a byte string, a row on SQLite) and a
// statement's text may be. The application's largest value is a firm logo
// (512 KB, about 700 KB as base64 text); its statements are a few kilobytes.
inline constexpr std::size_t kLargestValueBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kLongestStatementBytes = 1024 * 1024;

// The prefix of the core's own tables; the schema proper never uses it.
inline constexpr std::string_view kCoreTablePrefix = "_scrivane_";

// The first keyword of `statement`, upper-cased, after whitespace and SQL
// comments; empty when there is none.
std::string first_keyword(std::string_view statement);

// Whether a statement opening with `keyword` (as first_keyword gives it) is
// one the page may send. EXPLAIN opens only a statement that may itself be
// sent (the engine checks what it explains like any other).
bool statement_kind_allowed(std::string_view keyword);

// True when `statement` inserts with REPLACE (REPLACE INTO, INSERT OR
// REPLACE INTO), which deletes the rows it conflicts with: the engines do
// not report that deletion as one.
bool replaces_rows(std::string_view statement);

// True for the core's own tables, matched without regard to letter case.
bool is_core_table(std::string_view table);

// True for tables whose rows the page may insert and read but never change
// or delete.
bool is_append_only(std::string_view table);

// True for tables the schema's own triggers keep (the case searches' indexes):
// the page reads them and never writes them.
bool is_kept_by_schema(std::string_view table);

// What refuses a page's write to such a table: "writing to the table
// case_search, which the database keeps itself from the cases and the audit
// log".
std::string kept_by_schema_refusal(std::string_view table);

// What refuses `doing` ("deleting from", "changing") to an append-only
// table: "deleting from the table audit_log, whose entries are never changed
// or deleted". The server's own trigger words it the same way.
std::string append_only_refusal(std::string_view doing, std::string_view table);

// True when the engine itself may clear `column` of an append-only `table`
// (a reference whose row is deleted, e.g. ON DELETE SET NULL).
bool engine_clears_reference(std::string_view table, std::string_view column);

// True for a column whose values the table's own counter gives (the audit
// log's id): an insert never chooses one, since an id set at the counter's
// end would make every later entry fail.
bool is_counter_column(std::string_view table, std::string_view column);

// What refuses an insert that chooses such a column: "choosing the id of an
// entry of the table audit_log, which its counter gives". The file's own
// trigger words it the same way.
std::string counter_refusal(std::string_view table, std::string_view column);

}  // namespace scrivane::sql::page_rules
