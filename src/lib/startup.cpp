#include "lib/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "build_settings.h"
#include "crash_reporter/crash_hook.h"
#include "lib/command_registry.h"
#include "shell/paths.h"
#include "shell/shell.h"
#include "sql/bridge.h"
#include "updater/updater.h"

namespace scrivane {
namespace {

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

// Replaces this process with a fresh copy of itself, after everything above
// has been torn down (database closed, window gone).
int restart_process(char** argv) {
  execv("/proc/self/exe", argv);
  return stop_start(std::string("restart failed: ") + std::strerror(errno));
}

}  // namespace

int run_application(int argc, char** argv) {
  crash::install_crash_hook();
  const LaunchOptions options = read_launch_options(argc, argv);
  std::vector<char*> original_argv(argv, argv + argc);
  original_argv.push_back(nullptr);

  auto created = shell::Application::create(argc, argv);
  if (!created) return stop_start(created.error());
  std::unique_ptr<shell::Application> app = std::move(created.value());

  auto config_dir = paths::config_dir();
  if (!config_dir) return stop_start(config_dir.error());
  if (auto made = paths::ensure_directory(config_dir.value()); !made) return stop_start(made.error());

  shell::Ending ending;
  {
    sql::Bridge bridge(config_dir.value(), {{build_settings::kDatabaseUrl, sql::bundled_migrations()}});
    if (auto loaded = bridge.preload(build_settings::kDatabaseUrl); !loaded) return stop_start(loaded.error());

    app->dispatcher().set_exception_observer(crash::record_escaped_exception);
    bridge.register_ops(app->dispatcher());
    app->register_url_opener();
    app->register_dialogs();
    app->register_process_control();
    app->set_setup_step([](shell::Application&) {
      // The update service is registered after the other services, once the
      // application object exists.
      const updater::UpdaterConfig config = updater::config_from_build_settings();
      (void)config;
    });
    register_commands(app->dispatcher());

    shell::ContextSettings settings;
    settings.data_dir = config_dir.value();
    settings.automation = options.automation;
    if (options.dev_server) settings.dev_server_url = build_settings::kDevServerUrl;
    if (auto built = app->build_context(settings); !built) {
      std::fprintf(stderr, "error while building the Scrivane application: %s\n", built.error().c_str());
      return 101;
    }
    ending = app->run();
    app.reset();
  }  // the bridge drains and closes the database here
  if (ending == shell::Ending::RestartRequested) return restart_process(original_argv.data());
  return 0;
}

}  // namespace scrivane
