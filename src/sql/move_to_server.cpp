/*
 * Copies the rows of a SQLite database into a PostgreSQL one and commits only once the server's
 * rows have proved equal to the file's. Control runs from move_to_server to copy_tables, which
 * refuses a server that already holds rows, then inserts table by table in batches, moves the id
 * counters and reads everything back. Both sides reduce a table to a row count and one SHA-256
 * over the sorted digests of its rows, and those pairs are what is compared. The list of tables
 * from firm_tables drives the emptiness check, the inserts and the read-back, so its order and its
 * column lists must serve for all three.
 */
#include "sql/move_to_server.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "sql/connection.h"
#include "sql/postgres_session.h"
#include "sql/server_roles.h"

namespace scrivane::sql {
namespace {

using Json = nlohmann::json;
using RowDigest = std::array<unsigned char, crypto_hash_sha256_BYTES>;

// Rows go to the server this many to a statement: few round trips, and well
// inside the protocol's 65,535 parameters for the widest table.
constexpr std::size_t kRowsPerInsert = 200;
// Also the end-of-cursor test in server_side: a fetch that brings fewer rows than this is the last
// one.
constexpr std::size_t kRowsPerFetch = 1000;

std::string hex(const unsigned char* bytes, std::size_t size) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  for (std::size_t at = 0; at < size; ++at) {
    // High half first, so the byte 0x3f becomes "3f".
    out += kDigits[bytes[at] >> 4];
    out += kDigits[bytes[at] & 0xf];
  }
  return out;
}

// A row's digest: its values keyed by column, written as one JSON text (keys
// sorted), so the file's row and the server's row of the same values agree.
RowDigest digest_of(const Json& row) {
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw. Number
  // types count: an integer 1 is written as 1 and a real 1.0 as 1.0, so a value that changed type
  // on the way gives another digest.
  const std::string text = row.dump(-1, ' ', false, Json::error_handler_t::replace);
  RowDigest digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return digest;
}

// The table's digest: the rows' digests in sorted order, hashed together,
// so neither engine's row order matters.
std::string digest_of_table(std::vector<RowDigest> rows) {
  // Duplicate rows stay in the list, so a row present twice on one side and once on the other
  // changes the result. A table without rows hashes no input at all, which gives the same digest
  // on both sides.
  std::sort(rows.begin(), rows.end());
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  for (const RowDigest& row : rows) crypto_hash_sha256_update(&state, row.data(), row.size());
  RowDigest digest{};
  crypto_hash_sha256_final(&state, digest.data());
  return hex(digest.data(), digest.size());
}

// Makes a name usable as an identifier in both engines by doubling the quotes inside it: a"b
// becomes "a""b". Quoting also keeps PostgreSQL from folding capitals to lower case.
std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A table's name and its columns in declared order. Rows read from the file are arrays in this
// same order, so position i of a row belongs to columns[i] and to the i-th name in column_list.
struct TableShape {
  std::string name;
  std::vector<std::string> columns;
  std::string column_list;  // quoted, comma-separated
};

// The firm's tables in the order the migrations made them, which is an order
// in which every referenced table comes before the tables referring to it.
// The case search's full-text indexes (virtual tables, and the tables SQLite
// keeps for them) are not the firm's rows: the server's own triggers build
// its indexes from the rows as they arrive.
Result<std::vector<TableShape>> firm_tables(sqlite3* source) {
  // An underscore is a wildcard in LIKE, hence the escapes: without them a table named "sqlitex1"
  // would be left out too.
  auto listed = prepare_single(source,
                               "SELECT m.name FROM sqlite_master m JOIN pragma_table_list t ON t.schema = 'main' AND "
                               "t.name = m.name WHERE m.type = 'table' AND t.type = 'table' AND m.name NOT LIKE "
                               "'sqlite\\_%' ESCAPE '\\' AND m.name NOT LIKE '\\_scrivane\\_%' ESCAPE '\\' "
                               "ORDER BY m.rowid");
  if (!listed) return fail(listed.error());
  auto names = collect_rows(listed.value().get());
  if (!names) return fail(names.error());
  std::vector<TableShape> tables;
  for (const Json& row : names.value()) {
    TableShape table{row.at("name").get<std::string>(), {}, {}};
    // The table's name is bound as a value here, so it goes in unquoted, unlike in the statements
    // that use it as an identifier.
    auto info = prepare_single(source, "SELECT name FROM pragma_table_info($1) ORDER BY cid");
    if (!info) return fail(info.error());
    SCRIVANE_TRY(bind_values(info.value().get(), Json::array({table.name})));
    auto columns = collect_rows(info.value().get());
    if (!columns) return fail(columns.error());
    for (const Json& column : columns.value()) {
      table.columns.push_back(column.at("name").get<std::string>());
      if (!table.column_list.empty()) table.column_list += ", ";
      table.column_list += quoted_name(table.columns.back());
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// The value of a column of the row `statement` stands on, as the bridge would answer it.
Result<Json> column_value(sqlite3_stmt* statement, int column, const TableShape& table) {
  // SQLite keeps a type with each value rather than with the column, so the type is asked anew for
  // every row.
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return Json(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: return Json(sqlite3_column_double(statement, column));
    case SQLITE_NULL: return Json(nullptr);
    case SQLITE_TEXT: {
      // The text is fetched before its byte count, so the count is that of the UTF-8 form. Passing
      // the length keeps text after an embedded zero byte.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return Json(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    default:
      return fail("The column " + table.columns[static_cast<std::size_t>(column)] + " of " + table.name +
                  " holds bytes, which Scrivane does not store; the file was changed outside Scrivane.");
  }
}

// Steps through every row of `table` in the file, handing each to `take`.
Result<void> each_file_row(sqlite3* source, const TableShape& table, const std::function<Result<void>(Json)>& take) {
  // Rows come as arrays in column_list order, one at a time, so the table is never held whole
  // here. An error from `take` ends the scan and is returned as it is.
  auto statement = prepare_single(source, "SELECT " + table.column_list + " FROM " + quoted_name(table.name));
  if (!statement) return fail(statement.error());
  sqlite3_stmt* raw = statement.value().get();
  for (;;) {
    const int stepped = sqlite3_step(raw);
    if (stepped == SQLITE_DONE) return {};
    if (stepped != SQLITE_ROW) return fail(sqlite3_errmsg(source));
    Json row = Json::array();
    for (int column = 0; column < static_cast<int>(table.columns.size()); ++column) {
      auto value = column_value(raw, column, table);
      if (!value) return fail(value.error());
      row.push_back(std::move(value).value());
    }
    SCRIVANE_TRY(take(std::move(row)));
  }
}

// Gives a row from the file the shape the server's rows arrive in, an object keyed by column name;
// the two digests could not agree otherwise.
Json keyed(const TableShape& table, const Json& values) {
  Json row = Json::object();
  for (std::size_t at = 0; at < table.columns.size(); ++at) row[table.columns[at]] = values.at(at);
  return row;
}

Result<void> insert_batch(PostgresSession& target, const TableShape& table, const std::vector<Json>& rows) {
  // The closing call for a table passes an empty batch when its row count is zero or a multiple of
  // kRowsPerInsert, and VALUES with nothing after it is not valid SQL.
  if (rows.empty()) return {};
  std::string query = "INSERT INTO " + quoted_name(table.name) + " (" + table.column_list + ") VALUES ";
  Json values = Json::array();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    query += row == 0 ? "(" : ", (";
    for (std::size_t column = 0; column < table.columns.size(); ++column) {
      values.push_back(rows[row].at(column));
      // The value has just been added, so the size of the list is its parameter number: two rows
      // of three columns give ($1, $2, $3), ($4, $5, $6). With 200 rows to a statement, a table
      // may have up to 327 columns before the protocol's limit is passed.
      query += (column == 0 ? "$" : ", $") + std::to_string(values.size());
    }
    query += ')';
  }
  auto inserted = target.core_execute(query, values);
  if (!inserted) return fail("Copying " + table.name + " to the server failed: " + inserted.error());
  return {};
}

// The table's rows as the server now holds them (inside the open transaction), digested.
Result<MovedTable> server_side(PostgresSession& target, const TableShape& table) {
  // A cursor declared this way lives only inside a transaction. Reading through it means that just
  // one fetch of rows, plus a digest for each row so far, is in memory at a time.
  SCRIVANE_TRY(target.run_script("DECLARE moved_rows NO SCROLL CURSOR FOR SELECT " + table.column_list + " FROM " +
                                 quoted_name(table.name)));
  std::vector<RowDigest> digests;
  for (;;) {
    auto fetched =
        target.core_select_text("FETCH " + std::to_string(kRowsPerFetch) + " FROM moved_rows", Json::array());
    if (!fetched) return fail(fetched.error());
    const Json rows = Json::parse(fetched.value());
    for (const Json& row : rows) digests.push_back(digest_of(row));
    // 2,500 rows take fetches of 1,000, 1,000 and 500; exactly 2,000 rows take a third fetch that
    // comes back empty.
    if (rows.size() < kRowsPerFetch) break;
  }
  // The next table declares a cursor of the same name in the same transaction, which would fail
  // while this one is open.
  SCRIVANE_TRY(target.run_script("CLOSE moved_rows"));
  const std::size_t count = digests.size();
  return MovedTable{table.name, count, digest_of_table(std::move(digests))};
}

// True as soon as one table has a row; an empty result is recognised by its JSON text, "[]".
Result<bool> holds_rows(PostgresSession& target, const std::vector<TableShape>& tables) {
  for (const TableShape& table : tables) {
    auto found =
        target.core_select_text("SELECT 1 AS found FROM " + quoted_name(table.name) + " LIMIT 1", Json::array());
    if (!found) return fail(found.error());
    if (found.value() != "[]") return true;
  }
  return false;
}

// Moves the server's counters of generated ids past the ids copied in.
Result<void> advance_identities(PostgresSession& target) {
  // Rows copied with their ids do not advance the sequences behind identity columns, so without
  // this the first new row would be given an id already taken.
  auto identities = target.core_select_text(
      "SELECT table_name, column_name FROM information_schema.columns "
      "WHERE table_schema = current_schema() AND is_identity = 'YES'",
      Json::array());
  if (!identities) return fail(identities.error());
  for (const Json& column : Json::parse(identities.value())) {
    const std::string table = quoted_name(column.at("table_name").get<std::string>());
    const std::string name = quoted_name(column.at("column_name").get<std::string>());
    // With false as the last argument the next id is exactly the number set: a highest id of 41
    // gives 42, and an empty table starts at 1. pg_get_serial_sequence reads its first argument as
    // an identifier, so the table goes in quoted, but takes the column name literally, so that one
    // goes in bare.
    auto moved = target.core_execute(
        "SELECT setval(pg_get_serial_sequence($1, $2), COALESCE(MAX(" + name + "), 0) + 1, false) FROM " + table,
        Json::array({table, column.at("column_name")}));
    if (!moved) return fail(moved.error());
  }
  return {};
}

// Expects a transaction open on both sides and ends neither; on any failure the caller must roll
// the server back, since batches may already have been inserted.
Result<std::vector<MovedTable>> copy_tables(sqlite3* source, PostgresSession& target,
                                            const std::vector<TableShape>& tables) {
  auto occupied = holds_rows(target, tables);
  if (!occupied) return fail(occupied.error());
  if (occupied.value()) return fail(kServerHoldsFirm);
  std::vector<MovedTable> moved;
  for (const TableShape& table : tables) {
    std::vector<Json> batch;
    std::vector<RowDigest> digests;
    SCRIVANE_TRY(each_file_row(source, table, [&](Json row) -> Result<void> {
      // The digest is taken before the row is moved into the batch, and from the file's own
      // values, so it does not depend on what the insert does with them.
      digests.push_back(digest_of(keyed(table, row)));
      batch.push_back(std::move(row));
      if (batch.size() < kRowsPerInsert) return {};
      SCRIVANE_TRY(insert_batch(target, table, batch));
      batch.clear();
      return {};
    }));
    // Sends what is left over: of 450 rows, two batches of 200 went out during the scan and 50 go
    // here.
    SCRIVANE_TRY(insert_batch(target, table, batch));
    const std::size_t count = digests.size();
    moved.push_back({table.name, count, digest_of_table(std::move(digests))});
  }
  SCRIVANE_TRY(advance_identities(target));
  // Read back only after every table is in, so a change that a later insert caused in an earlier
  // table, through a trigger for example, is noticed as well.
  for (const MovedTable& from_file : moved) {
    // The search always finds its table, because `moved` was filled from `tables`.
    const auto on_server = server_side(target, *std::find_if(tables.begin(), tables.end(), [&](const TableShape& t) {
                                         return t.name == from_file.name;
                                       }));
    if (!on_server) return fail(on_server.error());
    if (on_server.value().rows != from_file.rows || on_server.value().digest != from_file.digest)
      return fail("The copy of " + from_file.name + " on the server does not match this computer's (" +
                  std::to_string(on_server.value().rows) + " rows there, " + std::to_string(from_file.rows) +
                  " here), so nothing was moved.");
  }
  return moved;
}

}  // namespace

// Counts over the same list of tables the move uses, so the totals describe what would be copied.
Result<FileTally> tally_firm_file(sqlite3* source) {
  auto tables = firm_tables(source);
  if (!tables) return fail(tables.error());
  FileTally tally;
  for (const TableShape& table : tables.value()) {
    auto counted = prepare_single(source, "SELECT count(*) AS n FROM " + quoted_name(table.name));
    if (!counted) return fail(counted.error());
    auto rows = collect_rows(counted.value().get());
    if (!rows) return fail(rows.error());
    tally.tables += 1;
    tally.rows += rows.value().at(0).at("n").get<std::size_t>();
  }
  return tally;
}

Result<void> check_firm_role(PostgresSession& session) {
  auto role = session.core_select_text(
      "SELECT rolsuper OR rolbypassrls AS mighty FROM pg_roles WHERE rolname = current_user", Json::array());
  if (!role) return fail(role.error());
  // Only this exact answer passes; a role that is a superuser or bypasses row-level security, or
  // an answer with no row, is refused.
  if (role.value() != R"([{"mighty":0}])")
    return fail("it signs in as a superuser. Give Scrivane a role of its own that owns only the firm's database.");
  return {};
}

Result<std::vector<MovedTable>> move_to_server(sqlite3* source, PostgresSession& target, const std::string& desk_role,
                                               const std::vector<Migration>& server_migrations) {
  // The file's tables are listed first, so a file that cannot be read fails before the server is
  // touched.
  auto tables = firm_tables(source);
  if (!tables) return fail(tables.error());
  auto prepared = prepare_server(target, desk_role, server_migrations);
  if (!prepared) return fail(prepared.error());
  // The file is read in one transaction too, so the copy is of one moment.
  SCRIVANE_TRY(run_script(source, "BEGIN"));
  // EXCLUSIVE mode conflicts with itself and with writes but lets plain reads through. A second
  // move waits here until the first ends, and its check for existing rows then sees what the first
  // committed; the lock must therefore come before copy_tables.
  SCRIVANE_TRY(target.run_script("BEGIN; LOCK TABLE audit_log IN EXCLUSIVE MODE"));
  auto moved = copy_tables(source, target, tables.value());
  (void)run_script(source, "COMMIT");
  if (!moved) {
    (void)target.run_script("ROLLBACK");
    return fail(moved.error());
  }
  // The list of moved tables is returned only if this commit succeeds; until then other sessions
  // see none of the copied rows.
  SCRIVANE_TRY(target.run_script("COMMIT"));
  return moved;
}

}  // namespace scrivane::sql
