// The release manifest, latest.json, as the release host serves it:
//
//   {"version": "1.2.0",
//    "notes": "…",                          optional; "" when absent
//    "pub_date": "2026-12-01T00:00:00Z",    optional RFC 3339 time, or null
//    "platforms": {"linux-x86_64": {"url": "https://…/scrivane-1.2.0-linux-x86_64.tar.gz",
//                                   "signature": "<base64 of the .minisig file>",
//                                   "size": 12345}}}
//
// Other members are ignored, so a later manifest may add some. Each member
// this build reads is checked in full before anything is offered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/http_client.h"
#include "updater/minisign.h"
#include "updater/semver.h"

namespace scrivane::updater {

inline constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;

// The platforms key of the packages this build can install.
std::string_view platform_key();

struct Package {
  std::string url;
  Signature signature;
  std::uint64_t size = 0;
};

struct Manifest {
  std::string version_text;
  SemanticVersion version;
  std::string notes;
  std::optional<std::string> pub_date;
  Package package;  // the one for platform_key()
};

// Fails with "The update manifest is invalid: {reason}." for anything but a
// manifest as above whose package address `transport` allows.
Result<Manifest> parse_manifest(std::string_view text, Transport transport);

}  // namespace scrivane::updater
