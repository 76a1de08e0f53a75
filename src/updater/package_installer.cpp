/*
 * Unpacks an update package into a temporary folder beside the installation, checks it and swaps
 * the two folders by renaming. Everything temporary is created in the installation's parent
 * folder, which keeps the renames within one directory. install_package runs the steps in order,
 * and each step's failure returns early, leaving the cleanup to the TemporaryFolder destructor.
 * That destructor removes whatever its path names at that moment: a half-unpacked folder after a
 * failure, the old version after an exchange. The lock, the removal of leftovers and the download
 * file are separate pieces that install_package does not call itself, so its caller arranges them.
 */
#include "updater/package_installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace scrivane::updater {
namespace {

namespace fs = std::filesystem;

// remove_leftovers finds its targets by these same tags, so a new kind of temporary item needs its
// tag in the list there as well.
constexpr const char* kUnpackedTag = ".update-";
constexpr const char* kAsideTag = ".previous-";
constexpr const char* kDownloadTag = ".download-";

// Reads errno, so it has to be called before another system call can overwrite the value.
std::string errno_text() {
  return std::strerror(errno);
}

// ".scrivane.update-", ".scrivane.previous-", ...: hidden, and named after
// the folder so that several installations may share one parent.
std::string sibling_prefix(const Installation& installation, const char* tag) {
  std::string prefix = ".";
  prefix.append(installation.folder.filename().string()).append(tag);
  return prefix;
}

// For an installation at /opt/scrivane and the update tag this gives /opt/.scrivane.update-XXXXXX.
// mkdtemp and mkostemp replace the six X characters with a unique ending.
fs::path sibling_template(const Installation& installation, const char* tag) {
  return installation.folder.parent_path() / (sibling_prefix(installation, tag) + "XXXXXX");
}

// A folder that is removed with everything in it when the object goes,
// unless kept.
class TemporaryFolder {
 public:
  static Result<TemporaryFolder> create(const Installation& installation, const char* tag) {
    std::string path = sibling_template(installation, tag).string();
    // mkdtemp writes the final name into `path` itself, so the string holds the real folder name
    // afterwards.
    if (mkdtemp(path.data()) == nullptr)
      return fail("Could not create a folder beside " + installation.folder.string() + ": " + errno_text() + ".");
    return TemporaryFolder(path);
  }
  ~TemporaryFolder() {
    // An empty path means the folder was kept or handed to another object by a move.
    if (path_.empty()) return;
    // The error code overload keeps remove_all from throwing file system errors out of a
    // destructor. A path that no longer exists, as after a successful rename, is no error.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Empties the source's path, so that just one of the two objects removes the folder.
  TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TemporaryFolder& operator=(TemporaryFolder&&) = delete;
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const fs::path& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  explicit TemporaryFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

struct ArchiveReadDeleter {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
// Freeing a writer also closes it but tells nobody of an error, which is why unpack closes it
// explicitly on success.
struct ArchiveWriteDeleter {
  void operator()(archive* handle) const { archive_write_free(handle); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadDeleter>;
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteDeleter>;

Failure unpack_failure(const std::string& reason) {
  return fail("The update package could not be unpacked: " + reason + ".");
}

// libarchive returns null when it has recorded no message, and a std::string must not be built
// from null.
std::string archive_text(archive* handle) {
  const char* text = archive_error_string(handle);
  return text != nullptr ? text : "unknown error";
}

// The entry's path inside the package, "./" and empty segments dropped.
// Refuses absolute paths and "..": an entry may only land inside the folder.
Result<std::string> relative_entry_path(const char* raw) {
  if (raw == nullptr) return unpack_failure("an entry has no readable name");
  const std::string_view name(raw);
  if (name.starts_with('/')) return unpack_failure("it holds an absolute path, " + std::string(name));
  std::string relative;
  std::size_t start = 0;
  // Empty segments vanish, so "./bin//scrivane" becomes "bin/scrivane" and "./" becomes "". With
  // `<=` the loop also runs once at the very end of the name, where substr yields an empty
  // segment.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    // Only a whole segment counts: "a/../b" is refused, while "a..b" is an ordinary name.
    if (segment == "..") return unpack_failure("it holds a path leading outside the folder, " + std::string(name));
    if (!segment.empty() && segment != ".") {
      if (!relative.empty()) relative += '/';
      relative += segment;
    }
    start = end + 1;
  }
  return relative;
}

// Copies block by block, passing on each block's offset so that gaps in a sparse file stay in
// place. `block` points into memory owned by the reader and is valid only until the next read. A
// warning from the library counts as a failure too.
Result<void> copy_entry_data(archive* reader, archive* writer) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK) return unpack_failure(archive_text(reader));
    if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
      return unpack_failure(archive_text(writer));
  }
}

// Running totals over the whole package; unpack keeps one tally and passes it to every
// unpack_entry call.
struct UnpackTally {
  std::uint64_t bytes = 0;
  std::size_t entries = 0;
};

// Only folders and regular files, with plain permissions (no set-id bits)
// and no owner of the archive's choosing.
Result<void> unpack_entry(archive* reader, archive* writer, archive_entry* entry, const fs::path& into,
                          UnpackTally& tally) {
  auto relative = relative_entry_path(archive_entry_pathname(entry));
  if (!relative) return fail(relative.error());
  const mode_t type = archive_entry_filetype(entry);
  if (archive_entry_hardlink(entry) != nullptr || (type != AE_IFREG && type != AE_IFDIR))
    return unpack_failure("it holds " + relative.value() + ", which is neither a regular file nor a folder");
  if (relative.value().empty()) return {};  // the folder itself: "./"
  // Counted before the comparison, so entry 10,000 is still accepted and entry 10,001 is refused.
  if (++tally.entries > kMaxPackageEntries) return unpack_failure("it holds too many entries");
  // The size comes from the entry's header, so the limit applies before any of its data is
  // written. A negative size counts as 0 rather than wrapping to a huge number. The sum cannot
  // overflow: the earlier total is at most 2 GiB and one entry adds less than 2^63.
  tally.bytes += static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
  if (tally.bytes > kMaxUnpackedBytes) return unpack_failure("it unpacks to more than 2 GiB");

  // Only the owner's execute bit is kept from the archive's permissions: a file with 04750 becomes
  // 0755, one with 0640 becomes 0644. Folders get 0755 whatever the archive says.
  const bool executable = (archive_entry_perm(entry) & 0100) != 0;
  archive_entry_set_perm(entry, type == AE_IFDIR || executable ? 0755 : 0644);
  // The entry is written under the cleaned path, never under the archive's own spelling. Mode and
  // path must both be set before the header is written, since that call creates the file or
  // folder.
  archive_entry_set_pathname(entry, (into / relative.value()).c_str());
  if (archive_write_header(writer, entry) != ARCHIVE_OK) return unpack_failure(archive_text(writer));
  if (type == AE_IFREG) SCRIVANE_TRY(copy_entry_data(reader, writer));
  if (archive_write_finish_entry(writer) != ARCHIVE_OK) return unpack_failure(archive_text(writer));
  return {};
}

Result<void> unpack(const fs::path& package, const fs::path& into) {
  ArchiveReader reader(archive_read_new());
  ArchiveWriter writer(archive_write_disk_new());
  if (!reader || !writer) return unpack_failure("the archive library could not start");
  // Only the tar format is enabled, so a package in another format, such as zip, is not recognised
  // and ends as an unpack failure.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // Entry paths are made absolute under `into` here, after checking them, so
  // the library's refusal of absolute paths cannot be used; the ".." and
  // symbolic-link guards still apply.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  if (archive_read_open_filename(reader.get(), package.c_str(), 1 << 16) != ARCHIVE_OK)
    return unpack_failure(archive_text(reader.get()));

  UnpackTally tally;
  archive_entry* entry = nullptr;
  while (true) {
    // The reader owns `entry` and reuses it for the next header, so nothing may hold on to it
    // after this round. Any status but OK or end of archive, warnings included, stops the
    // unpacking.
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return unpack_failure(archive_text(reader.get()));
    SCRIVANE_TRY(unpack_entry(reader.get(), writer.get(), entry, into, tally));
  }
  // Closing applies the folder permissions that libarchive defers until the contents are written,
  // so its result counts like that of any other write.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return unpack_failure(archive_text(writer.get()));
  return {};
}

// Runs on the unpacked folder before the swap, so a package that fails here has not touched the
// installation. lstat does not follow links, which means the executable has to be a regular file
// itself. The marker's version must equal the announced one as text.
Result<void> check_unpacked(const fs::path& folder, const Installation& installation, const std::string& version) {
  struct stat status {};
  const fs::path binary = folder / installation.binary_name;
  if (lstat(binary.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & S_IXUSR) == 0)
    return fail("The update package holds no executable " + installation.binary_name + ".");
  auto packaged = read_marker_version(folder / kInstallMarker);
  if (!packaged)
    return fail(std::string("The update package's ") + kInstallMarker + " is unusable: " + packaged.error() + ".");
  if (packaged.value() != version)
    return fail("The update package holds version " + packaged.value() + ", but the manifest announced " + version +
                ".");
  return {};
}

// Written through to the disk before the swap: after a power cut the
// installation is either the old folder or the complete new one.
void flush_to_disk(const fs::path& path) {
  // syncfs writes out the whole file system that holds the folder, so one call covers every file
  // just unpacked.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) syncfs(fd.get());
}

Failure swap_failure(const std::string& reason) {
  return fail("Could not put the new version in place: " + reason + ".");
}

// Moves the installation onto a fresh empty folder, then the new folder into the free place. If
// the second step fails, the old folder is renamed back. On success `aside` holds the old version
// and removes it on return.
Result<void> swap_by_two_renames(TemporaryFolder& unpacked, const Installation& installation,
                                 const InstallSeams& seams) {
  auto aside = TemporaryFolder::create(installation, kAsideTag);
  if (!aside) return fail(aside.error());
  // A folder renamed onto an empty folder replaces it.
  if (rename(installation.folder.c_str(), aside.value().path().c_str()) != 0) return swap_failure(errno_text());
  // A failing hook takes the same way back as a failing rename, which lets a test exercise the
  // restoring code.
  const Result<void> go_on = seams.at_step ? seams.at_step(InstallStep::MovedAside) : Result<void>();
  if (go_on && rename(unpacked.path().c_str(), installation.folder.c_str()) == 0) return {};

  // The reason is saved first because the rename below may overwrite errno.
  const std::string reason = go_on ? errno_text() : go_on.error();
  if (rename(aside.value().path().c_str(), installation.folder.c_str()) != 0) {
    // Never remove the only copy of the running version.
    aside.value().keep();
    return swap_failure(reason + "; the previous version could not be moved back and is kept at " +
                        aside.value().path().string());
  }
  return swap_failure(reason);
}

Result<void> swap_in(TemporaryFolder& unpacked, const Installation& installation, const InstallSeams& seams) {
  if (seams.swap == SwapMethod::Exchange) {
    if (renameat2(AT_FDCWD, unpacked.path().c_str(), AT_FDCWD, installation.folder.c_str(), RENAME_EXCHANGE) == 0)
      return {};  // `unpacked` now names the old folder, removed with it
    // These codes mean that the kernel or the file system does not offer the exchange, so the two
    // renames are tried instead. Any other error, such as missing permission, is reported at once.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return swap_failure(errno_text());
  }
  return swap_by_two_renames(unpacked, installation, seams);
}

}  // namespace

// Locks the parent folder itself, so no lock file is left behind. LOCK_NB makes a second installer
// fail at once instead of waiting. The lock lasts as long as the descriptor the returned object
// holds.
Result<InstallLock> InstallLock::acquire(const Installation& installation) {
  const fs::path parent = installation.folder.parent_path();
  UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail("Could not open " + parent.string() + ": " + errno_text() + ".");
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail("Another Scrivane is installing an update right now.");
    return fail("Could not lock " + parent.string() + ": " + errno_text() + ".");
  }
  return InstallLock(std::move(fd));
}

