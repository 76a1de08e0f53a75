#include "pdf_export/download_placement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "common/unique_fd.h"
#include "shell/paths.h"

namespace scrivane::pdf_export {
namespace fs = std::filesystem;
namespace {

// Names taken one after another while we look: far more than a person makes.
constexpr int kMaxPlacementTries = 1000;

std::string system_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// The copy while it is written, under a hidden name in the download folder;
// removed unless it was moved into place.
class PartialFile {
 public:
  static Result<PartialFile> beside(const fs::path& folder) {
    std::string pattern = (folder / ".scrivane-pdf-XXXXXX").string();
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) return fail(system_text(errno));
    return PartialFile(fs::path(pattern), std::move(fd));
  }
  ~PartialFile() {
    if (!path_.empty() && !placed_) ::unlink(path_.c_str());
  }
  PartialFile(PartialFile&& other) noexcept
      : path_(std::exchange(other.path_, fs::path())), fd_(std::move(other.fd_)), placed_(other.placed_) {}
  PartialFile& operator=(PartialFile&&) = delete;

  int fd() const { return fd_.get(); }

  // Moves the copy to `target` unless something is there; EEXIST when it is.
  int place_at(const fs::path& target) {
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      placed_ = true;
      return 0;
    }
    // Some file systems (network, FUSE) cannot rename without replacing; a
    // hard link cannot replace either.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (::link(path_.c_str(), target.c_str()) != 0) return errno;
    return 0;  // the hidden name goes with this object
  }

 private:
  PartialFile(fs::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  fs::path path_;
  UniqueFd fd_;
  bool placed_ = false;
};

Result<void> copy_contents(int from, int to) {
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(system_text(errno));
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      const ssize_t written = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return fail(system_text(errno));
      done += written;
    }
  }
}

// A new name only lasts once the folder itself is written out.
void sync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

Result<fs::path> place(PartialFile& partial, const fs::path& folder, const std::string& name) {
  for (int tries = 0; tries < kMaxPlacementTries; ++tries) {
    const fs::path target = paths::unique_download_path(folder, name);
    const int error = partial.place_at(target);
    if (error == 0) return target;
    if (error != EEXIST) return fail(system_text(error));
  }
  return fail("no free name was found for " + name);
}

}  // namespace

Result<fs::path> download_folder() {
  auto dir = paths::download_dir();
  if (!dir) return fail("There is no download folder: " + dir.error());
  // The page learns the folder from a save that worked, never from a failure.
  const std::string cannot = "The download folder could not be created: ";
  std::error_code error;
  fs::create_directories(dir.value(), error);
  std::error_code ignored;
  if (fs::is_directory(dir.value(), ignored)) return dir;
  if (fs::exists(fs::symlink_status(dir.value(), ignored))) return fail(cannot + "something else has that name.");
  return fail(cannot + (error ? error.message() : std::string("it is not a folder")) + ".");
}

Result<fs::path> save_without_overwriting(const fs::path& source, const fs::path& folder, const std::string& name) {
  const auto could_not = [](const std::string& reason) {
    return fail("The PDF could not be saved in the download folder: " + reason + ".");
  };
  UniqueFd input(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!input) return could_not(system_text(errno));
  auto partial = PartialFile::beside(folder);
  if (!partial) return could_not(partial.error());
  if (auto copied = copy_contents(input.get(), partial.value().fd()); !copied) return could_not(copied.error());
  // Readable like any other download; the private copy was the user's alone.
  if (::fchmod(partial.value().fd(), 0644) != 0 || ::fsync(partial.value().fd()) != 0)
    return could_not(system_text(errno));
  auto saved = place(partial.value(), folder, name);
  if (!saved) return could_not(saved.error());
  sync_folder(folder);
  return saved;
}

}  // namespace scrivane::pdf_export
