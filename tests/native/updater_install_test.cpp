// Installing over a per-user installation folder: packages are real .tar.gz
// files written with libarchive, unpacked and swapped on the real file
// system. Every refusal and every interrupted install must leave the old
// folder exactly as it was, with nothing beside it.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "updater/installation.h"
#include "updater/package_installer.h"

namespace scrivane::updater {
namespace {
namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// One member of a package, as write_package turns it into a tar header. The defaults describe a
// plain 0644 file, so the helpers below set only what differs.
struct Entry {
  std::string path;
  std::string content;
  mode_t type = AE_IFREG;
  int perm = 0644;
  std::string link;  // symbolic or hard link target
  // Decides whether `link` is written as a hard or a symbolic link target. A hard link keeps the
  // type AE_IFREG, so the type alone can't tell it from a file.
  bool hard = false;
};

Entry file(const std::string& path, const std::string& content, int perm = 0644) {
  Entry entry;
  entry.path = path;
  entry.content = content;
  entry.perm = perm;
  return entry;
}

// The mode matters to the installer: the same entry made with file(), and so 0644, is one of the
// refused cases.
Entry executable(const std::string& path, const std::string& content) {
  return file(path, content, 0755);
}

Entry folder(const std::string& path) {
  Entry entry;
  entry.path = path;
  entry.type = AE_IFDIR;
  entry.perm = 0755;
  return entry;
}

// A symbolic link, hard link, device or pipe.
Entry special(const std::string& path, mode_t type, const std::string& link = "", bool hard = false) {
  Entry entry;
  entry.path = path;
  entry.type = type;
  entry.link = link;
  entry.hard = hard;
  return entry;
}

// The version is pasted between two raw strings without escaping, so it must hold no quote or
// backslash. marker("1.2.0") gives {"product":"Scrivane","version":"1.2.0"}.
Entry marker(const std::string& version) {
  return file(kInstallMarker, R"({"product":"Scrivane","version":")" + version + R"("})");
}

struct ArchiveWriterDeleter {
  void operator()(archive* handle) const { archive_write_free(handle); }
};

// Overwrites a package already at `path`, which lets a test loop reuse one name. The ASSERT macros
// need a void return type and leave just this function; the calling test carries on after a
// failure here.
void write_package(const fs::path& path, const std::vector<Entry>& entries) {
  std::unique_ptr<archive, ArchiveWriterDeleter> writer(archive_write_new());
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  // Filter and format have to be chosen before the archive is opened.
  ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK);
  for (const Entry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_filetype(entry, item.type);
    archive_entry_set_perm(entry, item.perm);
    if (item.hard)
      archive_entry_set_hardlink(entry, item.link.c_str());
    else if (!item.link.empty())
      archive_entry_set_symlink(entry, item.link.c_str());
    // A tar header states the size ahead of the data, so it must match the bytes that follow.
    // Links, folders, devices and pipes carry none and get size 0.
    const bool has_data = item.type == AE_IFREG && !item.hard;
    archive_entry_set_size(entry, has_data ? static_cast<la_int64_t>(item.content.size()) : 0);
    ASSERT_EQ(archive_write_header(writer.get(), entry), ARCHIVE_OK) << archive_error_string(writer.get());
    if (has_data) archive_write_data(writer.get(), item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and flushes gzip. Doing it here, and not leaving it to
  // the deleter, lets a failure be seen.
  ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

// Every file below `folder` with its content (folders as "/"), and its
// permission bits, so that "unchanged" means unchanged.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(item.path(), folder).string();
    // symlink_status looks at the entry itself, without following a link. The bits are stored in
    // decimal: a 0755 file holding "old binary" becomes "old binary 493". The top folder gets no
    // entry of its own.
    const auto perms = static_cast<int>(fs::symlink_status(item.path()).permissions());
    files[name] = (item.is_directory() ? std::string("/") : read_text(item.path())) + " " + std::to_string(perms);
  }
  return files;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  // Directory order is unspecified, so sorting is what allows comparison with a fixed list. Names
  // starting with a dot are included, which is how hidden temporary folders would show up.
  std::sort(names.begin(), names.end());
  return names;
}

// Puts the old installation in lib/scrivane, one level below the temporary root. The parent lib
// then holds nothing else, and anything an install leaves beside the folder stands out.
class InstallOverFolder : public ::testing::Test {
 protected:
  // Also called by hand from the swap test, so it has to work whether or not the folder already
  // exists.
  void SetUp() override {
    fs::create_directories(installation.folder);
    write_text(installation.folder / "scrivane", "old binary");
    fs::permissions(installation.folder / "scrivane", fs::perms(0755));
    write_text(installation.folder / kInstallMarker, R"({"product":"Scrivane","version":"1.0.3"})");
    // Taken last, so that it includes the marker and the changed permissions.
    before = snapshot(installation.folder);
  }

