/*
 * Calls the callback before returning, on the caller's own thread, and never looks at the question
 * itself.
 */
#include "shell/confirmation.h"

#include <cstdlib>
#include <cstring>

namespace scrivane::shell {

void confirm_from_environment(const Confirmation&, std::function<void(bool)> answered) {
  const char* answer = std::getenv("SCRIVANE_IPC_CONFIRM");
  answered(answer != nullptr && std::strcmp(answer, "yes") == 0);
}

}  // namespace scrivane::shell
