// The native commands the application tier may call by name.
#pragma once

#include "shell/ipc/dispatcher.h"

namespace scrivane {

// Registers copy_database_file. The crash commands are registered by the
// crash capture beside its own code.
void register_commands(ipc::Dispatcher& dispatcher);

}  // namespace scrivane
