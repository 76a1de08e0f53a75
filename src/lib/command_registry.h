// The native commands the application tier may call by name.
#pragma once

#include <filesystem>

#include "lib/save_grants.h"
#include "shell/ipc/dispatcher.h"
#include "sql/bridge.h"

namespace scrivane {

// Registers copy_database_file, the crash capture's commands and saving a
// document as PDF. The copy reads from `bridge` and writes only where `grants`
// allows; both must outlive the dispatcher's use of the commands. The PDF
// conversions' worker lives as long as the dispatcher holds their ops. Each
// copy made is noted in `config_dir` as where this desk's copies are kept.
void register_commands(ipc::Dispatcher& dispatcher, const SaveGrants& grants, sql::Bridge& bridge,
                       const std::filesystem::path& config_dir);

}  // namespace scrivane
