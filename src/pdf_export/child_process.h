// Runs one helper program to completion or to its time limit, the way a
// conversion needs it: never through a shell, with exactly the arguments and
// environment given, input from /dev/null, output kept up to a bound, and the
// program together with everything it started ended when time is up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace scrivane::pdf_export {

// Raised from any thread to end a run early (the application is closing).
// Wakes a run that is waiting; stays raised.
class StopSignal {
 public:
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void raise();
  bool raised() const { return raised_.load(); }
  // Readable once raised; -1 when no event descriptor could be made, and the
  // run then looks at raised() every tenth of a second instead.
  int wake_fd() const { return wake_.get(); }

 private:
  std::atomic_bool raised_{false};
  UniqueFd wake_;
};

struct Command {
  std::filesystem::path program;         // absolute
  std::vector<std::string> arguments;    // after the program's own name
  std::vector<std::string> environment;  // "NAME=value": the whole environment
  std::filesystem::path working_directory;
};

struct RunLimits {
  std::chrono::milliseconds time_limit{60'000};
  std::size_t output_bytes = 64 * 1024;  // of standard output and error together; the rest is read and dropped
};

enum class RunEnd { Exited, TimedOut, Stopped };

struct RunOutcome {
  RunEnd end = RunEnd::Exited;
  int exit_code = -1;  // the program's exit status; -1 when a signal ended it (so after any time-out or stop)
  std::string output;  // standard output and error, interleaved as written, cut at RunLimits::output_bytes
};

// Starts `command` as the leader of a process group of its own and waits for
// it on the calling thread. When the time limit passes or `stop` is raised the
// whole group is killed (SIGKILL); once the program has exited by itself, any
// process it left behind in its group is killed as well. Returns when the
// program has been reaped and every process holding its output has gone (or,
// for one that escaped the group, after a short grace). Fails only when the
// program could not be started, with the system's reason.
Result<RunOutcome> run_command(const Command& command, const RunLimits& limits, const StopSignal& stop);

}  // namespace scrivane::pdf_export
