// SQLite handles and the statement primitives of the SQL bridge.
//
// Nothing here is thread-safe on its own: a connection and its statements are
// used by one thread at a time (the bridge's worker, or the thread running the
// migration runner on a connection it owns).
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/result.h"

namespace scrivane::sql {

// The way back from a damaged or altered file, in the words every refusal of
// it uses; the start-up window offers the copies' folder when it sees them.
inline constexpr const char* kRestoreFileCopy =
    "restore the last copy made with \"Copy database to file…\" on the settings screen";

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
// The failure text names the file and carries SQLite's message. A relative
// `file` is made absolute first: this SQLite reads names starting with
// "file:" as URIs, and an absolute path never does.
Result<Connection> open_connection(const std::filesystem::path& file);

// Fails, naming `file`, when the database open on `connection` cannot be
// written: opened read-only, or a write cannot start (no journal can be made
// beside it, the disk refuses). The test write is rolled back, so the file
// is left as it was. A database merely locked by another program passes:
// its writes wait their turn as usual.
Result<void> check_writable(sqlite3* connection, const std::filesystem::path& file);

// Turns the schema's triggers and views on or off for `connection`. Off,
// no trigger fires and no view can be read: the core's own start-up runs so
// that nothing stored in the file can add to it or stand in for a table.
Result<void> fire_triggers_and_views(sqlite3* connection, bool enabled);

// Fails, naming `file`, when the database open on `connection` is damaged:
// not a SQLite file, cut short, or with pages SQLite cannot make sense of.
// Only reads, so a damaged file stays exactly as it was for whoever recovers
// it; the message names that way (the last copy the firm made). An empty file
// is a database not yet created. Failures other than damage (unreadable,
// locked) pass, for the checks that follow to report in their own words.
Result<void> check_not_damaged(sqlite3* connection, const std::filesystem::path& file);

inline constexpr const char* kOneStatementOnly = "Only one statement per call is allowed.";

// Runs every statement of `script` in order (sqlite3_exec); stops at the first
// failure and returns SQLite's message for it.
Result<void> run_script(sqlite3* connection, std::string_view script);

// Compiles the one statement of `query`. Text after it may only be whitespace,
// comments or semicolons; a second statement is refused with
// kOneStatementOnly. The statement borrows
// `connection`.
Result<Statement> prepare_single(sqlite3* connection, std::string_view query);

// Binds `values` (a JSON array, or null for none) to the statement's $1, $2, ...
// parameters by name, so a number used twice gets the same value. Integral
// numbers bind as INTEGER, other numbers as REAL, strings as TEXT, booleans as
// 1/0, null as NULL, objects and arrays as their JSON text; a parameter with
// no value binds NULL and surplus values are ignored. Parameters of any other
// form ("?", ":name") are refused.
Result<void> bind_values(sqlite3_stmt* statement, const nlohmann::json& values);

// No limit on the size of a result's JSON text.
inline constexpr std::size_t kUnlimitedResult = static_cast<std::size_t>(-1);

// Steps the statement to its end and returns its rows as an array of objects
// keyed by column name (or alias): INTEGER -> integer, REAL -> floating
// number, TEXT -> string, NULL -> null, BLOB -> base64 text.
Result<nlohmann::json> collect_rows(sqlite3_stmt* statement);

// The same rows written straight to JSON text, keys in column order. This is
// what the bridge sends: building a JSON tree per row first costs more than
// the query itself. Invalid UTF-8 in TEXT values becomes U+FFFD. A result
// whose text grows past `max_bytes` fails instead of growing further.
Result<std::string> collect_rows_text(sqlite3_stmt* statement, std::size_t max_bytes = kUnlimitedResult);

// Steps the statement to its end, discarding any rows.
Result<void> step_to_end(sqlite3_stmt* statement);

inline constexpr const char* kCopyBusy =
    "The database is in use by another program, so no consistent copy could be made. Try again in a moment.";

// Copies the main database of `source` into the existing file `target` (an
// empty file is an empty database) through SQLite's backup, in one read
// transaction, so the copy is the committed state at one moment, whatever
// the journal mode. `target` is never reached through a symbolic link. The
// copy is left with a rollback journal, so it is one self-contained file,
// and must pass SQLite's quick check. Fails with kCopyBusy when another
// program keeps the database locked past the busy timeout.
Result<void> back_up(sqlite3* source, const std::filesystem::path& target);

}  // namespace scrivane::sql
