#include "pdf_export/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace scrivane::pdf_export {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks again when the system gave no descriptor to wake it.
constexpr std::chrono::milliseconds kFallbackTick{100};
// How long a process that left the group, yet still holds the output, is
// waited for once the group is gone.
constexpr std::chrono::milliseconds kDrainGrace{5'000};

// Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without C
// linkage, so C++ cannot call it by name.
int open_pidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::string system_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Standard input from /dev/null, both outputs into the pipe, the working
// folder given, and no other descriptor of ours (a database, the display
// connection) carried into the program.
int describe_files(SpawnActions& actions, const Command& command, int output_fd) {
  if (int error = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0))
    return error;
  if (int error = ::posix_spawn_file_actions_adddup2(actions.get(), output_fd, STDOUT_FILENO)) return error;
  if (int error = ::posix_spawn_file_actions_adddup2(actions.get(), output_fd, STDERR_FILENO)) return error;
  if (int error = ::posix_spawn_file_actions_addchdir_np(actions.get(), command.working_directory.c_str()))
    return error;
  return ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
}

// A process group of its own, so that everything the program starts can be
// ended with it; no signal blocked or ignored that this process (or the
// toolkit in it) blocks or ignores.
int describe_process(SpawnAttributes& attributes) {
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (int error = ::posix_spawnattr_setflags(attributes.get(), flags)) return error;
  if (int error = ::posix_spawnattr_setpgroup(attributes.get(), 0)) return error;
  if (int error = ::posix_spawnattr_setsigmask(attributes.get(), &none)) return error;
  return ::posix_spawnattr_setsigdefault(attributes.get(), &all);
}

// The NULL-terminated array exec wants, pointing into `texts`.
std::vector<char*> exec_array(const std::vector<std::string>& texts, const std::string* first = nullptr) {
  std::vector<char*> pointers;
  if (first) pointers.push_back(const_cast<char*>(first->c_str()));
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

Result<pid_t> spawn(const Command& command, int output_fd) {
  SpawnActions actions;
  SpawnAttributes attributes;
  if (int error = describe_files(actions, command, output_fd)) return fail(system_text(error));
  if (int error = describe_process(attributes)) return fail(system_text(error));
  const std::string program = command.program.string();
  std::vector<char*> argv = exec_array(command.arguments, &program);
  std::vector<char*> envp = exec_array(command.environment);
  pid_t pid = 0;
  if (int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data()))
    return fail(system_text(error));
  return pid;
}

// The started program and its process group. Until the program is reaped,
// its pid (and so the group's id) cannot be handed to another process, so
// the group is only ever signalled before reaping. Going away, it kills and
// reaps whatever is left: no run leaves a process behind.
class ChildGroup {
 public:
  explicit ChildGroup(pid_t pid) : pid_(pid), pidfd_(open_pidfd(pid)) {}
  ~ChildGroup() {
    if (reaped_) return;
    kill_group();
    reap();
  }
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  // Readable once the program has exited; -1 when the system has no pidfd.
  int exit_fd() const { return pidfd_.get(); }

  // True once the program has exited; it stays unreaped until reap().
  bool has_exited() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  }

  void kill_group() const { ::kill(-pid_, SIGKILL); }

  // Waits for the program itself; answers its exit status, or -1 when a
  // signal ended it.
  int reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_;
  UniqueFd pidfd_;
  bool reaped_ = false;
};

// Keeps the first `limit` bytes of what the program writes and reads the rest
// away, so that a talkative program never stalls on a full pipe.
class OutputCollector {
 public:
  explicit OutputCollector(std::size_t limit) : limit_(limit) {}

  // Reads what is there; false at the end of the output.
  bool read_from(int fd) {
    std::array<char, 16 * 1024> buffer;
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    const std::size_t room = limit_ - std::min(limit_, text_.size());
    text_.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    return true;
  }

  std::string take() { return std::move(text_); }

 private:
  std::size_t limit_;
  std::string text_;
};

int poll_timeout(Clock::duration left, bool can_be_woken) {
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
  if (!can_be_woken) wait = std::min(wait, kFallbackTick);
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60 * 60 * 1000));
}

// Waits until the program exits, the deadline passes or `stop` is raised,
// collecting output meanwhile.
Result<RunEnd> wait_for_end(ChildGroup& child, UniqueFd& output, OutputCollector& collected, Clock::time_point deadline,
                            const StopSignal& stop) {
  for (;;) {
    if (child.has_exited()) return RunEnd::Exited;
    if (stop.raised()) return RunEnd::Stopped;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return RunEnd::TimedOut;
    std::array<pollfd, 3> watched{
        {{output.get(), POLLIN, 0}, {child.exit_fd(), POLLIN, 0}, {stop.wake_fd(), POLLIN, 0}}};
    const bool can_be_woken = child.exit_fd() >= 0 && stop.wake_fd() >= 0;
    if (::poll(watched.data(), watched.size(), poll_timeout(left, can_be_woken)) < 0 && errno != EINTR)
      return fail(system_text(errno));
    if (output && watched[0].revents != 0 && !collected.read_from(output.get())) output.reset();
  }
}

// Reads what is left of the output once the group is gone.
void drain(UniqueFd& output, OutputCollector& collected) {
  const auto deadline = Clock::now() + kDrainGrace;
  while (output) {
    pollfd watched{output.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, poll_timeout(deadline - Clock::now(), true));
    if (ready == 0 || (ready < 0 && errno != EINTR)) return;
    if (ready > 0 && !collected.read_from(output.get())) output.reset();
  }
}

}  // namespace

StopSignal::StopSignal() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopSignal::raise() {
  raised_.store(true);
  if (!wake_) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

Result<RunOutcome> run_command(const Command& command, const RunLimits& limits, const StopSignal& stop) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(system_text(errno));
  UniqueFd output(ends[0]);
  UniqueFd output_end(ends[1]);
  const auto deadline = Clock::now() + limits.time_limit;
  auto started = spawn(command, output_end.get());
  // From here only the program and what it starts hold the writing end, so
  // the output ends once every one of them has gone.
  output_end.reset();
  if (!started) return fail(started.error());

  ChildGroup child(started.value());
  OutputCollector collected(limits.output_bytes);
  auto end = wait_for_end(child, output, collected, deadline, stop);
  if (!end) return fail(end.error());  // the group is killed and reaped on the way out
  child.kill_group();
  const int status = child.reap();
  drain(output, collected);
  return RunOutcome{end.value(), end.value() == RunEnd::Exited ? status : -1, collected.take()};
}

}  // namespace scrivane::pdf_export
