// The page's rules (sql/page_rules.h) on a PostgreSQL server, judged on the
// statement as the server's own parser reads it (libpg_query: PostgreSQL
// 15's grammar), so that what is judged is what the server will run.
//
// The parse tree is held to an allow-list, node by node:
// - one SELECT, INSERT, UPDATE or DELETE, or a WITH of those (never
//   recursive, never SELECT … INTO, never a locking clause);
// - tables: only the firm's own, in the firm's schema (a WITH's own names
//   where they are in scope), never the core's tables, a system catalog or
//   view, or another schema;
// - functions, operators and types: only those the application's statements
//   use, so none that takes SQL text, reaches past the firm's rows or changes
//   a setting;
// - the audit log: inserted into, naming its columns but never its id, and
//   read; never changed, deleted from or upserted.
// The parser runs with standard_conforming_strings on; the session keeps the
// server's setting the same (sql/postgres_session.h), so both read strings
// alike.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "common/result.h"

namespace scrivane::sql {

// The firm's schema on the server as the guard needs it: its name (the
// session's current schema) and its tables, the core's own left out.
struct FirmSchema {
  std::string name;
  std::set<std::string> tables;
};

struct ServerStatement {
  // The highest $N the statement names; 0 when none.
  std::size_t parameters = 0;
};

// `statement` as the page may send it to the server, or why not: "This
// statement is not allowed: {the refused part}." naming the node refused, or
// the parser's own syntax error.
Result<ServerStatement> check_on_server(std::string_view statement, const FirmSchema& schema);

}  // namespace scrivane::sql
