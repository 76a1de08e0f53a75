#include "crash_reporter/pending_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "crash_reporter/scrub.h"
#include "shell/paths.h"

namespace scrivane::crash {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPartialSuffix = ".partial";

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, answering whether everything written reached the file.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool is_utf8(std::string_view text) {
  return valid_utf8(text) == text;
}

// "json" exactly, as the extension after the last dot of a name that does not
// begin with that dot.
bool has_json_extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && name.compare(dot + 1, std::string::npos, "json") == 0;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The last component of a path-like name: "." parts and repeated or trailing
// separators are ignored; nothing when there is no component or it is "..".
std::optional<std::string> last_component(std::string_view name) {
  std::string_view last;
  while (!name.empty()) {
    const size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (!part.empty() && part != ".") last = part;
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

// Failures to open that say the entry is no record to read rather than that
// reading failed: the drain skips it and goes on.
bool unusable_open_error(int error) {
  // ELOOP: a link (never followed); ENXIO: a socket; ENOENT: acknowledged
  // since the folder was listed; EWOULDBLOCK: a lease another program holds.
  return error == ELOOP || error == ENXIO || error == ENOENT || error == EWOULDBLOCK;
}

// The file's text, which may be empty (an empty file is unusable, not a
// failed read); nothing when the entry is not a regular file or is larger
// than kMaxPendingFileBytes. Opened without following a link or waiting on a
// FIFO, and checked on the open descriptor, so an entry swapped after it was
// listed is judged by what was actually opened.
Result<std::optional<std::string>> read_pending_file(const fs::path& path, const std::string& name) {
  const auto failed = [&name](const std::string& reason) {
    return fail("Could not read pending crash file " + name + ": " + reason);
  };
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (unusable_open_error(errno)) return std::optional<std::string>();
    return failed(std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return failed(std::strerror(errno));
  if (!S_ISREG(status.st_mode) || static_cast<std::uintmax_t>(status.st_size) > kMaxPendingFileBytes)
    return std::optional<std::string>();
  // The size may have grown since fstat: one byte past the cap is enough to
  // tell, and nothing past it is read.
  std::string text;
  std::array<char, 16 * 1024> buffer{};
  while (text.size() <= kMaxPendingFileBytes) {
    const size_t wanted = std::min(buffer.size(), kMaxPendingFileBytes + 1 - text.size());
    const ssize_t got = ::read(fd.get(), buffer.data(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(std::strerror(errno));
    if (got == 0) break;
    text.append(buffer.data(), static_cast<size_t>(got));
  }
  if (text.size() > kMaxPendingFileBytes) return std::optional<std::string>();
  if (!is_utf8(text)) return failed("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(text));
}

// Moves the finished record to its own name unless that name is taken.
bool publish(const fs::path& written, const fs::path& file) {
  if (::renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link is just as
  // unable to replace an existing name.
  if (::link(written.c_str(), file.c_str()) != 0) return false;
  ::unlink(written.c_str());
  return true;
}

}  // namespace

Result<fs::path> pending_directory() {
  auto home = paths::home_dir();
  if (!home) return fail("Could not resolve home directory.");
  return home.value() / ".scrivane" / "rust_panic_pending";
}

std::optional<fs::path> write_pending_record(const SerializedCrashPending& record, long pid) {
  auto directory = pending_directory();
  if (!directory) return std::nullopt;
  std::error_code error;
  fs::create_directories(directory.value(), error);
  if (error) return std::nullopt;
  const fs::path file = directory.value() / pending_file_name(record.id, pid);
  // Written under a name the drain does not read, then renamed: a record cut
  // short (a full disk, the time limit of a fatal failure, a power cut)
  // never carries a pending file's name.
  fs::path partial = file;
  partial += kPartialSuffix;
  if (fs::exists(fs::symlink_status(file, error))) return std::nullopt;
  // O_EXCL: a record never replaces another; O_NOFOLLOW: nor writes through a
  // link someone left in the folder.
  FileDescriptor fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::nullopt;
  // Synced before the rename, so the name never reaches the disk ahead of
  // the content.
  const bool written = write_all(fd.get(), to_json(record)) && ::fsync(fd.get()) == 0;
  if (!fd.close() || !written || !publish(partial, file)) {
    ::unlink(partial.c_str());
    return std::nullopt;
  }
  return file;
}

Result<std::vector<PendingRow>> drain_pending_records() {
  auto directory = pending_directory();
  if (!directory) return fail(directory.error());
  std::error_code error;
  if (!fs::is_directory(directory.value(), error)) return std::vector<PendingRow>{};

  std::vector<PendingRow> rows;
  std::size_t bytes_read = 0;
  fs::directory_iterator entries(directory.value(), error);
  if (error) return fail("Could not list pending crash files: " + error.message());
  for (auto entry = fs::begin(entries); entry != fs::end(entries); entry.increment(error)) {
    if (error) break;
    const std::string name = entry->path().filename().string();
    if (!has_json_extension(name)) continue;
    if (!is_utf8(name)) return fail("A pending crash file name is not valid Unicode: " + valid_utf8(name));
    // Judged from the listing first, so a device is never even opened; the
    // read checks again on what it opens.
    std::error_code kind_error;
    if (entry->symlink_status(kind_error).type() != fs::file_type::regular) continue;
    auto text = read_pending_file(entry->path(), name);
    if (!text) return fail(text.error());
    if (!text.value()) continue;
    if (!rows.empty() && bytes_read + text.value()->size() > kMaxDrainBytes) break;
    bytes_read += text.value()->size();
    if (auto record = parse_pending(*text.value())) rows.push_back({name, std::move(*record)});
    if (rows.size() == kMaxPendingFiles) break;
  }
  if (error) return fail("Could not list pending crash files: " + error.message());
  return rows;
}

Result<void> acknowledge_pending_files(const std::vector<std::string>& file_names) {
  if (file_names.size() > kMaxPendingFiles)
    return fail("Too many file names to acknowledge (at most " + std::to_string(kMaxPendingFiles) + ").");
  auto directory = pending_directory();
  if (!directory) return fail(directory.error());
  for (const std::string& given : file_names) {
    const std::optional<std::string> name = last_component(trim(given));
    if (!name || !is_utf8(*name) || !name->ends_with(".json")) continue;
    const fs::path file = directory.value() / *name;
    std::error_code error;
    if (fs::is_regular_file(fs::symlink_status(file, error))) fs::remove(file, error);
  }
  return {};
}

std::string rows_to_json(const std::vector<PendingRow>& rows) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const PendingRow& row : rows) {
    nlohmann::ordered_json object = nlohmann::ordered_json::parse(to_json(row.record));
    nlohmann::ordered_json with_name;
    with_name["fileName"] = row.file_name;
    for (auto& [key, value] : object.items()) with_name[key] = std::move(value);
    array.push_back(std::move(with_name));
  }
  return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace scrivane::crash
