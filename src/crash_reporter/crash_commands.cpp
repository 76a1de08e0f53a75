#include "crash_reporter/crash_commands.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "crash_reporter/crash_hook.h"
#include "crash_reporter/pending_files.h"

namespace scrivane::crash {
namespace {

constexpr const char* kDrainOp = "crash_drain_pending_rust_reports";
constexpr const char* kAcknowledgeOp = "crash_ack_pending_rust_files";

// The drain's answer; an exception is recorded and answered as an error,
// since the dispatcher that would catch it is on another thread.
Result<std::string> drained_rows() {
  try {
    auto rows = drain_pending_records();
    if (!rows) return fail(rows.error());
    return rows_to_json(rows.value());
  } catch (const std::exception& error) {
    record_escaped_exception(kDrainOp, error.what());
    return fail(error.what());
  } catch (...) {
    record_escaped_exception(kDrainOp, kNonTextPayload);
    return fail(std::string("Command ") + kDrainOp + " failed.");
  }
}

// A reply that throws must not end the worker, which serves later drains.
void answer(const ipc::TextReply& reply, Result<std::string> result) {
  try {
    reply(std::move(result));
  } catch (const std::exception& error) {
    record_escaped_exception(std::string(kDrainOp) + " reply", error.what());
  } catch (...) {
    record_escaped_exception(std::string(kDrainOp) + " reply", kNonTextPayload);
  }
}

// One thread, started at the first drain, that runs the drains in the order
// they were asked for. Going away, it answers every drain already queued and
// then ends; its owner waits for that.
class DrainWorker {
 public:
  DrainWorker() = default;
  DrainWorker(const DrainWorker&) = delete;
  DrainWorker& operator=(const DrainWorker&) = delete;

  void post(ipc::TextReply reply) {
    std::lock_guard guard(lock_);
    waiting_.push_back(std::move(reply));
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    wake_.notify_one();
  }

 private:
  void run(std::stop_token stop) {
    ThreadSignalStack signal_stack;
    for (;;) {
      ipc::TextReply reply;
      {
        std::unique_lock guard(lock_);
        if (!wake_.wait(guard, stop, [this] { return !waiting_.empty(); })) return;
        reply = std::move(waiting_.front());
        waiting_.pop_front();
      }
      answer(reply, drained_rows());
    }
  }

  std::mutex lock_;
  std::condition_variable_any wake_;
  std::deque<ipc::TextReply> waiting_;
  // Last, so that it is stopped and joined before the members it uses go.
  std::jthread thread_;
};

}  // namespace

void register_crash_commands(ipc::Dispatcher& dispatcher) {
  using ipc::ArgType;
  // Owned by the handler, and so by the dispatcher: the worker is joined when
  // the op table goes.
  auto worker = std::make_shared<DrainWorker>();
  dispatcher.add_text(kDrainOp, {},
                      [worker](const ipc::Json&, ipc::TextReply reply) { worker->post(std::move(reply)); });
  dispatcher.add_sync(
      kAcknowledgeOp, {{"fileNames", ArgType::StringArray}}, [](const ipc::Json& args) -> Result<ipc::Json> {
        auto acknowledged = acknowledge_pending_files(args["fileNames"].get<std::vector<std::string>>());
        if (!acknowledged) return fail(acknowledged.error());
        return ipc::Json(nullptr);
      });
}

}  // namespace scrivane::crash
