// Where this desk keeps the firm's database: its own file, or the firm's
// PostgreSQL server (sql/server_choice.h), bound to the URL the page loads.
#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"
#include "sql/bridge.h"

namespace scrivane {

// The server this desk uses for the firm's database, or nullopt for the file
// in `config_dir`. A choice that cannot be read fails: the start stops rather
// than open a file of its own.
Result<std::optional<sql::ServerDatabase>> firm_server_database(const std::filesystem::path& config_dir);

}  // namespace scrivane