  // The installation as it was, and nothing else in its parent folder.
  void expect_untouched() {
    EXPECT_EQ(snapshot(installation.folder), before);
    EXPECT_EQ(names_in(root.path() / "lib"), std::vector<std::string>{"scrivane"});
  }

  // Mixes names with and without a leading "./", and includes an entry for the top folder itself;
  // the installer has to accept them all.
  std::vector<Entry> good_package() {
    return {folder("./"), executable("./scrivane", "new binary"), marker("1.2.0"), folder("share/"),
            file("share/notes.txt", "notes")};
  }

  TempDir root;
  // Built from root.path(), so `root` must stay declared above it; the same goes for `package`.
  Installation installation{root.path() / "lib" / "scrivane", "scrivane"};
  // Kept outside lib, or the listing in expect_untouched would find it.
  const fs::path package = root.path() / "package.tar.gz";
  std::map<std::string, std::string> before;
};

TEST_F(InstallOverFolder, SwapsInTheNewVersionByEitherMethod) {
  for (const SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
    // Puts the old version back for this round, since the previous one ended by deleting the
    // folder.
    SetUp();
    write_package(package, good_package());
    const auto installed = install_package(package, installation, "1.2.0", InstallSeams{{}, method});
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(read_text(installation.folder / "scrivane"), "new binary");
    EXPECT_EQ(read_text(installation.folder / "share" / "notes.txt"), "notes");
    EXPECT_EQ(read_marker_version(installation.folder / kInstallMarker).value(), "1.2.0");
    EXPECT_EQ(fs::status(installation.folder / "scrivane").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(installation.folder / "share" / "notes.txt").permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(installation.folder).permissions(), fs::perms(0755));
    // Neither the old version nor a temporary folder may remain after the swap.
    EXPECT_EQ(names_in(root.path() / "lib"), std::vector<std::string>{"scrivane"});
    // Without this, share/notes.txt from the first round would be part of the second round's old
    // folder.
    fs::remove_all(installation.folder);
  }
}

struct Refused {
  std::string name;
  std::vector<Entry> entries;
  std::string reason;
};

TEST_F(InstallOverFolder, RefusesPackagesThatAreNotACompleteSafeInstallation) {
  // Goes into the cases about a bad extra entry, together with a valid marker, so that the extra
  // entry is the only thing left to refuse.
  const Entry binary = executable("scrivane", "new binary");
  const std::vector<Refused> cases = {
      {"no executable", {marker("1.2.0")}, "holds no executable scrivane"},
      {"executable not marked executable",
       {file("scrivane", "new binary"), marker("1.2.0")},
       "holds no executable scrivane"},
      {"executable is a folder", {folder("scrivane/"), marker("1.2.0")}, "holds no executable scrivane"},
      {"no marker", {binary}, "scrivane-install.json is unusable"},
      {"marker of another version", {binary, marker("1.1.9")}, "holds version 1.1.9, but the manifest announced 1.2.0"},
      {"marker without a version", {binary, file(kInstallMarker, "{}")}, "scrivane-install.json is unusable"},
      {"a path out of the folder",
       {binary, marker("1.2.0"), file("../escaped", "x")},
       "a path leading outside the folder, ../escaped"},
      {"a path out through a subfolder",
       {binary, marker("1.2.0"), file("share/../../escaped", "x")},
       "a path leading outside the folder"},
      {"an absolute path",
       {binary, marker("1.2.0"), file((root.path() / "escaped").string(), "x")},
       "an absolute path"},
      {"a symbolic link",
       {binary, marker("1.2.0"), special("lib", AE_IFLNK, "/")},
       "lib, which is neither a regular file nor a folder"},
      {"a hard link",
       {binary, marker("1.2.0"), special("copy", AE_IFREG, "scrivane", true)},
       "copy, which is neither a regular file nor a folder"},
      {"a device",
       {binary, marker("1.2.0"), special("disk", AE_IFCHR)},
       "disk, which is neither a regular file nor a folder"},
      {"a named pipe",
       {binary, marker("1.2.0"), special("pipe", AE_IFIFO)},
       "pipe, which is neither a regular file nor a folder"},
  };
  for (const Refused& refused : cases) {
    SCOPED_TRACE(refused.name);
    write_package(package, refused.entries);
    const auto installed = install_package(package, installation, "1.2.0");
    ASSERT_FALSE(installed.ok());
    // `reason` is just a part of the message, so the wording around it may change freely.
    EXPECT_NE(installed.error().find(refused.reason), std::string::npos) << installed.error();
    expect_untouched();
    // Catches the absolute path, which names this very file. The relative ones climb one level, so
    // from a folder inside lib they would land in lib, where expect_untouched looks.
    EXPECT_FALSE(fs::exists(root.path() / "escaped"));
  }
}

TEST_F(InstallOverFolder, RefusesFilesThatAreNoGzippedTar) {
  write_package(package, good_package());
  // Half of a real package starts as valid gzip, so the failure comes partway through reading and
  // not at the first bytes.
  const std::string whole = read_text(package);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty file"},
      {"PK\x03\x04 not a tar at all", "garbage"},
      {whole.substr(0, whole.size() / 2), "truncated"},
  };
  for (const auto& [content, name] : cases) {
    SCOPED_TRACE(name);
    write_text(package, content);
    const auto installed = install_package(package, installation, "1.2.0");
    ASSERT_FALSE(installed.ok());
    // rfind with position 0 tries index 0 alone, which makes this a "starts with" test.
    EXPECT_EQ(installed.error().rfind("The update package could not be unpacked: ", 0), 0u) << installed.error();
    expect_untouched();
  }
}

// An install stopped at each point where it could fail leaves the old folder
// in place, whole, with no temporary folder beside it.
TEST_F(InstallOverFolder, LeavesTheOldFolderInPlaceWhenStoppedMidway) {
  write_package(package, good_package());
  const std::vector<std::pair<SwapMethod, InstallStep>> stops = {
      {SwapMethod::Exchange, InstallStep::Unpacked},
      {SwapMethod::TwoRenames, InstallStep::Unpacked},
      {SwapMethod::TwoRenames, InstallStep::MovedAside},
  };
  for (const auto& [method, step] : stops) {
    // Packs both enum values into one number for the trace: method 1 and step 2 would print 12.
    SCOPED_TRACE(static_cast<int>(method) * 10 + static_cast<int>(step));
    bool reached = false;
    // The hook is asked at each step the installer reports; an empty result lets it go on, a
    // failure stops it there. `step = step` makes a copy because C++17 lambdas can't capture a
    // structured binding directly.
    InstallSeams seams{[&reached, step = step](InstallStep at) -> Result<void> {
                         if (at != step) return {};
                         reached = true;
                         return fail("the disk was unplugged");
                       },
                       method};
    const auto installed = install_package(package, installation, "1.2.0", seams);
    // Shows that the install got as far as the chosen step and did not fail earlier for another
    // reason.
    EXPECT_TRUE(reached);
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find("the disk was unplugged"), std::string::npos) << installed.error();
    expect_untouched();
  }
}

