#include "crash_reporter/crash_hook.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace scrivane::crash {
namespace {

std::atomic_bool installed{false};
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void on_terminate() {
  std::string what = "std::terminate called";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      what = std::string("uncaught exception: ") + error.what();
    } catch (...) {
      what = "uncaught exception of unknown type";
    }
  }
  std::fprintf(stderr, "scrivane: %s\n", what.c_str());
  if (previous_terminate) previous_terminate();
  std::abort();
}

}  // namespace

void install_crash_hook() {
  if (installed.exchange(true)) return;
  previous_terminate = std::set_terminate(on_terminate);
}

void record_escaped_exception(std::string_view where, std::string_view what) {
  std::fprintf(stderr, "scrivane: %.*s failed: %.*s\n", static_cast<int>(where.size()), where.data(),
               static_cast<int>(what.size()), what.data());
}

}  // namespace scrivane::crash
