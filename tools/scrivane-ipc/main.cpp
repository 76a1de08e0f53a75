// scrivane-ipc: the desktop bridge's dispatcher over standard input and
// output, one JSON envelope per line. Tests and benchmarks use it to reach the
// real core without a window: the same ops, argument checks and SQL bridge.
//
//   scrivane-ipc [--no-preload]
//   scrivane-ipc --version        prints "scrivane-ipc {version}"
//   scrivane-ipc --prepare-server as `scrivane --prepare-server`: the owner
//                                 role's name and password on standard input
//
// The database lives in $SCRIVANE_CONFIG_DIR (else the user's configuration
// directory), or on the server $SCRIVANE_DATABASE_URL names. It is opened and migrated before the first request is
// read, unless --no-preload is given. Replies may come out of order; match them by id. At end of input the pending
// replies are sent and the tool exits 0 (calls still queued after the bridge's shutdown grace are answered with an
// error rather than run).
//
// Services that need a desktop answer plainly: dialog:save returns the path
// in $SCRIVANE_IPC_SAVE_PATH (null when unset, like a cancelled dialog), and
// that answer is, as with the real dialog, the one place copy_database_file
// may then write; the confirmations the window asks in a native dialog (a
// move or a switch of the firm's database) take $SCRIVANE_IPC_CONFIRM's
// answer, yes only when it is "yes"; process and opener ops fail with an
// explanation.
//
// The updater's ops are the window's own. Their progress events come out as
// lines of their own, between the replies:
//   {"event":"updater:progress","payload":{"event":"Started",...}}
// The updater takes the running executable's folder as the installation, so
// a copy of this tool placed in a per-user installation folder updates itself.
//
// $SCRIVANE_IPC_STATEMENT_TIME_LIMIT_MS, when set, replaces the SQL bridge's
// statement time limit, so tests can watch a runaway statement being stopped
// without waiting for the real limit.
//
// Built with SCRIVANE_TEST_COMMANDS (the test build only), it also answers
// commands that fail on purpose, so tests can watch the crash capture record
// real failures: test:throw {message} throws from a command; test:fail_fatally
// {kind} ends the process with "segv" (an invalid write), "stack_overflow",
// "terminate" (an exception escaping a thread) or "abort". And
// test:core_sql {db, script} runs SQL as the core does, past the page's
// rules, so a test can plant what makes a write fail (a temporary trigger).
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "build_settings.h"
#include "common/version.h"
#include "crash_reporter/crash_hook.h"
#include "lib/command_registry.h"
#include "lib/firm_database.h"
#include "lib/save_grants.h"
#include "shell/confirmation.h"
#include "shell/ipc/dispatcher.h"
#include "shell/paths.h"
#include "sql/bridge.h"
#include "updater/updater.h"

namespace {

using scrivane::ipc::ArgType;
using scrivane::ipc::Json;
using scrivane::ipc::Presence;

void register_headless_services(scrivane::ipc::Dispatcher& dispatcher, scrivane::SaveGrants& grants) {
  dispatcher.add_sync(
      "dialog:save",
      {{"defaultPath", ArgType::String, Presence::Optional}, {"filters", ArgType::Array, Presence::Optional}},
      [&grants](const Json&) -> scrivane::Result<Json> {
        const char* answer = std::getenv("SCRIVANE_IPC_SAVE_PATH");
        if (answer == nullptr || *answer == '\0') return Json(nullptr);
        grants.grant(answer);
        return Json(answer);
      });
  for (const char* op : {"process:restart"})
    dispatcher.add_sync(op, {}, [](const Json&) -> scrivane::Result<Json> {
      return scrivane::fail("Restarting is not available without the desktop window.");
    });
  dispatcher.add_sync("opener:open_url", {{"url", ArgType::String}}, [](const Json&) -> scrivane::Result<Json> {
    return scrivane::fail("Opening addresses is not available without the desktop window.");
  });
  dispatcher.add_sync("opener:reveal", {{"path", ArgType::String}}, [](const Json&) -> scrivane::Result<Json> {
    return scrivane::fail("Revealing files is not available without the desktop window.");
  });
}

// The bridge's limits, with the statement time from the environment when a
// test gives one.
scrivane::sql::BridgeLimits bridge_limits() {
  scrivane::sql::BridgeLimits limits;
  const char* given = std::getenv("SCRIVANE_IPC_STATEMENT_TIME_LIMIT_MS");
  if (given == nullptr || *given == '\0') return limits;
  char* end = nullptr;
  const long milliseconds = std::strtol(given, &end, 10);
  if (*end == '\0' && milliseconds > 0) limits.statement_time = std::chrono::milliseconds(milliseconds);
  return limits;
}

#ifdef SCRIVANE_TEST_COMMANDS
// Recurses until the stack is gone; the array keeps each frame real and the
// limit, which no stack reaches, keeps the compiler from calling it endless.
int exhaust_stack(long depth, long limit) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth >= limit) return frame[0];
  return exhaust_stack(depth + 1, limit) + frame[0];
}