TEST_F(InstallOverFolder, ClearsLeftoversOfAnInterruptedInstallOnly) {
  const fs::path lib = root.path() / "lib";
  for (const char* name : {".scrivane.update-a1b2c3", ".scrivane.previous-d4e5f6"}) {
    // The nested file makes these folders non-empty, so removing them takes a recursive delete.
    fs::create_directories(lib / name / "sub");
    write_text(lib / name / "sub" / "file", "left over");
  }
  write_text(lib / ".scrivane.download-g7h8i9", "partial");
  // Near misses that must survive: another program's prefix, a name without the leading dot, and
  // one without the dash and suffix.
  for (const char* name : {".other.update-a1b2c3", "scrivane-data", ".scrivane.update"}) write_text(lib / name, "keep");
  remove_leftovers(installation);
  EXPECT_EQ(names_in(lib),
            (std::vector<std::string>{".other.update-a1b2c3", ".scrivane.update", "scrivane", "scrivane-data"}));
  EXPECT_EQ(snapshot(installation.folder), before);
}

TEST_F(InstallOverFolder, LetsOneInstallerAtATimeWorkBesideTheFolder) {
  auto first = InstallLock::acquire(installation);
  ASSERT_TRUE(first.ok()) << first.error();
  // Both attempts come from one process, so the lock must also conflict within a process, which
  // classic fcntl record locks do not.
  const auto second = InstallLock::acquire(installation);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Another Scrivane is installing an update right now.");
  { const InstallLock released = std::move(first).value(); }
  // The block above moved the lock into a local that ended with it. Acquiring again proves that
  // destruction frees the lock and that the moved-from `first` no longer holds it.
  EXPECT_TRUE(InstallLock::acquire(installation).ok());
}

