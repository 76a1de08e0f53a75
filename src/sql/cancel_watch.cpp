#include "sql/cancel_watch.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>

namespace scrivane::sql {
namespace {

// How long the server has to answer a cancel before the socket is shut.
constexpr std::chrono::milliseconds kAnswerToCancel{1'000};
// How often an armed watch looks at the bridge's shutdown moment, which
// another thread may set at any time without waking it.
constexpr std::chrono::milliseconds kShutdownLook{50};

}  // namespace

CancelWatch::CancelWatch(const std::atomic<SteadyClock::rep>* stop_at)
    : stop_at_(stop_at), thread_([this] { run(); }) {}

CancelWatch::~CancelWatch() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (cancel_ != nullptr) PQfreeCancel(cancel_);
}

void CancelWatch::arm(PGconn* connection, SteadyClock::time_point deadline) {
  {
    std::lock_guard lock(mutex_);
    if (cancel_ != nullptr) PQfreeCancel(cancel_);
    // Taken now: a connection opened again has another server process.
    cancel_ = PQgetCancel(connection);
    socket_ = PQsocket(connection);
    deadline_ = deadline;
    stopped_ = Stopped::No;
    forced_ = false;
    armed_ = true;
  }
  wake_.notify_one();
}

CancelWatch::Stopped CancelWatch::disarm() {
  std::lock_guard lock(mutex_);
  armed_ = false;
  return stopped_;
}

void CancelWatch::stop_if_due(SteadyClock::time_point now) {
  const bool shutting_down =
      stop_at_ != nullptr && now.time_since_epoch().count() >= stop_at_->load(std::memory_order_relaxed);
  if (stopped_ == Stopped::No && (shutting_down || now >= deadline_)) {
    stopped_ = shutting_down ? Stopped::Shutdown : Stopped::TimeLimit;
    std::array<char, 256> error{};
    if (cancel_ != nullptr) PQcancel(cancel_, error.data(), static_cast<int>(error.size()));
    // A desk that is closing does not wait for the server's answer.
    force_at_ = shutting_down ? now : now + kAnswerToCancel;
  }
  if (stopped_ != Stopped::No && !forced_ && now >= force_at_ && socket_ >= 0) {
    ::shutdown(socket_, SHUT_RDWR);
    forced_ = true;
  }
}

void CancelWatch::run() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!armed_) {
      wake_.wait(lock);
      continue;
    }
    const SteadyClock::time_point now = SteadyClock::now();
    stop_if_due(now);
    SteadyClock::time_point next = now + kShutdownLook;
    if (stopped_ == Stopped::No)
      next = std::min(next, deadline_);
    else if (!forced_)
      next = std::min(next, force_at_);
    wake_.wait_until(lock, next);
  }
}

}  // namespace scrivane::sql