void register_failing_commands(scrivane::ipc::Dispatcher& dispatcher, scrivane::sql::Bridge& bridge) {
  dispatcher.add("test:core_sql", {{"db", ArgType::String}, {"script", ArgType::String}},
                 [&bridge](const Json& args, scrivane::ipc::Reply reply) {
                   bridge.run_as_core(args["db"].get<std::string>(), args["script"].get<std::string>(),
                                      std::move(reply));
                 });
  dispatcher.add_sync("test:throw", {{"message", ArgType::String}}, [](const Json& args) -> scrivane::Result<Json> {
    throw std::runtime_error(args["message"].get<std::string>());
  });
  dispatcher.add_sync("test:fail_fatally", {{"kind", ArgType::String}}, [](const Json& args) -> scrivane::Result<Json> {
    const std::string kind = args["kind"].get<std::string>();
    if (kind == "segv") {
      // Read at run time, so the compiler neither folds nor refuses the write.
      volatile uintptr_t unmapped = 16;
      *reinterpret_cast<volatile int*>(unmapped) = 1;
    }
    if (kind == "stack_overflow") return Json(exhaust_stack(0, std::numeric_limits<long>::max()));
    if (kind == "terminate") std::thread([] { throw std::logic_error("worker gave up on {caseId}"); }).join();
    if (kind == "abort") std::abort();
    return scrivane::fail("unknown kind " + kind);
  });
}
#endif

}  // namespace

int main(int argc, char** argv) {
  scrivane::crash::install_crash_hook();
  bool preload = true;
  bool prepare = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "scrivane-ipc " << scrivane::running_version() << "\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--no-preload") == 0) {
      preload = false;
    } else if (std::strcmp(argv[i], "--prepare-server") == 0) {
      prepare = true;
    } else {
      std::cerr << "scrivane-ipc: unknown argument " << argv[i] << "\n";
      return 2;
    }
  }

  // Before an update can swap the folder it lives in.
  const auto binary = scrivane::paths::running_executable();
  auto config_dir = scrivane::paths::config_dir();
  if (!config_dir) {
    std::cerr << "scrivane-ipc: " << config_dir.error() << "\n";
    return 1;
  }

  // As `scrivane --prepare-server`, the owner's name and password read from standard input.
  if (prepare) return scrivane::prepare_server_command(config_dir.value(), std::cin, std::cout);

  std::mutex output_lock;
  auto send = [&output_lock](std::string reply) {
    std::lock_guard guard(output_lock);
    std::cout << reply << '\n' << std::flush;
  };

  {
    scrivane::SaveGrants save_grants;
    auto server = scrivane::firm_server_database(config_dir.value());
    if (!server) {
      std::cerr << "scrivane-ipc: " << server.error() << "\n";
      return 1;
    }
    scrivane::sql::Bridge bridge(config_dir.value(),
                                 {{scrivane::build_settings::kDatabaseUrl, scrivane::sql::bundled_migrations()}},
                                 bridge_limits(), std::move(server).value());
    if (preload) {
      if (auto loaded = bridge.preload(scrivane::build_settings::kDatabaseUrl); !loaded) {
        std::cerr << "scrivane-ipc: " << loaded.error() << "\n";
        return 1;
      }
    }
    // Outlives the dispatcher whose handlers refer to it. Going, it stops its
    // transfers and waits for its threads, whose replies still reach `send`.
    scrivane::updater::Updater updater(scrivane::updater::config_from_build_settings(),
                                       std::string(scrivane::running_version()), binary);
    scrivane::ipc::Dispatcher dispatcher;
    dispatcher.set_exception_observer(scrivane::crash::record_escaped_exception);
    bridge.register_ops(dispatcher);
    register_headless_services(dispatcher, save_grants);
    scrivane::register_commands(dispatcher, save_grants, bridge, config_dir.value());
    scrivane::register_firm_database_ops(dispatcher, bridge, config_dir.value(),
                                         scrivane::shell::confirm_from_environment);
    scrivane::updater::register_updater_ops(
        dispatcher, updater, [&send](const std::string& channel, const Json& payload) {
          send(Json{{"event", channel}, {"payload", payload}}.dump(-1, ' ', false, Json::error_handler_t::replace));
        });
#ifdef SCRIVANE_TEST_COMMANDS
    register_failing_commands(dispatcher, bridge);
#endif

    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      dispatcher.dispatch(line, send);
    }
  }  // the bridge answers every queued call (run, or refused once its shutdown grace is over) before it goes away
  return 0;
}