TEST_F(InstallOverFolder, DownloadFilesGoBesideTheFolderAndAwayAgain) {
  // Declared outside the block so the name is still known once the DownloadFile is gone.
  fs::path path;
  {
    auto file = DownloadFile::create(installation);
    ASSERT_TRUE(file.ok()) << file.error();
    path = file.value().path();
    ASSERT_TRUE(file.value().append("first ").ok());
    ASSERT_TRUE(file.value().append("second").ok());
    EXPECT_EQ(path.parent_path(), root.path() / "lib");
    // Read while the DownloadFile is still alive: appended bytes must be visible to other readers
    // at once, not held in a buffer until it closes.
    EXPECT_EQ(read_text(path), "first second");
  }
  EXPECT_FALSE(fs::exists(path));
}

// Takes one folder through three states: no marker, an unusable marker, a valid one. The argument
// is the executable's path; the folder and the binary name are both derived from it.
TEST(FindInstallation, TakesOnlyAFolderMarkedAsAPerUserInstallation) {
  TempDir root;
  const fs::path folder = root.path() / "scrivane";
  fs::create_directories(folder);
  write_text(folder / "scrivane", "binary");

  auto unmarked = find_installation(folder / "scrivane");
  ASSERT_FALSE(unmarked.ok());
  EXPECT_EQ(unmarked.error(), "This copy of Scrivane runs from " + folder.string() +
                                  ", which is not a per-user installation (it holds no scrivane-install.json); "
                                  "update it the way it was installed, for example with the package manager, or "
                                  "install Scrivane with `make install-user`.");

  // Text that is not JSON, a version that is not numeric, and a missing version. A marker that
  // exists but can't be used gets a different message from an absent one.
  for (const std::string spoilt : {"not json", R"({"version":"one"})", R"({"product":"Scrivane"})"}) {
    write_text(folder / kInstallMarker, spoilt);
    const auto refused = find_installation(folder / "scrivane");
    ASSERT_FALSE(refused.ok()) << spoilt;
    EXPECT_NE(refused.error().find("its scrivane-install.json is unusable"), std::string::npos) << refused.error();
  }

  write_text(folder / kInstallMarker, R"({"product":"Scrivane","version":"1.0.3"})");
  auto found = find_installation(folder / "scrivane");
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found.value().folder, folder);
  EXPECT_EQ(found.value().binary_name, "scrivane");
}

// Root may write anywhere, so as root the folder is given to another user
// instead; either way the copy is not one this user can replace.
TEST(FindInstallation, RefusesAFolderItCannotReplace) {
  TempDir root;
  const fs::path folder = root.path() / "scrivane";
  fs::create_directories(folder);
  write_text(folder / kInstallMarker, R"({"product":"Scrivane","version":"1.0.3"})");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    const auto refused = find_installation(folder / "scrivane");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("not a per-user installation (it belongs to another user)"), std::string::npos)
        << refused.error();
    // The rest relies on permission bits, which do not hold root back.
    return;
  }
  // The parent is made read-only, not the folder itself, because swapping a folder means renaming
  // entries in its parent.
  fs::permissions(root.path(), fs::perms(0555));
  const auto refused = find_installation(folder / "scrivane");
  // Restored before the assertions: a failing ASSERT returns at once, and the temporary folder
  // could not then be emptied.
  fs::permissions(root.path(), fs::perms(0755));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Scrivane cannot install updates here: it cannot write to " + root.path().string() + ".");
}

}  // namespace
}  // namespace scrivane::updater
