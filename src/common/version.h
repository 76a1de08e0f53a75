// The version of the running program. It lives in a translation unit of its
// own (version.cpp, compiled with SCRIVANE_VERSION) so that a second
// executable can be linked with another version without rebuilding the core:
// the updater's end-to-end tests install such a build over the real one.
#pragma once

#include <string_view>

namespace scrivane {

// "1.0.3": the semantic version this executable was built as. A constant, so
// the crash capture may read it from a signal handler.
std::string_view running_version();

}  // namespace scrivane
