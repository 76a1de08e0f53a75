#include "lib/startup.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "crash_reporter/crash_hook.h"
#include "lib/command_registry.h"
#include "lib/instance_lock.h"
#include "lib/save_grants.h"
#include "shell/paths.h"
#include "shell/shell.h"
#include "sql/bridge.h"
#include "updater/updater.h"

namespace scrivane {
namespace {

// How long a start waits for a Scrivane on the same folder that is still
// closing (its window gone, its database draining) before it gives up.
constexpr std::chrono::milliseconds kClosingInstanceGrace{3000};

struct LaunchOptions {
  bool automation = false;
  bool dev_server = false;
};

LaunchOptions read_launch_options(int argc, char** argv) {
  LaunchOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
#ifdef SCRIVANE_DEV_SERVER
    if (std::strcmp(argv[i], "--dev") == 0) options.dev_server = true;
#endif
  }
  return options;
}

int stop_start(const std::string& message) {
  std::fprintf(stderr, "Scrivane could not start: %s\n", message.c_str());
  return 1;
}

int refuse_second_instance(const std::filesystem::path& config_dir, const std::string& error) {
  if (error != already_running_message(config_dir)) return stop_start(error);
  std::fprintf(stderr, "%s\n", error.c_str());
  return 1;
}

// Replaces this process with a fresh copy of itself, after everything above
// has been torn down (database closed, window gone, lock released).
int restart_process(char** argv) {
  execv("/proc/self/exe", argv);
  return stop_start(std::string("restart failed: ") + std::strerror(errno));
}

struct WindowOutcome {
  int status = 0;
  shell::Ending ending = shell::Ending::Closed;
};

// Opens the database, builds the window and runs it until it closes.
//
// Teardown runs in this order, and each step relies on the one before:
//  1. The loop has returned: the page sends no more requests.
//  2. app.reset(): the page channel closes first (replies still to come are
//     dropped from then on, on whatever thread they arrive), then the window
//     and its view go, and with them the dispatcher whose ops point at the
//     bridge.
//  3. The bridge goes: statements already queued get its shutdown grace to
//     finish, so a write the page started is not lost; their replies, sent
//     from the bridge's worker, find the channel closed and are dropped.
//  4. The database closes with the bridge's worker.
WindowOutcome run_window(const std::filesystem::path& config_dir, const LaunchOptions& options, int& argc,
                         char**& argv) {
  SaveGrants save_grants;  // outlives the application, whose dialog and copy command use it
  auto created = shell::Application::create(argc, argv);
  if (!created) return {stop_start(created.error())};
  std::unique_ptr<shell::Application> app = std::move(created.value());

  sql::Bridge bridge(config_dir, {{build_settings::kDatabaseUrl, sql::bundled_migrations()}});
  if (auto loaded = bridge.preload(build_settings::kDatabaseUrl); !loaded) return {stop_start(loaded.error())};

  app->dispatcher().set_exception_observer(crash::record_escaped_exception);
  bridge.register_ops(app->dispatcher());
  app->register_url_opener();
  app->register_dialogs(save_grants);
  app->register_process_control();
  app->set_setup_step([](shell::Application&) {
    // The update service is registered after the other services, once the
    // application object exists.
    const updater::UpdaterConfig config = updater::config_from_build_settings();
    (void)config;
  });
  register_commands(app->dispatcher(), save_grants, bridge);

  shell::ContextSettings settings;
  settings.data_dir = config_dir;
  settings.automation = options.automation;
  if (options.dev_server) settings.dev_server_url = build_settings::kDevServerUrl;
  if (auto built = app->build_context(settings); !built) {
    std::fprintf(stderr, "error while building the Scrivane application: %s\n", built.error().c_str());
    app.reset();
    return {101};
  }
  const shell::Ending ending = app->run();
  app.reset();
  return {0, ending};
}  // the bridge drains and closes the database here

}  // namespace

int run_application(int argc, char** argv) {
  crash::install_crash_hook();
  const LaunchOptions options = read_launch_options(argc, argv);
  std::vector<char*> original_argv(argv, argv + argc);
  original_argv.push_back(nullptr);

  auto config_dir = paths::config_dir();
  if (!config_dir) return stop_start(config_dir.error());
  if (auto made = paths::ensure_directory(config_dir.value()); !made) return stop_start(made.error());

  WindowOutcome outcome;
  {
    // Taken before the display, the database or the web storage is touched,
    // and held until all of them are closed again.
    auto lock = InstanceLock::acquire(config_dir.value(), kClosingInstanceGrace);
    if (!lock) return refuse_second_instance(config_dir.value(), lock.error());
    outcome = run_window(config_dir.value(), options, argc, argv);
  }
  if (outcome.status == 0 && outcome.ending == shell::Ending::RestartRequested)
    return restart_process(original_argv.data());
  return outcome.status;
}

}  // namespace scrivane
