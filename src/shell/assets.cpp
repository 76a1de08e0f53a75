/*
 * Turns a request path into the name and type of a compiled-in file, and an asset into its
 * response headers. resolve_asset reduces the path to a bare name, looks it up, and only when that
 * fails decides between the entry page and no answer.
 */
#include "shell/assets.h"

#include <array>
#include <utility>

namespace scrivane::shell {
namespace {

std::string_view strip_query(std::string_view path) {
  const auto cut = path.find_first_of("?#");
  return cut == std::string_view::npos ? path : path.substr(0, cut);
}

bool last_segment_has_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return segment.find('.') != std::string_view::npos;
}

}  // namespace

std::string mime_type_for(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The dot is part of the comparison, so "a.mjs" does not match ".js". Case counts too: "a.PNG"
  // falls through to the default below.
  for (const auto& [extension, type] : kTypes)
    if (name.size() >= extension.size() && name.substr(name.size() - extension.size()) == extension)
      return std::string(type);
  return "application/octet-stream";
}

std::vector<ResponseHeader> response_headers_for(const Asset& asset) {
  return {
      {"Content-Type", asset.mime_type},
      {"Content-Security-Policy", kContentSecurityPolicy},
      {"Cache-Control", "no-cache"},
      {"X-Content-Type-Options", "nosniff"},
  };
}

std::optional<Asset> resolve_asset(std::span<const embedded::File> files, std::string_view path) {
  // The query goes first, or its dots and slashes would count as the path's: "/case/new?v=1.2"
  // must end as "case/new", which has no extension.
  path = strip_query(path);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // "/", "" and "/?x=1" all arrive here empty.
  if (path.empty()) path = "index.html";
  if (path.find("..") == std::string_view::npos && embedded::find(files, path))
    return Asset{std::string(path), mime_type_for(path)};
  // Client routes fall back to the page; the folder of built files never
  // does, so a request there for something that is not shipped fails plainly.
  const bool under_assets = path == "assets" || path.starts_with("assets/");
  // "case/new" passes all three tests and gets the page; "assets/logo" and "logo.png", when not
  // embedded, get nothing.
  if (under_assets || last_segment_has_extension(path) || !embedded::find(files, "index.html")) return std::nullopt;
  return Asset{"index.html", mime_type_for("index.html")};
}

}  // namespace scrivane::shell
