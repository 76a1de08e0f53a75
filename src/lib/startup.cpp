#include "lib/startup.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/version.h"
#include "crash_reporter/crash_hook.h"
#include "lib/command_registry.h"
#include "lib/firm_database.h"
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
  bool version = false;
  bool prepare_server = false;
};

LaunchOptions read_launch_options(int argc, char** argv) {
  LaunchOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
    if (std::strcmp(argv[i], "--version") == 0) options.version = true;
    if (std::strcmp(argv[i], "--prepare-server") == 0) options.prepare_server = true;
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

// Replaces this process with the program at `binary`, after everything above
// has been torn down (database closed, window gone, lock released). The path
// was resolved at start: once an update has swapped the installation folder
// it holds the new version, while /proc/self/exe still names the old one.
int restart_process(const Result<std::filesystem::path>& binary, char** argv) {
  if (binary) execv(binary.value().c_str(), argv);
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
//  2. updates.reset(): transfers under way stop and the updater's threads
//     end, while the application they report progress to still exists.
//  3. app.reset(): the page channel closes first (replies still to come are
//     dropped from then on, on whatever thread they arrive), then the window
//     and its view go, and with them the dispatcher whose ops point at the
//     bridge.
//  4. The bridge goes: statements already queued get its shutdown grace to
//     finish, so a write the page started is not lost; their replies, sent
//     from the bridge's worker, find the channel closed and are dropped.
//  5. The database closes with the bridge's worker.
WindowOutcome run_window(const std::filesystem::path& config_dir, const LaunchOptions& options,
                         const Result<std::filesystem::path>& binary, int& argc, char**& argv) {
  SaveGrants save_grants;  // outlives the application, whose dialog and copy command use it
  auto created = shell::Application::create(argc, argv);
  if (!created) return {stop_start(created.error())};
  std::unique_ptr<shell::Application> app = std::move(created.value());
  std::unique_ptr<updater::Updater> updates;

  auto server = firm_server_database(config_dir);
  if (!server) return {stop_start(server.error())};
  sql::Bridge bridge(config_dir, {{build_settings::kDatabaseUrl, sql::bundled_migrations()}}, {},
                     std::move(server).value());
  if (auto loaded = bridge.preload(build_settings::kDatabaseUrl); !loaded) return {stop_start(loaded.error())};

  app->dispatcher().set_exception_observer(crash::record_escaped_exception);
  bridge.register_ops(app->dispatcher());
  app->register_url_opener();
  app->register_dialogs(save_grants);
  app->register_process_control();
  app->set_setup_step([&updates, &binary](shell::Application& application) {
    // The update service is registered after the other services, once the
    // application object exists.
    updates = std::make_unique<updater::Updater>(updater::config_from_build_settings(), std::string(running_version()),
                                                 binary);
    updater::register_updater_ops(
        application.dispatcher(), *updates,
        [&application](const std::string& channel, const ipc::Json& payload) { application.emit(channel, payload); });
  });
  register_commands(app->dispatcher(), save_grants, bridge);
  register_firm_database_ops(app->dispatcher(), bridge, config_dir);

  shell::ContextSettings settings;
  settings.data_dir = config_dir;
  settings.automation = options.automation;
  if (options.dev_server) settings.dev_server_url = build_settings::kDevServerUrl;
  if (auto built = app->build_context(settings); !built) {
    std::fprintf(stderr, "error while building the Scrivane application: %s\n", built.error().c_str());
    updates.reset();
    app.reset();
    return {101};
  }
  const shell::Ending ending = app->run();
  updates.reset();
  app.reset();
  return {0, ending};
}  // the bridge drains and closes the database here

}  // namespace

int run_application(int argc, char** argv) {
  const LaunchOptions options = read_launch_options(argc, argv);
  if (options.version) {
    std::printf("Scrivane %s\n", std::string(running_version()).c_str());
    return 0;
  }
  crash::install_crash_hook();
  // Before an update can swap the folder it lives in.
  const auto binary = paths::running_executable();
  std::vector<char*> original_argv(argv, argv + argc);
  original_argv.push_back(nullptr);

  auto config_dir = paths::config_dir();
  if (!config_dir) return stop_start(config_dir.error());
  if (auto made = paths::ensure_directory(config_dir.value()); !made) return stop_start(made.error());
  // An administrator's step for a new release, at a terminal: no window.
  if (options.prepare_server) return prepare_server_command(config_dir.value(), std::cin, std::cout);

  WindowOutcome outcome;
  {
    // Taken before the display, the database or the web storage is touched,
    // and held until all of them are closed again.
    auto lock = InstanceLock::acquire(config_dir.value(), kClosingInstanceGrace);
    if (!lock) return refuse_second_instance(config_dir.value(), lock.error());
    outcome = run_window(config_dir.value(), options, binary, argc, argv);
  }
  if (outcome.status == 0 && outcome.ending == shell::Ending::RestartRequested)
    return restart_process(binary, original_argv.data());
  return outcome.status;
}

}  // namespace scrivane
