// The two commands through which the application tier takes in the pending
// crash records at start-up.
#pragma once

#include "shell/ipc/dispatcher.h"

namespace scrivane::crash {

// crash_drain_pending_rust_reports and crash_ack_pending_rust_files.
void register_crash_commands(ipc::Dispatcher& dispatcher);

}  // namespace scrivane::crash
