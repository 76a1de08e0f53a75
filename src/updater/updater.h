// The self-update service: checks the release manifest, downloads the
// package for this platform, verifies it against the build's minisign key
// and installs it over the per-user installation. Nothing runs on its own:
// every check and install answers a request of the page.
//
// Ops (registered by register_updater_ops):
//   updater:check {timeoutMs}         → null when the channel offers nothing
//                                       newer, else {version, body, date, currentVersion,
//                                       installBlocker}: installBlocker is null when this
//                                       copy can install the offer, else the code of
//                                       install_blocker_code() saying why it cannot
//   updater:download_and_install {}   → null once installed; pushes
//                                       updater:progress events Started, Progress, Finished
// Failures answer with a plain sentence for the page to show. One check or
// install runs at a time: a check asked for while a check runs gets that
// check's answer, and any other overlap is refused at once with kBusyMessage.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "shell/ipc/dispatcher.h"
#include "updater/http_client.h"
#include "updater/manifest.h"
#include "updater/package_installer.h"

namespace scrivane::updater {

inline constexpr const char* kCheckOp = "updater:check";
inline constexpr const char* kDownloadAndInstallOp = "updater:download_and_install";
inline constexpr const char* kProgressChannel = "updater:progress";
inline constexpr const char* kBusyMessage = "An update check or installation is already running.";

struct UpdaterConfig {
  std::string manifest_url;  // https://{host}/{owner}/Scrivane/releases/latest/download/latest.json
  std::string public_key;    // base64 of the two-line minisign public-key file; empty: installs are refused
  Transport transport = Transport::HttpsOnly;
};

// From the build settings. A test build (SCRIVANE_TEST_COMMANDS) lets
// $SCRIVANE_UPDATE_MANIFEST_URL and $SCRIVANE_UPDATE_PUBKEY replace them and
// reaches http://127.0.0.1 as well; any other build ignores both variables.
UpdaterConfig config_from_build_settings();

std::vector<ipc::ArgSpec> check_arguments();
std::vector<ipc::ArgSpec> download_and_install_arguments();

// Why this copy cannot install any update, whatever the channel offers.
enum class InstallBlocker {
  NoSigningKey,             // built without an update-signing key
  UnusableSigningKey,       // built with a key that does not parse
  NotPerUserInstallation,   // not run from a per-user installation folder
  InstallationNotWritable,  // a per-user folder this process cannot replace
};

// "no_signing_key", "unusable_signing_key", "not_per_user_installation",
// "installation_not_writable": the vocabulary the page reads.
const char* install_blocker_code(InstallBlocker blocker);

// Receives each progress payload ({"event": "Started" | "Progress" | "Finished", …}).
using ProgressSink = std::function<void(const ipc::Json& payload)>;

// The kinds of work the page can ask of the updater.
enum class Job { Check, Install };

class Updater {
 public:
  // `running_binary` is the executable as resolved at start, before an
  // install could swap its folder; its failure is reported by installs.
  Updater(UpdaterConfig config, std::string running_version, Result<std::filesystem::path> running_binary,
          InstallSeams seams = {});
  // Stops the transfer under way and waits for the job started by run_job,
  // which answers its waiters; an install already unpacking finishes first.
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The manifest when it offers a version newer than the running one;
  // nothing when it does not. Any thread; blocks for up to `timeout`.
  Result<std::optional<Manifest>> check(std::chrono::milliseconds timeout);

  // Installs the version the last check offered (or, without one, what the
  // channel offers now), provided it is newer than the running one. Checks
  // first that this copy can update itself at all. Any thread; blocks.
  Result<void> download_and_install(const ProgressSink& progress);

  // What would stop download_and_install before it downloads anything;
  // nothing when this copy can install. Any thread; reads only local files.
  std::optional<InstallBlocker> install_blocker() const;

  // Runs `work` on this object's one worker thread and answers `reply` with
  // its result. A check asked for while a check runs joins it instead: its
  // reply gets that check's answer. While any other job runs, `reply` is
  // answered at once with kBusyMessage. Any thread; never blocks on the job.
  void run_job(Job job, std::function<Result<ipc::Json>()> work, ipc::Reply reply);

  const std::string& running_version() const { return running_version_text_; }

 private:
  Result<Manifest> fetch_manifest(std::chrono::milliseconds timeout);
  Result<Manifest> manifest_to_install();
  Result<void> download(const Package& package, DownloadFile& file, const ProgressSink& progress);
  Result<void> install_checked(const Installation& installation, const ProgressSink& progress);
  void work_loop();

  UpdaterConfig config_;
  std::string running_version_text_;
  Result<SemanticVersion> running_version_;
  Result<std::filesystem::path> running_binary_;
  InstallSeams seams_;

  std::mutex offer_lock_;
  std::optional<Manifest> offer_;  // what the last check offered

  std::atomic_bool installing_{false};
  std::atomic_bool installed_{false};
  std::atomic_bool stopping_{false};

  // The job slot. `running_` is set from the moment a job is accepted until
  // its answer is handed out; `work_` holds it until the worker takes it up.
  std::mutex jobs_lock_;
  std::condition_variable job_ready_;
  std::optional<Job> running_;
  std::function<Result<ipc::Json>()> work_;
  std::vector<ipc::Reply> waiters_;  // everyone the running job answers
  bool closing_ = false;
  std::thread worker_;  // started with the first job, joined on destruction
};

// Sends an event to the page: the window's emit(), or a line on standard
// output in scrivane-ipc. Any thread.
using EventSink = std::function<void(const std::string& channel, const ipc::Json& payload)>;

// Registers both ops. Each runs on `updater`'s worker thread, so a slow
// release host never holds the thread that delivered the request.
void register_updater_ops(ipc::Dispatcher& dispatcher, Updater& updater, EventSink events);

}  // namespace scrivane::updater
