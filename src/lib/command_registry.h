// The native commands the application tier may call by name.
#pragma once

#include "lib/save_grants.h"
#include "shell/ipc/dispatcher.h"
#include "sql/bridge.h"

namespace scrivane {

// Registers copy_database_file and the crash capture's commands. The copy
// reads from `bridge` and writes only where `grants` allows; both must
// outlive the dispatcher's use of the commands.
void register_commands(ipc::Dispatcher& dispatcher, const SaveGrants& grants, sql::Bridge& bridge);

}  // namespace scrivane
