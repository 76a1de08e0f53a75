// Self-update configuration: where the manifest lives and which key signs
// the packages. The check and install operations are registered from here.
#pragma once

#include <string>

#include "shell/ipc/dispatcher.h"

namespace scrivane::updater {

struct UpdaterConfig {
  std::string manifest_url;  // https://{host}/{owner}/Scrivane/releases/latest/download/latest.json
  std::string public_key;    // base64 of the two-line minisign public-key file
};

UpdaterConfig config_from_build_settings();

}  // namespace scrivane::updater
