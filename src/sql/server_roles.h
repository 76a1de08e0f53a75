// The firm's two roles on a PostgreSQL server, so that the page's rules hold
// even past the guard, and against anyone who reads a desk's password file:
// - the owner role owns the firm's schema and tables and brings them to each
//   version; an administrator types its name and password when a release
//   needs it, and Scrivane never keeps them;
// - the desk role, as which every desk signs in, reads and writes the firm's
//   rows and no more: SELECT, INSERT, UPDATE and DELETE on the firm's tables,
//   only SELECT and INSERT on the audit log, SELECT on the migration ledger,
//   no ownership and no CREATE. It cannot change or remove an audit entry,
//   nor switch off the audit log's trigger.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "sql/migrations.h"

namespace scrivane::sql {

class PostgresSession;

// What an administrator runs for a new release, named in the desk's message.
inline constexpr const char* kPrepareServerStep =
    "An administrator prepares it once for this version: in Scrivane, Settings, Firm database, \"Prepare the server "
    "for this version\", or on the command line: scrivane --prepare-server";

// As the owner (`owner`'s session): the firm's schema brought to this
// version, then the desk role `desk_role` given exactly what a desk needs.
// Fails when `desk_role` is the owner itself or a member of it.
Result<MigrationReport> prepare_server(PostgresSession& owner, const std::string& desk_role,
                                       const std::vector<Migration>& migrations);

// A desk's session before the page may use it: not a superuser, owning no
// firm table (directly or through a role it belongs to), and the firm's
// schema at this version; otherwise the failure names the step to take.
Result<void> check_desk(PostgresSession& desk, const std::vector<Migration>& migrations);

}  // namespace scrivane::sql
