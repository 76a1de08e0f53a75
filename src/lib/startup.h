// The process start-up: services, command registry, window, event loop.
#pragma once

namespace scrivane {

// Runs the application and returns the process exit status. Exits 101 when
// the application context cannot be built; stops with a message on standard
// error when the configuration directory or the database cannot be prepared,
// or when another Scrivane is running with the same configuration directory.
// With --version it prints "Scrivane {version}" and returns 0 at once; with
// --prepare-server it prepares the firm's server for this version at the
// terminal (lib/firm_database.h) and opens no window.
int run_application(int argc, char** argv);

}  // namespace scrivane
