// Where each exception was thrown. By the time a boundary catches an
// exception its stack is unwound, and a stack captured at the catch names only
// the boundary. So every throw in the process passes through a hook here that
// keeps the return addresses of the throwing thread's stack, and the boundary
// asks for those of the exception it is handling. Addresses only: naming the
// frames is left to the rare throw that reaches a boundary.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace scrivane::crash {

inline constexpr std::size_t kMaxThrowFrames = 64;

struct ThrowStack {
  std::array<void*, kMaxThrowFrames> addresses{};
  std::size_t count = 0;
};

// The stack captured where the exception now being handled on this thread
// was thrown. Nothing when it was thrown on another thread (an exception
// carried over by std::exception_ptr), by code the hook does not see, or too
// many throws ago (each thread keeps its last few). Call only inside a catch
// block, or from std::terminate.
std::optional<ThrowStack> current_exception_throw_stack();

}  // namespace scrivane::crash
