// Origins of page addresses, compared the way a browser does: scheme, host
// and port, exactly. A prefix of an address is no origin:
// "http://localhost:1420.example/" and "http://localhost:1420@example.com/"
// both start with "http://localhost:1420" and are someone else's pages.
#pragma once

#include <string_view>

namespace scrivane::shell {

// Whether `uri` is an absolute address on the same origin as `trusted`.
// False when either cannot be parsed or has no host.
bool same_origin(const char* uri, std::string_view trusted);

}  // namespace scrivane::shell
