// The calling thread's stack, captured now and rendered as text:
//
//      0: scrivane::sql::Bridge::Impl::execute(...)
//                at /src/sql/bridge.cpp:140:21
//      1: 0x00007f3a12c4a1ca in libc.so.6
//
// One line per frame with its number and function name (demangled, with
// parameter and template argument lists shortened to "(...)" and "<...>"),
// then an indented line with the source file and line where the build has
// line information. Frames of the crash capture itself are left out, so frame
// 0 is the code that failed.
#pragma once

#include <string>
#include <string_view>

#include "crash_reporter/throw_stack.h"

namespace scrivane::crash {

struct SourcePosition {
  std::string file;  // empty when unknown
  int line = 0;
  int column = 0;
};

struct StackTrace {
  std::string text;
  // The first frame with source information, or an empty file.
  SourcePosition first_known_position;
  // The first frame with source information outside the system's headers
  // (the code that called into a library that failed), else as above.
  SourcePosition first_own_position;
};

// SkipLibraryCallers also leaves out the standard-library frames between the
// capture and the first frame of ours (the std::function a boundary called
// the capture through); a fault inside library code keeps them (KeepAll).
enum class CallerFrames { KeepAll, SkipLibraryCallers };

StackTrace capture_stack_trace(CallerFrames callers = CallerFrames::KeepAll);

// Names the frames of a stack the throw hook captured. The hook's own frames
// are left out, so frame 0 is the code that threw.
StackTrace describe_throw_stack(const ThrowStack& stack);

// "scrivane::Bridge::run(std::string const&) const" -> "scrivane::Bridge::run(...)";
// exposed for tests.
std::string shorten_function_name(std::string_view demangled);

// Loads what capturing needs (the unwinder) while the process is healthy.
void prepare_stack_capture();

}  // namespace scrivane::crash
