// SQLite handles and the statement primitives of the SQL bridge.
//
// Nothing here is thread-safe on its own: a connection and its statements are
// used by one thread at a time (the bridge's worker, or the thread running the
// migration runner on a connection it owns).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/result.h"

namespace scrivane::sql {

struct ConnectionCloser {
  void operator()(sqlite3* connection) const;
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const;
};

// Owning handles; destroying one closes the connection or finalizes the
// statement. A connection must outlive every statement prepared on it.
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// How long a statement waits for another process's lock before failing.
inline constexpr int kBusyTimeoutMilliseconds = 5000;

// Opens (creating if missing) the database file at `file`, with foreign keys
// enforced and the busy timeout set. The caller owns the returned connection.
// The failure text names the file and carries SQLite's message.
Result<Connection> open_connection(const std::filesystem::path& file);

// Runs every statement of `script` in order (sqlite3_exec); stops at the first
// failure and returns SQLite's message for it.
Result<void> run_script(sqlite3* connection, std::string_view script);

// Compiles the one statement of `query`. Text after it may only be whitespace,
// comments or semicolons; a second statement is refused with
// "Only one statement per call is allowed." The statement borrows
// `connection`.
Result<Statement> prepare_single(sqlite3* connection, std::string_view query);

// Binds `values` (a JSON array, or null for none) to the statement's $1, $2, ...
// parameters by name, so a number used twice gets the same value. Integral
// numbers bind as INTEGER, other numbers as REAL, strings as TEXT, booleans as
// 1/0, null as NULL, objects and arrays as their JSON text; a parameter with
// no value binds NULL and surplus values are ignored. Parameters of any other
// form ("?", ":name") are refused.
Result<void> bind_values(sqlite3_stmt* statement, const nlohmann::json& values);

// Steps the statement to its end and returns its rows as an array of objects
// keyed by column name (or alias): INTEGER -> integer, REAL -> floating
// number, TEXT -> string, NULL -> null, BLOB -> base64 text.
Result<nlohmann::json> collect_rows(sqlite3_stmt* statement);

// The same rows written straight to JSON text, keys in column order. This is
// what the bridge sends: building a JSON tree per row first costs more than
// the query itself. Invalid UTF-8 in TEXT values becomes U+FFFD.
Result<std::string> collect_rows_text(sqlite3_stmt* statement);

// Steps the statement to its end, discarding any rows.
Result<void> step_to_end(sqlite3_stmt* statement);

}  // namespace scrivane::sql
