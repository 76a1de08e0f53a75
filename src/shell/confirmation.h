// What only the person may decide, asked in a window the page can neither
// draw nor answer: the desktop's native dialog, or, without a desktop, the
// answer the environment gives.
#pragma once

#include <functional>
#include <string>

namespace scrivane::shell {

struct Confirmation {
  std::string question;  // "Copy this computer's firm data — 14 tables, 3,214 rows — to …?"
  std::string detail;    // what happens then, in a sentence or two
  std::string accept;    // the button that says yes ("Copy", "Switch")
};
// Answers once, true only for the person's yes.
using Confirm = std::function<void(const Confirmation&, std::function<void(bool)>)>;

// The answer of $SCRIVANE_IPC_CONFIRM for tools without a desktop: yes only
// when it is exactly "yes", so an unset variable declines.
void confirm_from_environment(const Confirmation& confirmation, std::function<void(bool)> answered);

}  // namespace scrivane::shell
