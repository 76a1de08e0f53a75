#include "updater/updater.h"

#include "build_settings.h"

namespace scrivane::updater {

UpdaterConfig config_from_build_settings() {
  return UpdaterConfig{std::string("https://") + build_settings::kUpdateHost + "/" + build_settings::kUpdateOwner +
                           "/Scrivane/releases/latest/download/latest.json",
                       build_settings::kUpdatePublicKey};
}

}  // namespace scrivane::updater
