// Process-wide failure hook. Installed before anything else at start-up so a
// failure in any later step is seen. For now it reports escaped exceptions
// and std::terminate on standard error; the pending crash files are written
// here once crash capture lands.
#pragma once

#include <string_view>

namespace scrivane::crash {

// Idempotent; call first thing in main().
void install_crash_hook();

// Records an exception that escaped a command or service body; the caller
// answers the request with an error and the process goes on.
void record_escaped_exception(std::string_view where, std::string_view what);

}  // namespace scrivane::crash
