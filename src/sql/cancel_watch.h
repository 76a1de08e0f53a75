// A watch, from a thread of its own, over what a PostgreSQL connection is
// running for the page: past its deadline, or once the bridge is shutting
// down, the statement is cancelled (PQcancel), and if the server has not
// answered soon after, the connection's socket is shut so that the call
// returns whatever the server or the network does. The server's own
// statement_timeout should come first; this is what holds when it does not.
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sql/statement_guard.h"

namespace scrivane::sql {

class CancelWatch {
 public:
  enum class Stopped { No, TimeLimit, Shutdown };

  // `stop_at`: the bridge's shutdown moment in SteadyClock ticks, or null.
  explicit CancelWatch(const std::atomic<SteadyClock::rep>* stop_at);
  ~CancelWatch();
  CancelWatch(const CancelWatch&) = delete;
  CancelWatch& operator=(const CancelWatch&) = delete;

  // From now until disarm, what runs on `connection` must end by `deadline`.
  void arm(PGconn* connection, SteadyClock::time_point deadline);
  // Ends the watch; answers whether, and why, it stopped the call.
  Stopped disarm();

 private:
  void run();
  void stop_if_due(SteadyClock::time_point now);

  const std::atomic<SteadyClock::rep>* stop_at_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool armed_ = false;   // guarded by mutex_
  bool ending_ = false;  // guarded by mutex_
  PGcancel* cancel_ = nullptr;
  int socket_ = -1;
  SteadyClock::time_point deadline_{};
  SteadyClock::time_point force_at_{};
  Stopped stopped_ = Stopped::No;
  bool forced_ = false;
  std::thread thread_;  // last, so that it starts once the rest is ready
};

}  // namespace scrivane::sql
