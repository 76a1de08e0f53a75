// Moving a desk's firm database from its file to an empty server database.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"
#include "sql/migrations.h"

namespace scrivane::sql {

class PostgresSession;

// One table as moved: its rows and a digest of them, the same on both sides.
struct MovedTable {
  std::string name;
  std::size_t rows = 0;
  std::string digest;  // hex SHA-256, independent of row order
};

// How much a move would copy: the firm's tables of the file and their rows.
struct FileTally {
  std::size_t tables = 0;
  std::size_t rows = 0;
};
Result<FileTally> tally_firm_file(sqlite3* source);

// Fails unless the session's role may be trusted with the page's rules: not
// a superuser, not exempt from row security.
Result<void> check_firm_role(PostgresSession& session);

// Copies every table of `source` (the firm's file, migrated to the newest
// version) into the server's database of `target`, a session of the owner
// role (sql/server_roles.h), which must hold no firm yet: the server is
// prepared for this version with `desk_role` as the desks' role (the schema
// at the newest version, the role's rights given), then every row goes in
// one transaction, the server's own counters are moved past the copied ids,
// and each table's row count and digest are compared on both sides before
// the commit. On any difference nothing is committed. `source` is only read.
Result<std::vector<MovedTable>> move_to_server(sqlite3* source, PostgresSession& target, const std::string& desk_role,
                                               const std::vector<Migration>& server_migrations);

inline constexpr const char* kServerHoldsFirm =
    "The server's database already holds a firm's data. Scrivane moves this computer's data only into an empty "
    "database; to use the firm's data that is there, choose \"Use this server\" instead.";

}  // namespace scrivane::sql
