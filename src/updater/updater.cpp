/*
 * Answers the page's requests to check for an update and to install one, running the work on a
 * single worker thread. The registered ops pass their work to run_job, which fills the one job
 * slot; work_loop runs it and hands the answer to the waiting replies. A check fetches the
 * manifest and remembers it when it is newer; an install takes that offer or fetches afresh, then
 * downloads, verifies the signature and unpacks, in that order. jobs_lock_ guards the slot and
 * offer_lock_ the offer, and neither is held during a transfer. Both kinds of transfer watch
 * stopping_, which the destructor sets to cut them short.
 */
#include "updater/updater.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

#include "build_settings.h"
#include "crash_reporter/crash_hook.h"
#include "crash_reporter/crash_record.h"

namespace scrivane::updater {
namespace {

using ipc::ArgType;
using ipc::Json;

// An install that was not preceded by a check asks the channel with the
// time-out the settings screen uses for its checks.
constexpr std::chrono::milliseconds kInstallCheckTime{120'000};
// However long the page asks a check to wait, ten minutes is the most.
constexpr std::chrono::milliseconds kMaxCheckTime{600'000};
// Progress events: at most about a hundred per download.
constexpr std::uint64_t kMinProgressStep = 64 * 1024;

Json optional_json(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// The page says a copy cannot install before offering anything, rather than
// offering an update that "Download and install" would then refuse.
Json offer_json(const Manifest& manifest, const std::string& running_version, std::optional<InstallBlocker> blocker) {
  return Json{{"version", manifest.version_text},
              {"body", manifest.notes},
              {"date", optional_json(manifest.pub_date)},
              {"currentVersion", running_version},
              {"installBlocker", blocker ? Json(install_blocker_code(*blocker)) : Json(nullptr)}};
}

Result<std::chrono::milliseconds> read_timeout(const Json& args) {
  const double milliseconds = args.at("timeoutMs").get<double>();
  // NaN needs its own test because it compares false with everything and would slip past both
  // limits into the conversion. Negative numbers fail here, and infinity is capped below.
  if (std::isnan(milliseconds) || milliseconds < 1)
    return fail("The update check needs a time-out of at least one millisecond.");
  // Compared before the conversion, which a huge number would overflow.
  if (milliseconds >= static_cast<double>(kMaxCheckTime.count())) return kMaxCheckTime;
  // The fraction is dropped, so 1500.9 waits 1500 ms; the lower limit above keeps the result from
  // becoming zero.
  return std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds));
}

// Turns the byte counts of a download into the page's progress events.
class ProgressReporter {
 public:
  // The step is a hundredth of the package but at least 64 KiB: 50,000,000 bytes report every
  // 500,000, while 1,000,000 bytes report every 65,536 instead of every 10,000.
  ProgressReporter(const ProgressSink& sink, std::uint64_t size)
      : sink_(sink), size_(size), step_(std::max(kMinProgressStep, size / 100)) {}

  void started() { sink_(Json{{"event", "Started"}, {"contentLength", size_}}); }

  void received(std::uint64_t bytes) {
    downloaded_ += bytes;
    unreported_ += bytes;
    // The last byte reports whatever the step. For 100,000 bytes in chunks of 40,000, the first
    // chunk is held back, the second reports 80,000 and the final 20,000 go out because the total
    // is reached.
    if (unreported_ >= step_ || downloaded_ == size_) report();
  }

  // Sends any held-back bytes before the closing event, so the chunkLength values add up to the
  // bytes received.
  void finished() {
    if (unreported_ > 0) report();
    sink_(Json{{"event", "Finished"}});
  }

 private:
  void report() {
    sink_(Json{
        {"event", "Progress"}, {"chunkLength", unreported_}, {"downloaded", downloaded_}, {"contentLength", size_}});
    unreported_ = 0;
  }

  // Borrowed, not copied: the sink must outlive the reporter, as the caller's sink does in
  // download().
  const ProgressSink& sink_;
  std::uint64_t size_;
  std::uint64_t step_;
  std::uint64_t downloaded_ = 0;
  // Bytes since the last Progress event, whereas downloaded_ is the running total.
  std::uint64_t unreported_ = 0;
};

std::string stopped_for_closing() {
  return "The update was stopped because Scrivane is closing.";
}

// Called only for transfers that did not complete. The manifest's write callback accepts each
// chunk, so Stopped is put down to closing.
Failure manifest_fetch_failure(const TransferResult& result) {
  switch (result.end) {
    case TransferEnd::BadStatus:
      return fail("Could not reach the update channel: the server answered with status " +
                  std::to_string(result.status) + ".");
    case TransferEnd::OverLimit: return fail("The update manifest is invalid: it is larger than 1 MiB.");
    case TransferEnd::Stopped: return fail(stopped_for_closing());
    case TransferEnd::Unreachable:
    case TransferEnd::Complete: break;
  }
  return fail("Could not reach the update channel: " + result.detail);
}

// What a download that did not end complete and whole tells the page.
Failure download_failure(const TransferResult& result, std::uint64_t size, bool length_differs,
                         const std::optional<std::string>& write_error) {
  // Used for both kinds of short download: one that ended normally with too few bytes and one that
  // broke off midway.
  const std::string counts = std::to_string(result.received) + " of " + std::to_string(size) + " bytes arrived";
  switch (result.end) {
    // A transfer can complete and still land here, when the byte count differs from the
    // manifest's.
    case TransferEnd::Complete: return fail("The update download was cut short: " + counts + ".");
    case TransferEnd::BadStatus:
      return fail("Could not download the update: the server answered with status " + std::to_string(result.status) +
                  ".");
    case TransferEnd::OverLimit:
      return fail("The update package is larger than the manifest announced (" + std::to_string(size) + " bytes).");
    // Stopped has three causes. The callbacks in download() leave a mark when they refuse the
    // length or fail to write, so those are tested first; with neither mark, the stop came from
    // closing.
    case TransferEnd::Stopped:
      if (length_differs)
        return fail("The update package's length differs from the manifest's (" + std::to_string(size) + " bytes).");
      if (write_error) return fail("Could not save the update download: " + *write_error + ".");
      return fail(stopped_for_closing());
    case TransferEnd::Unreachable: break;
  }
  // Bytes that did arrive show that the server was reached, so the message tells a broken download
  // from one that never began.
  if (result.received > 0) return fail("The update download was cut short: " + counts + " (" + result.detail + ").");
  return fail("Could not download the update: " + result.detail);
}

Result<PublicKey> signing_key(const std::string& setting) {
  if (setting.empty())
    return fail("This build of Scrivane has no update-signing key, so it cannot verify or install updates.");
  auto key = parse_public_key_setting(setting);
  if (!key) return fail("The update-signing key of this build is unusable: " + key.error() + ".");
  return key;
}

// Runs an op's body on an updater thread: an exception is recorded by the
// crash capture and answered as an error, and the thread goes on.
template <typename Body>
Result<Json> guarded(const char* op, Body body) {
  // work_loop calls the job without a handler of its own, so an exception leaving it would end the
  // process and the waiters would get no answer.
  try {
    return body();
  } catch (const std::exception& error) {
    crash::record_escaped_exception(op, error.what());
    return fail(std::string("The updater failed unexpectedly: ") + error.what());
  } catch (...) {
    crash::record_escaped_exception(op, crash::kNonTextPayload);
    return fail("The updater failed unexpectedly.");
  }
}

}  // namespace

const char* install_blocker_code(InstallBlocker blocker) {
  switch (blocker) {
    case InstallBlocker::NoSigningKey: return "no_signing_key";
    case InstallBlocker::UnusableSigningKey: return "unusable_signing_key";
    case InstallBlocker::NotPerUserInstallation: return "not_per_user_installation";
    case InstallBlocker::InstallationNotWritable: return "installation_not_writable";
  }
  // Reached only by a value outside the enumeration; each named blocker has returned by now.
  return "not_per_user_installation";
}

UpdaterConfig config_from_build_settings() {
  UpdaterConfig config{std::string("https://") + build_settings::kUpdateHost + "/" + build_settings::kUpdateOwner +
                           "/Scrivane/releases/latest/download/latest.json",
                       build_settings::kUpdatePublicKey, Transport::HttpsOnly};
#ifdef SCRIVANE_UPDATER_TEST_CHANNEL
  // Test builds only: the end-to-end tests serve their own channel on the
  // loopback address, signed with a key they make.
  if (const char* url = std::getenv("SCRIVANE_UPDATE_MANIFEST_URL"); url != nullptr && *url != '\0')
    config.manifest_url = url;
  // Unlike the address, an empty key is taken over as it is, which lets a test run a copy without
  // a key.
  if (const char* key = std::getenv("SCRIVANE_UPDATE_PUBKEY"); key != nullptr) config.public_key = key;
  config.transport = Transport::HttpsOrLoopback;
#endif
  return config;
}

std::vector<ipc::ArgSpec> check_arguments() {
  return {{"timeoutMs", ArgType::Number}};
}

std::vector<ipc::ArgSpec> download_and_install_arguments() {
  return {};
}

// Members are built in the order the class declares them, so the version text must stay declared
// before the parsed version that reads it. A version that does not parse is kept as a failure and
// reported by checks and installs. No thread starts here.
Updater::Updater(UpdaterConfig config, std::string running_version, Result<std::filesystem::path> running_binary,
                 InstallSeams seams)
    : config_(std::move(config)),
      running_version_text_(std::move(running_version)),
      running_version_(parse_version(running_version_text_)),
      running_binary_(std::move(running_binary)),
      seams_(std::move(seams)) {}

Updater::~Updater() {
  // Set before taking the lock, so a transfer under way starts to end at once.
  stopping_ = true;
  {
    std::lock_guard guard(jobs_lock_);
    // Changed under the lock so that the worker cannot test its wait condition, miss the change
    // and then sleep through the notification.
    closing_ = true;
  }
  job_ready_.notify_one();
  // Without any job there is no thread to join. With one, the join keeps the members alive until
  // the loop has stopped using them.
  if (worker_.joinable()) worker_.join();
}

// Has three outcomes: a free slot takes the job, a check joins a running check, and any other
// overlap is refused.
void Updater::run_job(Job job, std::function<Result<Json>()> work, ipc::Reply reply) {
  {
    std::lock_guard guard(jobs_lock_);
    if (!running_) {
      // Started before the slot is taken, so a thread that cannot start
      // leaves the slot free.
      if (!worker_.joinable()) worker_ = std::thread([this] { work_loop(); });
      running_ = job;
      work_ = std::move(work);
      waiters_.push_back(std::move(reply));
      // A thread just started may not be waiting yet. It still finds the job, because it needs
      // jobs_lock_ first and then tests work_ before sleeping.
      job_ready_.notify_one();
      return;
    }
    if (job == Job::Check && *running_ == Job::Check) {
      // Only the reply is kept. The second check's own work is dropped, so the time-out of the
      // first one applies to both.
      waiters_.push_back(std::move(reply));
      return;
    }
  }
  // Sent after the lock is released, so a reply that calls run_job again does not deadlock.
  reply(fail(kBusyMessage));
}

void Updater::work_loop() {
  const crash::ThreadSignalStack signal_stack;
  std::unique_lock lock(jobs_lock_);
  for (;;) {
    // A job accepted just before closing still runs, so that its waiters
    // are answered; with the transfers stopped it ends at once.
    job_ready_.wait(lock, [this] { return work_ != nullptr || closing_; });
    // Waiting work is looked at before closing_, so the loop ends only once the slot holds nothing
    // more to run.
    if (work_ == nullptr) return;
    // Emptying work_ keeps the job from running twice. running_ stays set, so requests arriving
    // meanwhile still see the slot as taken.
    const std::function<Result<Json>()> work = std::exchange(work_, nullptr);
    lock.unlock();
    // Runs unlocked so that run_job can add waiters or refuse requests while the job blocks.
    const Result<Json> answer = work();
    lock.lock();
    // The slot frees as the answer goes out: a check asked for from here on
    // asks the channel afresh.
    const std::vector<ipc::Reply> waiters = std::exchange(waiters_, {});
    // Cleared under the same lock that took the waiters. With a gap between the two, a check could
    // join a job whose answers were already being handed out and be left waiting.
    running_.reset();
    lock.unlock();
    for (const ipc::Reply& reply : waiters) reply(answer);
    lock.lock();
  }
}

Result<Manifest> Updater::fetch_manifest(std::chrono::milliseconds timeout) {
  // The address is checked before any request is made, and the message names it because it comes
  // from the configuration.
  if (auto allowed = check_address(config_.manifest_url, config_.transport); !allowed)
    return fail("The update channel address " + config_.manifest_url + " " + allowed.error() + ".");
  std::string text;
  TransferRequest request{config_.manifest_url, config_.transport, kMaxManifestBytes, timeout, &stopping_};
  // Gathers the chunks in a local string, which outlives the transfer because the call returns
  // only with its result. The first, empty callback means that nothing is done when the transfer
  // starts.
  TransferCallbacks callbacks{{}, [&text](std::string_view chunk) {
                                text.append(chunk);
                                return true;
                              }};
  const TransferResult result = transfer(request, callbacks);
  if (result.end != TransferEnd::Complete) return manifest_fetch_failure(result);
  return parse_manifest(text, config_.transport);
}

// A failed fetch returns before the offer is touched, so an offer from an earlier check survives
// it.
Result<std::optional<Manifest>> Updater::check(std::chrono::milliseconds timeout) {
  if (!running_version_) return fail("This version of Scrivane (" + running_version_text_ + ") cannot be compared.");
  auto manifest = fetch_manifest(timeout);
  if (!manifest) return fail(manifest.error());
  // Taken only after the fetch, so a slow channel does not hold the lock for the whole time-out.
  std::lock_guard guard(offer_lock_);
  // Equal counts as not newer: with 1.2.0 running, 1.2.0+b offers nothing, while 1.2.1-rc.1 is an
  // offer. Clearing the old offer keeps a later install from using one the channel has withdrawn.
  if (compare(manifest.value().version, running_version_.value()) <= 0) {
    offer_.reset();
    return std::optional<Manifest>();
  }
  // Copied for a later install before the original is moved into the answer; the other order would
  // store a moved-from manifest.
  offer_ = manifest.value();
  return std::optional<Manifest>(std::move(manifest).value());
}

std::optional<InstallBlocker> Updater::install_blocker() const {
  // The first blocker found wins, so a copy that has no key and also runs from the wrong folder
  // reports the missing key.
  if (config_.public_key.empty()) return InstallBlocker::NoSigningKey;
  if (!parse_public_key_setting(config_.public_key)) return InstallBlocker::UnusableSigningKey;
  if (!running_binary_) return InstallBlocker::NotPerUserInstallation;
  const std::optional<InstallationFault> fault = installation_fault(running_binary_.value());
  if (!fault) return std::nullopt;
  // Every fault other than an unwritable folder is shown as not being a per-user installation.
  return *fault == InstallationFault::NotWritable ? InstallBlocker::InstallationNotWritable
                                                  : InstallBlocker::NotPerUserInstallation;
}

Result<Manifest> Updater::manifest_to_install() {
  {
    std::lock_guard guard(offer_lock_);
    // Needs no second comparison, because check() stores a manifest only when it is newer. The
    // lock is released before the fetch below, which may take two minutes.
    if (offer_) return *offer_;
  }
  if (!running_version_) return fail("This version of Scrivane (" + running_version_text_ + ") cannot be compared.");
  auto manifest = fetch_manifest(kInstallCheckTime);
  if (!manifest) return fail(manifest.error());
  if (compare(manifest.value().version, running_version_.value()) <= 0)
    return fail("The update channel offers version " + manifest.value().version_text +
                ", which is not newer than this version (" + running_version_text_ + "); nothing was installed.");
  return manifest;
}

Result<void> Updater::download(const Package& package, DownloadFile& file, const ProgressSink& progress) {
  ProgressReporter reporter(progress, package.size);
  bool length_differs = false;
  std::optional<std::string> write_error;
  TransferCallbacks callbacks;
  // A length that differs from the manifest's stops the transfer before Started is sent. A server
  // that announces none is let through, and the byte count at the end decides.
  callbacks.started = [&](std::optional<std::uint64_t> announced) {
    length_differs = announced && *announced != package.size;
    if (!length_differs) reporter.started();
    return !length_differs;
  };
  callbacks.write = [&](std::string_view chunk) {
    if (auto appended = file.append(chunk); !appended) {
      // Kept aside because the transfer only reports that it was stopped; download_failure needs
      // the reason.
      write_error = appended.error();
      return false;
    }
    // Counted only after the append succeeded, so the page never sees progress for bytes that were
    // not saved.
    reporter.received(chunk.size());
    return true;
  };
  // No limit on the whole download, which may be large on a slow line; the
  // connect and stall limits end a dead one.
  const TransferRequest request{package.url, config_.transport, package.size, std::chrono::milliseconds(0), &stopping_};
  const TransferResult result = transfer(request, callbacks);
  // Completion alone is not enough: with 1,000 bytes expected and 900 received without an
  // announced length, the transfer may still end normally.
  if (result.end != TransferEnd::Complete || result.received != package.size)
    return download_failure(result, package.size, length_differs, write_error);
  reporter.finished();
  return {};
}

Result<void> Updater::install_checked(const Installation& installation, const ProgressSink& progress) {
  // Read before anything is fetched, so a build that cannot verify a package does not download
  // one.
  auto key = signing_key(config_.public_key);
  if (!key) return fail(key.error());
  auto manifest = manifest_to_install();
  if (!manifest) return fail(manifest.error());
  const Package& package = manifest.value().package;

  // Stays in scope until the function returns, so it covers the clean-up, the download and the
  // unpacking.
  auto lock = InstallLock::acquire(installation);
  if (!lock) return fail(lock.error());
  // Must come before the new download file is created, which the clean-up could otherwise take for
  // a leftover.
  remove_leftovers(installation);
  auto file = DownloadFile::create(installation);
  if (!file) return fail(file.error());
  SCRIVANE_TRY(download(package, file.value(), progress));

  // The whole file is checked before any of it is unpacked.
  if (auto verified = verify_file(file.value().path(), package.signature, key.value()); !verified)
    return fail("The update package failed signature verification: " + verified.error() + ". Nothing was installed.");
  return install_package(file.value().path(), installation, manifest.value().version_text, seams_);
}

Result<void> Updater::download_and_install(const ProgressSink& progress) {
  if (installed_) return fail("An update has already been installed; restart Scrivane to use it.");
  // The exchange tests and sets in one step, so of two simultaneous callers only one goes on, even
  // when they do not come through run_job.
  if (installing_.exchange(true)) return fail("An update is already being installed.");
  // Clears the flag on every way out, exceptions included. It is declared after the test above, so
  // a refused caller does not clear the flag of the install still running.
  struct Clear {
    std::atomic_bool& flag;
    ~Clear() { flag = false; }
  } clear{installing_};

  if (!running_binary_) return fail(running_binary_.error());
  auto installation = find_installation(running_binary_.value());
  if (!installation) return fail(installation.error());
  SCRIVANE_TRY(install_checked(installation.value(), progress));
  // Set only after success, so a failed install can be tried again. Nothing resets it, and further
  // installs are refused until the restart.
  installed_ = true;
  std::lock_guard guard(offer_lock_);
  offer_.reset();
  return {};
}

// The handlers hold `updater` by reference, so it must outlive every request the dispatcher
// delivers.
void register_updater_ops(ipc::Dispatcher& dispatcher, Updater& updater, EventSink events) {
  dispatcher.add(kCheckOp, check_arguments(), [&updater](const Json& args, ipc::Reply reply) {
    auto timeout = read_timeout(args);
    // A bad time-out is answered on the calling thread and takes no job slot.
    if (!timeout) return reply(fail(timeout.error()));
    updater.run_job(
        Job::Check,
        [&updater, timeout = timeout.value()] {
          return guarded(kCheckOp, [&]() -> Result<Json> {
            auto offer = updater.check(timeout);
            if (!offer) return fail(offer.error());
            // No newer version is a successful answer of null, distinct from the failure above.
            if (!offer.value()) return Json(nullptr);
            return offer_json(*offer.value(), updater.running_version(), updater.install_blocker());
          });
        },
        std::move(reply));
  });
  dispatcher.add(kDownloadAndInstallOp, download_and_install_arguments(),
                 [&updater, events = std::move(events)](const Json&, ipc::Reply reply) {
                   // The job gets its own copy of `events`, because it runs after this handler has
                   // returned. The progress sink inside may borrow that copy, which lives as long
                   // as the job.
                   updater.run_job(
                       Job::Install,
                       [&updater, events] {
                         return guarded(kDownloadAndInstallOp, [&]() -> Result<Json> {
                           auto installed = updater.download_and_install(
                               [&events](const Json& payload) { events(kProgressChannel, payload); });
                           if (!installed) return fail(installed.error());
                           return Json(nullptr);
                         });
                       },
                       std::move(reply));
                 });
}

}  // namespace scrivane::updater
