#include "lib/copy_database_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/command_registry.h"
#include "test_support.h"

namespace scrivane {
namespace {
namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(CopyDatabaseFileTest, AcceptsOnlyScrivaneOrDotDbSourceNames) {
  struct Case {
    std::string name;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"scrivane.db", true},
      {"SCRIVANE-ARCHIVE.sqlite", true},
      {"my-Scrivane-copy", true},
      {"notes.txt", false},
      {"backup.DB", false},
      {"backup.db", true},
      // A name that is not valid UTF-8 is read as empty and so refused.
      {"scrivane\xff.db", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_text(dir.path() / c.name, "content of " + c.name);
    const auto result = copy_database_file((dir.path() / c.name).string(), (dir.path() / "out").string());
    EXPECT_EQ(result.ok(), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(result.error(), "Only Scrivane database exports are allowed.") << c.name;
    } else {
      EXPECT_EQ(read_text(dir.path() / "out"), "content of " + c.name);
    }
    fs::remove(dir.path() / "out");
  }
}

TEST(CopyDatabaseFileTest, RefusedNamesTouchNoFile) {
  TempDir dir;
  write_text(dir.path() / "notes.txt", "private");
  write_text(dir.path() / "target", "keep me");
  const auto result = copy_database_file((dir.path() / "notes.txt").string(), (dir.path() / "target").string());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(read_text(dir.path() / "target"), "keep me");
}

TEST(CopyDatabaseFileTest, MissingSourceNamesThePathExactlyAsPassed) {
  TempDir dir;
  const std::string src = (dir.path() / "gone" / ".." / "scrivane.db").string();
  const auto result = copy_database_file(src, (dir.path() / "out.db").string());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Source not found: " + src);
  EXPECT_FALSE(fs::exists(dir.path() / "out.db"));
}

TEST(CopyDatabaseFileTest, TargetFolderMissingFailsWithSystemTextAndCreatesNothing) {
  TempDir dir;
  write_text(dir.path() / "scrivane.db", "data");
  const fs::path dest = dir.path() / "no-such-folder" / "copy.db";
  const auto result = copy_database_file((dir.path() / "scrivane.db").string(), dest.string());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), std::error_code(ENOENT, std::generic_category()).message());
  EXPECT_FALSE(fs::exists(dest.parent_path()));
}

TEST(CopyDatabaseFileTest, ReplacesExistingTargetAndTakesSourcePermissions) {
  TempDir dir;
  const fs::path src = dir.path() / "scrivane.db";
  const fs::path dest = dir.path() / "existing.bin";
  write_text(src, "new content");
  write_text(dest, "old content that is longer than the new one");
  fs::permissions(src, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::permissions(dest, fs::perms::owner_all | fs::perms::others_all);
  ASSERT_TRUE(copy_database_file(src.string(), dest.string()).ok());
  EXPECT_EQ(read_text(dest), "new content");
  EXPECT_EQ(fs::status(dest).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(CopyDatabaseFileTest, CopyOfAnOpenDatabaseOpensOnItsOwn) {
  TempDir dir;
  const fs::path src = dir.path() / "scrivane.db";
  sqlite3* live = nullptr;
  ASSERT_EQ(sqlite3_open(src.c_str(), &live), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(live,
                         "CREATE TABLE cases(id TEXT PRIMARY KEY, title TEXT);"
                         "INSERT INTO cases VALUES ('c1','Doe v. Doe'),('c2','Roe v. Roe');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const fs::path dest = dir.path() / "copy.db";
  ASSERT_TRUE(copy_database_file(src.string(), dest.string()).ok());
  sqlite3_close(live);

  sqlite3* copy = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dest.c_str(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(copy, "SELECT count(*) FROM cases", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 2);
  sqlite3_finalize(statement);
  sqlite3_close(copy);
}

TEST(CopyDatabaseFileCommandTest, SourceOnlyFailsBeforeAnyFileIsTouched) {
  TempDir dir;
  write_text(dir.path() / "scrivane.db", "data");
  ipc::Dispatcher dispatcher;
  register_commands(dispatcher);
  std::string reply;
  const ipc::Json request = {
      {"id", 1}, {"op", "copy_database_file"}, {"args", {{"src", (dir.path() / "scrivane.db").string()}}}};
  dispatcher.dispatch(request.dump(), [&](std::string text) { reply = std::move(text); });
  const auto parsed = ipc::Json::parse(reply);
  EXPECT_EQ(parsed["ok"], false);
  EXPECT_EQ(parsed["error"], ipc::missing_argument_message("copy_database_file", "dest"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace scrivane