// Matches by prefix, so it would also take the folders of a running install and a download file
// already created: call it under the lock and before DownloadFile::create. Errors are ignored, and
// an unreadable parent simply yields no items.
void remove_leftovers(const Installation& installation) {
  std::error_code error;
  // Paths are collected first, so nothing is deleted from the folder while it is still being
  // listed.
  std::vector<fs::path> leftovers;
  for (const auto& item : fs::directory_iterator(installation.folder.parent_path(), error)) {
    const std::string name = item.path().filename().string();
    for (const char* tag : {kUnpackedTag, kAsideTag, kDownloadTag})
      if (name.starts_with(sibling_prefix(installation, tag))) leftovers.push_back(item.path());
  }
  for (const fs::path& leftover : leftovers) fs::remove_all(leftover, error);
}

Result<DownloadFile> DownloadFile::create(const Installation& installation) {
  std::string path = sibling_template(installation, kDownloadTag).string();
  UniqueFd fd(mkostemp(path.data(), O_CLOEXEC));
  if (!fd)
    return fail("Could not create the download file beside " + installation.folder.string() + ": " + errno_text() +
                ".");
  return DownloadFile(path, std::move(fd));
}

// Leaves the source with an empty path, so its destructor does not unlink the file now owned by
// the new object.
DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}

