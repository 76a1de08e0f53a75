#include "lib/copy_database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

namespace scrivane {
namespace fs = std::filesystem;
namespace {

bool is_valid_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::string system_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

constexpr std::string_view kSideFileSuffixes[] = {"-journal", "-wal", "-shm"};

// The database itself, or a journal, WAL or index file of it: replacing any
// of them under the open connection would lose or corrupt the firm's data.
bool is_open_database_or_side_file(const std::string& dest, const sql::Bridge& bridge) {
  if (bridge.has_open_file(dest)) return true;
  for (std::string_view suffix : kSideFileSuffixes)
    if (dest.ends_with(suffix) && bridge.has_open_file(dest.substr(0, dest.size() - suffix.size()))) return true;
  return false;
}

// Checks what the page asked for; answers the permission bits the copy takes.
Result<mode_t> check_request(const std::string& src, const std::string& dest, const SaveGrants& grants,
                             const sql::Bridge& bridge) {
  const std::string not_found = "Source not found: " + src;
  // The system reads a path only up to a NUL, which would name another file
  // than the one the tests below looked at.
  if (src.find('\0') != std::string::npos) return fail(not_found);
  struct stat source {};
  if (::stat(src.c_str(), &source) != 0) return fail(not_found);

  std::string name = fs::path(src).filename().string();
  if (!is_valid_utf8(name)) name.clear();
  if (!is_exportable_database_name(name) || !bridge.has_open_file(src)) return fail(kOnlyScrivaneExports);
  if (!grants.is_granted(dest)) return fail(kTargetNotChosen);
  if (is_open_database_or_side_file(dest, bridge)) return fail(kTargetIsTheDatabase);
  return static_cast<mode_t>(source.st_mode & 0777);
}

// The copy while it is written: a new file beside the target, made with
// O_EXCL so no existing file or link is ever opened, then renamed over the
// target. Until then it is removed, with any journal SQLite left beside it.
class PendingCopy {
 public:
  static Result<std::shared_ptr<PendingCopy>> beside(const fs::path& dest) {
    const fs::path folder = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    std::string pattern = (folder / ".scrivane-copy-XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fail(system_text(errno));
    return std::shared_ptr<PendingCopy>(new PendingCopy(std::move(pattern), fd));
  }

  ~PendingCopy() {
    discard();
    ::close(fd_);
  }
  PendingCopy(const PendingCopy&) = delete;
  PendingCopy& operator=(const PendingCopy&) = delete;

  const fs::path& path() const { return path_; }

  // Gives the copy its permission bits and puts it in the target's place.
  Result<void> place_at(const fs::path& dest, mode_t mode) {
    if (::fchmod(fd_, mode) != 0) return fail(system_text(errno));
    if (::rename(path_.c_str(), dest.c_str()) != 0) return fail(system_text(errno));
    placed_ = true;
    sync_folder(dest);
    return {};
  }

  void discard() {
    if (placed_ || discarded_) return;
    discarded_ = true;
    ::unlink(path_.c_str());
    for (std::string_view suffix : kSideFileSuffixes) ::unlink((path_.string() + std::string(suffix)).c_str());
  }

 private:
  PendingCopy(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  // The rename is only durable once the folder is written out; the copy's
  // own content was synced by SQLite when the backup committed.
  static void sync_folder(const fs::path& dest) {
    const fs::path folder = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }

  fs::path path_;
  int fd_;
  bool placed_ = false;
  bool discarded_ = false;
};

}  // namespace

bool is_exportable_database_name(const std::string& name) {
  std::string lowered = name;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
  const bool names_product = lowered.find("scrivane") != std::string::npos;
  const bool db_extension = name.size() >= 3 && name.compare(name.size() - 3, 3, ".db") == 0;
  return names_product || db_extension;
}

void copy_database_file(const std::string& src, const std::string& dest, const SaveGrants& grants, sql::Bridge& bridge,
                        std::function<void(Result<void>)> done) {
  auto mode = check_request(src, dest, grants, bridge);
  if (!mode) return done(fail(mode.error()));
  auto pending = PendingCopy::beside(dest);
  if (!pending) return done(fail(pending.error()));

  std::shared_ptr<PendingCopy> copy = std::move(pending).value();
  const fs::path target = copy->path();
  bridge.back_up(src, target,
                 [copy = std::move(copy), dest, mode = mode.value(), done = std::move(done)](Result<void> copied) {
                   Result<void> outcome = copied ? copy->place_at(dest, mode) : std::move(copied);
                   // Removed before the answer, so no caller ever sees a stray file.
                   copy->discard();
                   done(std::move(outcome));
                 });
}

// Written beside the file and renamed over the note: a note cut short by a
// crash would name a folder that is not there.
void remember_copies_folder(const fs::path& config_dir, const std::string& dest) {
  const fs::path note = config_dir / kCopiesFolderFile;
  const fs::path written = config_dir / (std::string(kCopiesFolderFile) + ".new");
  {
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    out << fs::path(dest).parent_path().string();
    if (!out.flush()) return;
  }
  std::error_code error;
  fs::rename(written, note, error);
}

fs::path remembered_copies_folder(const fs::path& config_dir) {
  std::ifstream in(config_dir / kCopiesFolderFile, std::ios::binary);
  std::string folder;
  std::getline(in, folder, '\0');
  return folder;
}

}  // namespace scrivane
