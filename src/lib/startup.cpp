#include "lib/startup.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "build_settings.h"
#include "common/version.h"
#include "crash_reporter/crash_hook.h"
#include "lib/command_registry.h"
#include "lib/copy_database_file.h"
#include "lib/firm_database.h"
#include "lib/instance_channel.h"
#include "lib/instance_lock.h"
#include "lib/save_grants.h"
#include "shell/paths.h"
#include "shell/shell.h"
#include "sql/bridge.h"
#include "sql/connection.h"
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

// How long a second start waits for the first one's window to say it came
// forward.
constexpr std::chrono::milliseconds kHandOverPatience{5000};

// Replaces this process with the program at `binary`, after everything above
// has been torn down (database closed, window gone, lock released). The path
// was resolved at start: once an update has swapped the installation folder
// it holds the new version, while /proc/self/exe still names the old one.
int restart_process(const Result<std::filesystem::path>& binary, char** argv) {
  if (binary) execv(binary.value().c_str(), argv);
  execv("/proc/self/exe", argv);
  return stop_start(std::string("restart failed: ") + std::strerror(errno));
}

// Tells why the start stopped, on standard error and in the start-up
// window, and answers whether the person asked to try again.
bool retry_after(const shell::StartFailure& failure, int& argc, char**& argv) {
  stop_start(failure.message);
  return shell::ask_after_failed_start(failure, argc, argv) == shell::StartChoice::TryAgain;
}

// The configuration folder, made if it is missing; retried as long as the
// person asks.
Result<std::filesystem::path> ready_config_dir(int& argc, char**& argv) {
  for (;;) {
    auto config_dir = paths::config_dir();
    std::string problem = config_dir ? std::string() : config_dir.error();
    if (config_dir) {
      auto made = paths::ensure_directory(config_dir.value());
      if (made) return config_dir;
      problem = made.error();
    }
    if (!retry_after({problem, {}, {}}, argc, argv)) return fail(problem);
  }
}

// The instance lock; when another Scrivane holds it, that one's window is
// brought forward and this start ends with the exit status to return (0).
// A holder that is still starting or closing is waited for, then asked again.
std::variant<InstanceLock, int> lock_or_hand_over(const std::filesystem::path& config_dir, int& argc, char**& argv) {
  const auto handed_over = [&config_dir] {
    if (!hand_over_to_running_instance(config_dir, kHandOverPatience)) return false;
    std::fprintf(stderr, "%s Its window was brought forward.\n", already_running_message(config_dir).c_str());
    return true;
  };
  for (;;) {
    auto lock = InstanceLock::acquire(config_dir, std::chrono::milliseconds(0));
    if (lock) return std::move(lock).value();
    if (lock.error() == already_running_message(config_dir)) {
      if (handed_over()) return 0;
      lock = InstanceLock::acquire(config_dir, kClosingInstanceGrace);
      if (lock) return std::move(lock).value();
      if (lock.error() == already_running_message(config_dir) && handed_over()) return 0;
    }
    if (!retry_after({lock.error(), {}, {}}, argc, argv)) return 1;
  }
}

struct WindowOutcome {
  int status = 0;
  shell::Ending ending = shell::Ending::Closed;
  std::optional<shell::StartFailure> failure;  // the start stopped before the window opened
};

// A start that stopped on the firm's database: the server it needed, or, for
// a file that must be restored, where this desk's copies are.
WindowOutcome stopped(const std::string& message, const std::filesystem::path& config_dir,
                      const std::string& server = {}) {
  shell::StartFailure failure{message, server, {}};
  if (message.find(sql::kRestoreFileCopy) != std::string::npos)
    failure.copies_folder = remembered_copies_folder(config_dir);
  return {1, shell::Ending::Closed, std::move(failure)};
}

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
  if (!created) return {stop_start(created.error()), shell::Ending::Closed, std::nullopt};  // no display for a window
  std::unique_ptr<shell::Application> app = std::move(created.value());
  std::unique_ptr<updater::Updater> updates;

  auto server = firm_server_database(config_dir);
  if (!server) return stopped(server.error(), config_dir);
  const std::string server_named = server.value() ? server.value()->target.description : std::string();
  sql::Bridge bridge(config_dir, {{build_settings::kDatabaseUrl, sql::bundled_migrations()}}, {},
                     std::move(server).value());
  if (auto loaded = bridge.preload(build_settings::kDatabaseUrl); !loaded)
    return stopped(loaded.error(), config_dir, server_named);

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
  register_commands(app->dispatcher(), save_grants, bridge, config_dir);
  register_firm_database_ops(app->dispatcher(), bridge, config_dir,
                             [&app](const shell::Confirmation& question, std::function<void(bool)> answered) {
                               app->confirm(question, std::move(answered));
                             });

  shell::ContextSettings settings;
  settings.data_dir = config_dir;
  settings.automation = options.automation;
  if (options.dev_server) settings.dev_server_url = build_settings::kDevServerUrl;
  if (auto built = app->build_context(settings); !built) {
    std::fprintf(stderr, "error while building the Scrivane application: %s\n", built.error().c_str());
    updates.reset();
    app.reset();
    return {101, shell::Ending::Closed, std::nullopt};
  }
  const shell::Ending ending = app->run();
  updates.reset();
  app.reset();
  return {0, ending, std::nullopt};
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

  auto config_dir = ready_config_dir(argc, argv);
  if (!config_dir) return 1;
  // An administrator's step for a new release, at a terminal: no window.
  if (options.prepare_server) return prepare_server_command(config_dir.value(), std::cin, std::cout);

  WindowOutcome outcome;
  {
    // Taken before the display, the database or the web storage is touched,
    // and held until all of them are closed again, through every try.
    auto lock = lock_or_hand_over(config_dir.value(), argc, argv);
    if (const int* status = std::get_if<int>(&lock)) return *status;
    auto channel = InstanceChannel::listen(config_dir.value(), shell::present_windows);
    if (!channel)
      std::fprintf(stderr, "scrivane: a second start cannot hand over to this one: %s\n", channel.error().c_str());
    for (;;) {
      outcome = run_window(config_dir.value(), options, binary, argc, argv);
      if (!outcome.failure) break;
      if (!retry_after(*outcome.failure, argc, argv)) break;
    }
  }
  if (outcome.status == 0 && outcome.ending == shell::Ending::RestartRequested)
    return restart_process(binary, original_argv.data());
  return outcome.status;
}

}  // namespace scrivane
