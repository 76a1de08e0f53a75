// Where this desk keeps the firm's database: its own file, or the firm's
// PostgreSQL server (sql/server_choice.h), bound to the URL the page loads.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "common/result.h"
#include "shell/confirmation.h"
#include "shell/ipc/dispatcher.h"
#include "sql/bridge.h"

namespace scrivane {

// The server this desk uses for the firm's database, or nullopt for the file
// in `config_dir`. A choice that cannot be read fails: the start stops rather
// than open a file of its own.
Result<std::optional<sql::ServerDatabase>> firm_server_database(const std::filesystem::path& config_dir);

inline constexpr const char* kNotConfirmed = "Not confirmed.";

// The "Firm database" card's ops. Addresses come as {host, port, database,
// user, tls} with an optional `password`, which is used for the connection
// and kept only in the password file; no reply carries it. What changes where
// the firm's data lives (a move, a switch either way) happens only after the
// person's yes to `confirm`, which names the server; without it the op fails
// with kNotConfirmed and nothing changes.
//   firm_database:get       -> {"saved": address or null, "overridden": bool}
//   firm_database:test      -> {"reached": true}: a PostgreSQL server answered
//                              there, else "Could not connect: {libpq's reason}";
//                              one test at a time, at most one a second
//   firm_database:use       -> null: checks the desk's role there, asks, then
//                              saves the server as this desk's
//   firm_database:use_file  -> null: asks, then this computer's file from the
//                              next start (nothing to ask when it already is)
//   firm_database:prepare   -> {"applied": [versions]}: as the owner role
//                              ("ownerUser", "ownerPassword", never kept),
//                              brings the server to this version and gives
//                              the address's user the desks' rights
//   firm_database:move      -> [{"name", "rows", "digest"}]: asks, naming the
//                              tables and rows to copy, then as the owner
//                              role prepares the (empty) server and moves the
//                              firm's file to it, then saves it as this desk's
// A saved choice takes effect at the next start.
void register_firm_database_ops(ipc::Dispatcher& dispatcher, sql::Bridge& bridge,
                                const std::filesystem::path& config_dir, shell::Confirm confirm);

// `scrivane --prepare-server`: prepares this desk's server for this version
// as the owner role, whose name and password are read from `in` (the
// password unshown on a terminal) and kept nowhere. Answers the exit status.
int prepare_server_command(const std::filesystem::path& config_dir, std::istream& in, std::ostream& out);

}  // namespace scrivane
