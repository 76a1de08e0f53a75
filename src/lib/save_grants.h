// The paths the user picked in the native save dialog during this run. A
// native command that writes a file the page names writes only to one of
// these, so a page cannot aim a write anywhere the user did not choose.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace scrivane {

class SaveGrants {
 public:
  // Records a path the save dialog answered. Empty paths and paths holding a
  // NUL byte are ignored: no dialog answers them.
  void grant(std::string path);

  // True when `path` is, text for text, a path the dialog answered in this
  // run. No normalisation: the page passes back the very text it was given.
  bool is_granted(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;  // guarded by mutex_
};

}  // namespace scrivane
