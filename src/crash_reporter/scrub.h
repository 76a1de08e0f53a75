// Personal data scrubbing for native crash records. A crash record may quote
// a database error, a path in someone's home folder or a client's e-mail
// address; none of that may stay in a record meant for review or sending.
#pragma once

#include <string>
#include <string_view>

namespace scrivane::crash {

// The ten replacement rules in their fixed order: query strings, e-mail
// addresses, telephone numbers, numbers and amounts, Windows, macOS and Linux
// home folders, court and file references, and the quoted fragments database
// errors print after "near".
std::string scrub(std::string_view text);

// Brace groups of 1 to 64 characters ("{caseId}"): applied to messages only,
// after `scrub`, since templates there may have been filled with client data.
std::string scrub_braces(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD. Failure
// texts come from the system and may hold any bytes; the patterns and the
// JSON record need well-formed text.
std::string valid_utf8(std::string_view text);

// Removes one leading frame number ("  12: ") from a rendered stack line.
std::string strip_frame_number(std::string_view line);

// Compiles every pattern now, so that a failure recorded later (possibly in a
// signal handler) does not compile them while other threads wait.
void prepare_patterns();

}  // namespace scrivane::crash
