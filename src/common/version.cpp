// Keep this file to the one definition: an executable that compiles it with
// another SCRIVANE_VERSION links its own copy in place of the library's.
#include "common/version.h"

#ifndef SCRIVANE_VERSION
#error "SCRIVANE_VERSION must name the version being built"
#endif

namespace scrivane {

std::string_view running_version() {
  return SCRIVANE_VERSION;
}

}  // namespace scrivane
