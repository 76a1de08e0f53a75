// The desktop shell: one window with a system web view, the asset server, the
// IPC transport and the platform services. No toolkit type appears here, so
// the rest of the core stays free of GTK and WebKit headers and a port to
// another platform adds one implementation behind this interface.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "shell/confirmation.h"
#include "shell/ipc/dispatcher.h"

namespace scrivane {
class SaveGrants;
}

namespace scrivane::shell {

struct WindowSettings {
  std::string label = "main";
  std::string title = "Scrivane";
  int width = 800;
  int height = 600;
};

struct ContextSettings {
  WindowSettings window;
  std::filesystem::path data_dir;  // web view storage (localStorage) lives below it
  std::string dev_server_url;      // empty: serve the compiled files
  bool automation = false;         // allow WebKitWebDriver to drive the window
};

enum class Ending { Closed, RestartRequested };

// Why a start stopped before the window could open, as the person is told.
struct StartFailure {
  std::string message;                  // the same words standard error gets
  std::string server;                   // the firm's server the start needed, when it did
  std::filesystem::path copies_folder;  // where this desk's copies are kept, when the message asks for one
};

enum class StartChoice { TryAgain, Quit };

// Shows `failure` in a window of its own (the page never loaded, so the core
// draws it) and waits for the person's choice. Quit when no display can be
// opened: standard error then has the message alone.
StartChoice ask_after_failed_start(const StartFailure& failure, int& argc, char**& argv);

// Brings this process's windows forward, from any thread: another start on
// the same configuration folder handed over to this one.
void present_windows();

// Pushed once a download of the page ends: {requestedName, saved: true,
// fileName, folder} with the name it was saved under (never overwriting, so
// perhaps "audit-log (1).csv"), or {requestedName, saved: false, reason}.
inline constexpr const char* kDownloadOutcomeChannel = "download:outcome";

// Pushed once the page has been loaded again after its web process ended
// unexpectedly: {reason: "crashed" | "out-of-memory"}. Kept until the page
// subscribes, as it is sent while the page is still starting.
inline constexpr const char* kPageReloadedChannel = "window:page-reloaded";

class Application {
 public:
  // Initialises the toolkit; fails when no display can be opened.
  static Result<std::unique_ptr<Application>> create(int& argc, char**& argv);
  virtual ~Application() = default;

  virtual ipc::Dispatcher& dispatcher() = 0;

  virtual void register_url_opener() = 0;
  // The save dialog grants each path the user picks in it; `grants` must
  // outlive the application.
  virtual void register_dialogs(SaveGrants& grants) = 0;
  virtual void register_process_control() = 0;
  // Runs once the application object exists, after the services above.
  virtual void set_setup_step(std::function<void(Application&)> step) = 0;

  // Creates the web context, the window and its web view, and starts loading
  // the entry page. Runs the setup step first.
  virtual Result<void> build_context(const ContextSettings& settings) = 0;

  // Runs the event loop until the window closes or a restart is requested.
  virtual Ending run() = 0;

  // Pushes an event to the page's listen() subscribers; any thread.
  virtual void emit(const std::string& channel, const ipc::Json& payload) = 0;

  // Asks `confirmation` in a native dialog over the window, from any thread.
  // `answered` runs once, on the main thread; with no window (closing, or
  // never built) the answer is no.
  virtual void confirm(const Confirmation& confirmation, std::function<void(bool)> answered) = 0;
};

}  // namespace scrivane::shell
