/*
 * Makes folders and files for a conversion and removes the main folder when its owner dies. A
 * PrivateFolder owns what its path_ names: moving empties the source's path_, and the destructor
 * takes an empty path as nothing to remove. Failures carry the text of errno, read right after the
 * failing call.
 */
#include "pdf_export/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "common/unique_fd.h"

namespace scrivane::pdf_export {
namespace fs = std::filesystem;
namespace {

std::string system_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

Result<PrivateFolder> PrivateFolder::create(const fs::path& parent) {
  // mkdtemp writes the chosen name over the six X's, so the string must be writable and is the
  // real path only afterwards.
  std::string pattern = (parent / "scrivane-pdf-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return fail("A private folder for the conversion could not be made: " + system_text(errno) + ".");
  return PrivateFolder(fs::path(pattern));
}

// A plain move may leave the old path unspecified; emptying it keeps two destructors from removing
// one folder.
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, fs::path())) {}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code error;
  fs::remove_all(path_, error);
  // Nothing to answer from here; the folder is at least named for whoever looks.
  if (error) std::fprintf(stderr, "scrivane: could not remove %s: %s\n", path_.c_str(), error.message().c_str());
}

Result<void> make_private_folder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return fail(system_text(errno));
  return {};
}

Result<void> write_new_file(const fs::path& path, std::string_view bytes) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return fail(system_text(errno));
  // One write may take only part: if 4 of 10 bytes go out, the next pass sends the other 6.
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(system_text(errno));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace scrivane::pdf_export
