#include "shell/gtk/page_origin.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

namespace scrivane::shell {
namespace {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case
  int port;            // -1 when the scheme has no default and none is given
  bool operator==(const Origin&) const = default;
};

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

std::string lower(const char* text) {
  std::unique_ptr<gchar, decltype(&g_free)> lowered(g_ascii_strdown(text, -1), g_free);
  return lowered.get();
}

int default_port(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return -1;
}

std::optional<Origin> origin_of(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  std::unique_ptr<GUri, UriUnref> parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return std::nullopt;
  const char* host = g_uri_get_host(parsed.get());
  if (host == nullptr || *host == '\0') return std::nullopt;
  Origin origin{lower(g_uri_get_scheme(parsed.get())), lower(host), g_uri_get_port(parsed.get())};
  if (origin.port == -1) origin.port = default_port(origin.scheme);
  return origin;
}

}  // namespace

bool same_origin(const char* uri, std::string_view trusted) {
  const auto theirs = origin_of(uri);
  const auto ours = origin_of(std::string(trusted).c_str());
  return theirs && ours && *theirs == *ours;
}

}  // namespace scrivane::shell
