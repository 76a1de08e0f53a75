// The native commands the application tier may call by name.
#pragma once

#include "shell/ipc/dispatcher.h"

namespace scrivane {

// Registers copy_database_file and the crash capture's commands.
void register_commands(ipc::Dispatcher& dispatcher);

}  // namespace scrivane
