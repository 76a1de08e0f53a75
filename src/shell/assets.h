// Which compiled-in file answers a request of the web view, and how.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/embedded_files.h"

namespace scrivane::shell {

inline constexpr const char* kAssetScheme = "scrivane";
inline constexpr const char* kEntryUrl = "scrivane://app/";

// Sent with every page; the bridge script is a user script and not subject to it.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

struct Asset {
  std::string name;       // embedded file name that answers
  std::string mime_type;  // with charset for text types
};

// Maps a request path ("/", "/assets/index-1a2b.js", "/case/new") to a file.
// Paths whose last segment has no extension (outside assets/) are client-side routes and get
// the entry page; a missing file with an extension gets nothing (404), so a
// missing script never comes back as HTML.
std::optional<Asset> resolve_asset(std::span<const embedded::File> files, std::string_view path);

std::string mime_type_for(std::string_view name);

using ResponseHeader = std::pair<std::string, std::string>;

// Every header the page server sends with an asset. The set replaces all
// headers of the response, the content type among them, so it carries the
// type itself: with "nosniff" the web view refuses a stylesheet or script
// whose type is missing.
std::vector<ResponseHeader> response_headers_for(const Asset& asset);

}  // namespace scrivane::shell
