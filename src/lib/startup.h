// The process start-up: services, command registry, window, event loop.
#pragma once

namespace scrivane {

// Runs the application and returns the process exit status. Exits 101 when
// the application context cannot be built. When the configuration directory
// or the database cannot be prepared, says why on standard error and in a
// window of its own, tries again as often as the person asks and returns 1
// when they quit. When another Scrivane runs with the same configuration
// directory, brings that one's window forward and returns 0.
// With --version it prints "Scrivane {version}" and returns 0 at once; with
// --prepare-server it prepares the firm's server for this version at the
// terminal (lib/firm_database.h) and opens no window.
int run_application(int argc, char** argv);

}  // namespace scrivane
