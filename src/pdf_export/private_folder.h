// The private folder of one conversion: the document, LibreOffice's profile,
// its home and its output live there, and nowhere else.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace scrivane::pdf_export {

class PrivateFolder {
 public:
  // A new folder "scrivane-pdf-XXXXXX" under `parent` (mkdtemp: mode 0700,
  // a name no one else holds). Fails with a sentence for the page, which
  // names no folder: where conversions happen is none of the page's business.
  static Result<PrivateFolder> create(const std::filesystem::path& parent);
  // Removes the folder with everything in it; links inside are removed, not followed.
  ~PrivateFolder();
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;  // empty once moved from
};

// Makes the folder `path` (mode 0700) where nothing is yet. Fails with the
// system's reason alone, which the page may be shown: never the path.
Result<void> make_private_folder(const std::filesystem::path& path);

// Writes `bytes` into a new file at `path` (mode 0600); fails when anything,
// a link included, is there already. Fails like make_private_folder.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace scrivane::pdf_export
