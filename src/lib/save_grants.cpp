/*
 * Adds paths to a locked set and looks them up there; nothing takes one out again.
 */
#include "lib/save_grants.h"

#include <utility>

namespace scrivane {

void SaveGrants::grant(std::string path) {
  if (path.empty() || path.find('\0') != std::string::npos) return;
  std::lock_guard lock(mutex_);
  paths_.insert(std::move(path));
}

bool SaveGrants::is_granted(std::string_view path) const {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  std::lock_guard lock(mutex_);
  // The set's transparent comparator finds the view without building a string.
  return paths_.contains(path);
}

}  // namespace scrivane