DownloadFile::~DownloadFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

// write may take only part of the data: if it accepts 4 of 10 bytes, the loop goes on with the
// other 6. Empty data succeeds without a write. After a failure, the part already written stays in
// the file.
Result<void> DownloadFile::append(std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd_.get(), data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return fail(errno_text());
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> install_package(const fs::path& package, const Installation& installation, const std::string& version,
                             const InstallSeams& seams) {
  auto unpacked = TemporaryFolder::create(installation, kUnpackedTag);
  if (!unpacked) return fail(unpacked.error());
  // mkdtemp makes the folder private (0700); it becomes the installation.
  chmod(unpacked.value().path().c_str(), 0755);
  SCRIVANE_TRY(unpack(package, unpacked.value().path()));
  SCRIVANE_TRY(check_unpacked(unpacked.value().path(), installation, version));
  // The new files must reach the disk before the renames do, or a power cut could leave the
  // installation's name on incomplete contents.
  flush_to_disk(unpacked.value().path());
  if (seams.at_step) SCRIVANE_TRY(seams.at_step(InstallStep::Unpacked));
  SCRIVANE_TRY(swap_in(unpacked.value(), installation, seams));
  // The renames changed the parent folder, so a second flush is needed to make the swap itself
  // last.
  flush_to_disk(installation.folder.parent_path());
  return {};
}

}  // namespace scrivane::updater
