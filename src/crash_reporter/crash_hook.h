// Process-wide failure capture. Installed before anything else at start-up so
// a failure in any later step is seen. Every native failure becomes a
// scrubbed record in the pending folder (pending_files.h) and is then handed
// on to whatever handled it before:
//   - an exception escaping a command, service or worker thread, caught at
//     that boundary, which answers with an error and goes on;
//   - std::terminate;
//   - the fatal signals SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, handled
//     on an alternate signal stack so a stack overflow is recorded too.
#pragma once

#include <signal.h>

#include <source_location>
#include <string_view>

namespace scrivane::crash {

// Idempotent; call first thing in main(). Keeps the terminate handler and
// signal actions found, to hand failures on to them.
void install_crash_hook();

// Records an exception that escaped a boundary (`boundary` names it: a
// command, "scrivane::sql::Bridge worker"); `what` is its text, or
// kNonTextPayload when it had none. Printed to standard error as well.
// Called from inside the boundary's catch block, the record names where the
// exception was thrown and carries the stack of that moment; `where` (the
// catch) serves only when the throw was not seen (thrown on another thread).
void record_escaped_exception(std::string_view boundary, std::string_view what,
                              std::source_location where = std::source_location::current());

// Gives the calling thread an alternate signal stack big enough for the
// crash hook, for the life of the object; the thread's previous one comes
// back afterwards. Threads the core starts hold one.
class ThreadSignalStack {
 public:
  ThreadSignalStack();
  ~ThreadSignalStack();
  ThreadSignalStack(const ThreadSignalStack&) = delete;
  ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

 private:
  void* memory_ = nullptr;
  stack_t previous_{};
};

}  // namespace scrivane::crash
