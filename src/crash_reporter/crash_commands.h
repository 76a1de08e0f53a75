// The two commands through which the application tier takes in the pending
// crash records at start-up.
#pragma once

#include "shell/ipc/dispatcher.h"

namespace scrivane::crash {

// crash_drain_pending_rust_reports and crash_ack_pending_rust_files.
//
// The drain reads the file system, so it never runs on the thread that
// dispatched it (in the window, the GTK main thread): it runs on a worker
// these ops own, started at the first drain, and answers from there. The
// worker lives as long as the registered ops; when the dispatcher holding
// them goes, it finishes the drains already asked for, answers them and
// ends, so whatever a reply reaches must outlive the dispatcher. The
// acknowledgement runs on the calling thread and refuses more names than a
// drain ever hands out.
void register_crash_commands(ipc::Dispatcher& dispatcher);

}  // namespace scrivane::crash
