#include "crash_reporter/throw_stack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace scrivane::crash {
namespace {

// Exceptions caught and handled inside the core (a retried parse, say) fill
// these slots too; eight leave room for those between a failure's throw and
// its boundary.
constexpr std::size_t kRememberedThrows = 8;

struct ThrowRecord {
  const void* object = nullptr;
  const std::type_info* type = nullptr;
  ThrowStack stack;
};

// Constant-initialised, so that a thread's first throw needs no set-up.
thread_local ThrowRecord remembered[kRememberedThrows];
thread_local std::size_t next_slot;
// Set while a boundary looks up the exception it handles, whose rethrow is
// not a new throw.
thread_local bool looking_up;

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

// The __cxa_throw this one stands in front of: the C++ runtime's, or a
// sanitizer's wrapper of it.
ThrowFunction next_throw() {
  static std::atomic<ThrowFunction> next{nullptr};
  ThrowFunction found = next.load(std::memory_order_acquire);
  if (found == nullptr) {
    found = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    next.store(found, std::memory_order_release);
  }
  return found;
}

void remember_throw(const void* object, const std::type_info* type) {
  if (looking_up) return;
  ThrowRecord& record = remembered[next_slot];
  next_slot = (next_slot + 1) % kRememberedThrows;
  record.object = object;
  record.type = type;
  const int count = backtrace(record.stack.addresses.data(), static_cast<int>(record.stack.addresses.size()));
  record.stack.count = count > 0 ? static_cast<std::size_t>(count) : 0;
}

// The address of the exception object being handled, when it is a
// std::exception (a rethrow hands the same object to the handler).
const void* handled_object() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return nullptr;
  const void* object = nullptr;
  looking_up = true;
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    object = dynamic_cast<const void*>(&error);
  } catch (...) {
  }
  looking_up = false;
  return object;
}

}  // namespace

std::optional<ThrowStack> current_exception_throw_stack() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return std::nullopt;
  const void* object = handled_object();
  // Newest first: an object's address may have been used by an earlier,
  // already finished exception.
  for (std::size_t i = 1; i <= kRememberedThrows; ++i) {
    const ThrowRecord& record = remembered[(next_slot + kRememberedThrows - i) % kRememberedThrows];
    if (record.type == nullptr || record.stack.count == 0) continue;
    // Without the object's address (not a std::exception), its type is what
    // is left to go by.
    const bool same = object != nullptr ? record.object == object : *record.type == *type;
    if (same) return record.stack;
  }
  return std::nullopt;
}

}  // namespace scrivane::crash

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRIVANE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SCRIVANE_ADDRESS_SANITIZER 1
#endif

#ifdef SCRIVANE_ADDRESS_SANITIZER
// AddressSanitizer's own wrapper of __cxa_throw clears the shadow of the
// frames a throw unwinds; with the runtime linked in statically (clang) this
// definition replaces that wrapper, so it does the same, or later reads of
// those stack slots are reported as overflows that never happened.
extern "C" void __asan_handle_no_return();
#endif

// Every `throw` of code linked into this executable calls here first.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  scrivane::crash::remember_throw(object, type);
#ifdef SCRIVANE_ADDRESS_SANITIZER
  __asan_handle_no_return();
#endif
  const scrivane::crash::ThrowFunction next = scrivane::crash::next_throw();
  if (next == nullptr) std::abort();
  next(object, type, destroy);
  std::abort();  // the runtime's __cxa_throw does not return
}
}  // namespace __cxxabiv1
