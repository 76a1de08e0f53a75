#include "crash_reporter/crash_hook.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "crash_reporter/crash_record.h"
#include "crash_reporter/pending_files.h"
#include "crash_reporter/scrub.h"
#include "crash_reporter/stack_trace.h"
#include "crash_reporter/throw_stack.h"

namespace scrivane::crash {
namespace {

// Symbol lookup and the patterns need far more than the default signal stack.
constexpr size_t kSignalStackBytes = 512 * 1024;
// A record that cannot be finished in this time (a lock held by the failed
// code) gives way to the default action of SIGALRM: the process ends.
constexpr unsigned kFatalRecordSeconds = 10;

struct FatalSignal {
  int number;
  const char* name;
};
constexpr std::array<FatalSignal, 5> kFatalSignals{{
    {SIGSEGV, "SIGSEGV"},
    {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},
    {SIGABRT, "SIGABRT"},
}};

std::atomic_bool installed{false};
// Set by the first fatal failure: the abort() that follows std::terminate,
// or a fault inside the recording itself, is handed on without a second record.
std::atomic_bool fatal_failure_recorded{false};
std::terminate_handler previous_terminate = nullptr;
std::array<struct sigaction, kFatalSignals.size()> previous_actions{};

FailureReport failure_at(std::string message, const StackTrace& trace, const SourcePosition& position) {
  FailureReport failure;
  failure.message = std::move(message);
  failure.stack_trace = trace.text;
  failure.file = position.file;
  failure.line = static_cast<unsigned>(position.line);
  failure.column = static_cast<unsigned>(position.column);
  return failure;
}

// What failed: an exception (escaped to a boundary, or to std::terminate),
// or a fatal signal, which may arrive while an unrelated exception is being
// handled and must not be reported as that exception.
enum class FailureKind { Exception, Signal };

// An exception is reported where it was thrown, when the throw hook saw that;
// otherwise where `where` says (a boundary, with the stack already unwound),
// or where the stack shows it (a fatal failure, from the failing frame).
FailureReport describe_failure(std::string message, FailureKind kind, const std::source_location* where) {
  const std::optional<ThrowStack> thrown =
      kind == FailureKind::Exception ? current_exception_throw_stack() : std::nullopt;
  if (thrown) {
    const StackTrace trace = describe_throw_stack(*thrown);
    return failure_at(std::move(message), trace, trace.first_own_position);
  }
  if (where == nullptr) {
    const StackTrace trace = capture_stack_trace(CallerFrames::KeepAll);
    return failure_at(std::move(message), trace, trace.first_known_position);
  }
  const StackTrace trace = capture_stack_trace(CallerFrames::SkipLibraryCallers);
  const SourcePosition position{where->file_name(), static_cast<int>(where->line()), static_cast<int>(where->column())};
  return failure_at(std::move(message), trace, position);
}

void record_failure(std::string message, FailureKind kind, const std::source_location* where) {
  const FailureReport failure = describe_failure(std::move(message), kind, where);
  const long pid = static_cast<long>(getpid());
  (void)write_pending_record(make_pending_record(failure, crash_time_now(), pid), pid);
}

// Never lets anything escape: a failure hook that fails must not hide the
// failure it was recording.
void record_failure_quietly(std::string message, FailureKind kind, const std::source_location* where) noexcept {
  try {
    record_failure(std::move(message), kind, where);
  } catch (...) {
  }
}

std::string current_exception_text() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "std::terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return std::string(kNonTextPayload);
  }
}

[[noreturn]] void on_terminate() {
  if (!fatal_failure_recorded.exchange(true)) {
    std::string message;
    try {
      message = current_exception_text();
    } catch (...) {
      message = std::string(kNonTextPayload);
    }
    record_failure_quietly(std::move(message), FailureKind::Exception, nullptr);
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

const FatalSignal* fatal_signal(int number) {
  for (const FatalSignal& signal : kFatalSignals)
    if (signal.number == number) return &signal;
  return nullptr;
}

// Restores the action found at installation and gives it the signal. A
// default or ignoring action gets the signal again once this handler returns
// (it is blocked until then), which ends the process as it would have.
void hand_on(int number, siginfo_t* info, void* context) {
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i].number != number) continue;
    const struct sigaction& previous = previous_actions[i];
    sigaction(number, &previous, nullptr);
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(number, info, context);
      return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(number);
      return;
    }
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
}

void on_fatal_signal(int number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (!fatal_failure_recorded.exchange(true)) {
    alarm(kFatalRecordSeconds);
    const FatalSignal* signal = fatal_signal(number);
    record_failure_quietly(std::string("fatal signal ") + (signal ? signal->name : "unknown"), FailureKind::Signal,
                           nullptr);
    alarm(0);
  }
  errno = saved_errno;
  hand_on(number, info, context);
}

void install_signal_handlers() {
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kFatalSignals[i].number, &action, &previous_actions[i]);
  }
}

}  // namespace

ThreadSignalStack::ThreadSignalStack() {
  if (sigaltstack(nullptr, &previous_) != 0) return;
  const bool big_enough = (previous_.ss_flags & SS_DISABLE) == 0 && previous_.ss_size >= kSignalStackBytes;
  if (big_enough) return;
  void* memory = mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kSignalStackBytes;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kSignalStackBytes);
    return;
  }
  memory_ = memory;
}

ThreadSignalStack::~ThreadSignalStack() {
  if (memory_ == nullptr) return;
  if ((previous_.ss_flags & SS_DISABLE) != 0) {
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    sigaltstack(&disabled, nullptr);
  } else {
    sigaltstack(&previous_, nullptr);
  }
  munmap(memory_, kSignalStackBytes);
}

void install_crash_hook() {
  if (installed.exchange(true)) return;
  // What recording needs is made ready while the process is healthy.
  prepare_patterns();
  prepare_stack_capture();
  // The main thread's stack lives as long as the process.
  static ThreadSignalStack main_thread_stack;
  previous_terminate = std::set_terminate(on_terminate);
  install_signal_handlers();
}

void record_escaped_exception(std::string_view boundary, std::string_view what, std::source_location where) {
  std::fprintf(stderr, "scrivane: %.*s failed: %.*s\n", static_cast<int>(boundary.size()), boundary.data(),
               static_cast<int>(what.size()), what.data());
  std::string message(boundary);
  message += ": ";
  message += what;
  record_failure_quietly(std::move(message), FailureKind::Exception, &where);
}

}  // namespace scrivane::crash
