/*
 * Checks copying the open case database to a file the user chose, from the name and grant rules up
 * to the command as the dispatcher answers it. The tests run a sql::Bridge on a temporary folder,
 * copy through it, then open the result on a separate read-only connection to judge it as a
 * database of its own. Answers come through callbacks, so the tests turn them into futures and
 * block on them. Refusals are checked by exact error text and by listing the folders, so a
 * leftover working file counts as a failure too.
 */
#include "lib/copy_database_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/command_registry.h"
#include "lib/save_grants.h"
#include "sql/bridge.h"
#include "sql/connection.h"
#include "test_support.h"

namespace scrivane {
namespace {
namespace fs = std::filesystem;
using ipc::Json;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

const std::string kUrl = "sqlite:scrivane.db";

// One migration that leaves two rows, c1 and c2. The counts expected below build on it: 2 for an
// untouched database, 3 after one insert.
std::vector<sql::Migration> case_schema() {
  return {{1, "cases",
           "CREATE TABLE cases (id TEXT PRIMARY KEY, title TEXT NOT NULL);"
           "INSERT INTO cases VALUES ('c1', 'Doe v. Doe'), ('c2', 'Roe v. Roe');"}};
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Runs `query` on the file at `path` opened on its own, read-only.
Json rows_of(const fs::path& path, const std::string& query) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sql::Connection connection(raw);
  EXPECT_EQ(opened, SQLITE_OK) << path;
  auto statement = sql::prepare_single(raw, query);
  EXPECT_TRUE(statement.ok()) << query << ": " << (statement.ok() ? "" : statement.error());
  // A null Json equals none of the row arrays the callers expect, so their comparison fails too.
  if (!statement) return Json();
  auto rows = sql::collect_rows(statement.value().get());
  EXPECT_TRUE(rows.ok()) << query << ": " << (rows.ok() ? "" : rows.error());
  return rows.ok() ? rows.value() : Json();
}

// A copy that opens on its own: sound, self-contained, holding `cases` rows.
void expect_sound_copy(const fs::path& copy, int cases) {
  EXPECT_EQ(rows_of(copy, "PRAGMA integrity_check"), Json::parse(R"([{"integrity_check":"ok"}])"));
  // Mode "delete" means the copy needs no WAL file beside it, even when the source database is in
  // WAL mode.
  EXPECT_EQ(rows_of(copy, "PRAGMA journal_mode"), Json::parse(R"([{"journal_mode":"delete"}])"));
  EXPECT_EQ(rows_of(copy, "SELECT count(*) AS n FROM cases"), Json::array({{{"n", cases}}}));
}

// Member order matters: the paths are built from `temp` and the bridge from `config`, so each is
// declared after what it reads. Destruction runs backwards, which ends the bridge before the
// grants and the temporary folder go.
class CopyDatabaseFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(out);
    // Opens the database and runs the migration now, so that `live` exists on disk when a test
    // changes its permissions, copies it or reads its bytes.
    const auto loaded = bridge.preload(kUrl);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }

  Result<void> copy(const std::string& src, const std::string& dest) {
    // A std::promise cannot be copied, so the lambda holds it through a shared pointer, which
    // leaves the callback copyable. get() blocks until the outcome arrives; a second answer would
    // make set_value throw.
    auto done = std::make_shared<std::promise<Result<void>>>();
    auto future = done->get_future();
    copy_database_file(src, dest, grants, bridge,
                       [done](Result<void> outcome) { done->set_value(std::move(outcome)); });
    return future.get();
  }

  Result<Json> execute(const std::string& query) {
    auto done = std::make_shared<std::promise<Result<Json>>>();
    auto future = done->get_future();
    bridge.execute(kUrl, query, Json::array(), [done](Result<Json> outcome) { done->set_value(std::move(outcome)); });
    return future.get();
  }

  TempDir temp;
  const fs::path config = temp.path() / "config";
  const fs::path live = config / "scrivane.db";
  const fs::path out = temp.path() / "out";
  SaveGrants grants;
  sql::Bridge bridge{config, {{kUrl, case_schema()}}};
};

TEST(CopyDatabaseFileNames, AcceptsOnlyScrivaneOrDotDbSourceNames) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // There are two ways to pass: "scrivane" within the name in any letter case, or a lower-case
  // ".db" at the end. So backup.db passes, backup.DB does not, and my-Scrivane-copy needs no
  // extension.
  const std::vector<Case> cases = {
      {"scrivane.db", true},      {"SCRIVANE-ARCHIVE.sqlite", true},
      {"my-Scrivane-copy", true}, {"notes.txt", false},
      {"backup.DB", false},       {"backup.db", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_exportable_database_name(c.name), c.accepted) << c.name;
}

TEST(SaveGrantsTest, GrantsExactlyThePathsTheDialogAnswered) {
  SaveGrants grants;
  grants.grant("/home/clerk/scrivane-backup.db");
  grants.grant("");
  // The explicit length 28 keeps the bytes after the NUL: 16 for /home/clerk/x.db, 1 for the NUL
  // and 11 for /etc/passwd. Without it the string would end at 16 and grant another path.
  grants.grant(std::string("/home/clerk/x.db\0/etc/passwd", 28));
  EXPECT_TRUE(grants.is_granted("/home/clerk/scrivane-backup.db"));
  // Grants match by exact text, so other spellings of the granted file are refused. The empty path
  // stays refused although it was passed to grant() above.
  for (const std::string& other :
       {std::string("/home/clerk/./scrivane-backup.db"), std::string("/home/clerk/scrivane-backup.db/"),
        std::string("/home/clerk/scrivane-backup.db\0.txt", 35), std::string("/home/clerk/x.db"), std::string()})
    EXPECT_FALSE(grants.is_granted(other)) << other;
}

TEST_F(CopyDatabaseFile, CopiesTheLiveDatabaseInOrderWithTheWritesBeforeIt) {
  const fs::path dest = out / "scrivane-backup.db";
  write_text(dest, "an older file that is in the way");
  // This mode, 0640, lets the test see that the copy takes the permissions of the source.
  fs::permissions(live, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  grants.grant(dest.string());

  // Queued before the copy, so the copy must hold it.
  bridge.execute(kUrl, "INSERT INTO cases VALUES ('c3', 'Poe v. Poe')", Json::array(), [](Result<Json>) {});
  // The insert's answer is not awaited; the bridge has to run both jobs in the order they were
  // queued. Two migrated rows plus this one make 3.
  const auto copied = copy(live.string(), dest.string());
  ASSERT_TRUE(copied.ok()) << copied.error();
  expect_sound_copy(dest, 3);
  EXPECT_EQ(fs::status(dest).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(names_in(out), std::set<std::string>{"scrivane-backup.db"});

  // The same file under another spelling of its path is the same database.
  const auto again = copy((config / "." / "scrivane.db").string(), dest.string());
  ASSERT_TRUE(again.ok()) << again.error();
  expect_sound_copy(dest, 3);
}

TEST_F(CopyDatabaseFile, RefusesWhatThePageMayNotNameAndTouchesNothing) {
  write_text(temp.path() / "notes.txt", "private notes");
  fs::create_directories(temp.path() / "elsewhere");
  fs::copy_file(live, temp.path() / "elsewhere" / "scrivane.db");
  {
    // other.db ends in .db and so passes the name rule; it has to be refused because it is not the
    // bridge's database.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((temp.path() / "other.db").c_str(), &raw), SQLITE_OK);
    sql::Connection other(raw);
    ASSERT_TRUE(sql::run_script(raw, "CREATE TABLE secrets (x); INSERT INTO secrets VALUES ('s');").ok());
  }
  write_text(out / "keep.txt", "keep me");
  const std::string chosen = (out / "chosen.db").string();
  const std::string missing_folder = (out / "no-such-folder" / "copy.db").string();
  // Granted on purpose: the cases that use these targets must get past the grant check and fail
  // for their own reason, such as a missing folder.
  for (const fs::path& granted :
       {fs::path(chosen), live, fs::path(live.string() + "-journal"), fs::path(missing_folder)})
    grants.grant(granted.string());

  struct Case {
    const char* what;
    std::string src;
    std::string dest;
    std::string error;
  };
  // Shortened as text, this path is the live file, but the system has to enter the folder `gone`
  // first, and that does not exist.
  const std::string gone = (config / "gone" / ".." / "scrivane.db").string();
  // The system stops at the NUL and reads notes.txt; the name test saw "scrivane".
  const std::string nul_src = (temp.path() / "notes.txt").string() + std::string("\0scrivane.db", 12);
  const Case cases[] = {
      {"missing source", gone, chosen, "Source not found: " + gone},
      {"NUL in the source", nul_src, chosen, "Source not found: " + nul_src},
      {"source not named as a database", (temp.path() / "notes.txt").string(), chosen, kOnlyScrivaneExports},
      {"another database", (temp.path() / "other.db").string(), chosen, kOnlyScrivaneExports},
      {"same name, other file", (temp.path() / "elsewhere" / "scrivane.db").string(), chosen, kOnlyScrivaneExports},
      {"target not chosen", live.string(), (out / "not-chosen.db").string(), kTargetNotChosen},
      {"NUL in the target", live.string(), chosen + std::string("\0/../../keep.txt", 16), kTargetNotChosen},
      {"target is the database", live.string(), live.string(), kTargetIsTheDatabase},
      {"target is its journal", live.string(), live.string() + "-journal", kTargetIsTheDatabase},
      {"target folder missing", live.string(), missing_folder, "No such file or directory"},
  };
  // Compared byte for byte at the end, since damage to the database would not show in a list of
  // file names.
  const std::string live_before = read_text(live);
  for (const Case& c : cases) {
    const auto outcome = copy(c.src, c.dest);
    ASSERT_FALSE(outcome.ok()) << c.what;
    EXPECT_EQ(outcome.error(), c.error) << c.what;
    EXPECT_EQ(names_in(out), std::set<std::string>{"keep.txt"}) << c.what;
    EXPECT_EQ(names_in(config), std::set<std::string>{"scrivane.db"}) << c.what;
  }
  EXPECT_EQ(read_text(out / "keep.txt"), "keep me");
  EXPECT_EQ(read_text(live), live_before);
}

TEST_F(CopyDatabaseFile, ReplacesALinkAtTheTargetWithoutFollowingIt) {
  const fs::path victim = temp.path() / "victim.txt";
  write_text(victim, "not to be overwritten");
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  // A copy that wrote through the dangling link would create this file.
  const fs::path nowhere = temp.path() / "created-through-the-link.db";
  struct Case {
    const char* what;
    fs::path points_to;
  };
  for (const Case& c : {Case{"link to a file", victim}, Case{"dangling link", nowhere}}) {
    const fs::path dest = out / "backup.db";
    // The second round finds the first round's copy here, and create_symlink fails on an existing
    // name. Removing nothing in the first round is no error.
    fs::remove(dest);
    fs::create_symlink(c.points_to, dest);
    grants.grant(dest.string());

    const auto copied = copy(live.string(), dest.string());
    ASSERT_TRUE(copied.ok()) << c.what << ": " << copied.error();
    EXPECT_FALSE(fs::is_symlink(dest)) << c.what;
    expect_sound_copy(dest, 2);
    EXPECT_EQ(read_text(victim), "not to be overwritten") << c.what;
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read | fs::perms::owner_write) << c.what;
    EXPECT_FALSE(fs::exists(nowhere)) << c.what;
  }
}

TEST_F(CopyDatabaseFile, FailsWithoutLeavingAFileWhileAnotherProgramHoldsTheDatabase) {
  // Another writer in the middle of a large transaction: it holds the
  // exclusive lock and has already spilled changed pages into the file.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(live.c_str(), &raw), SQLITE_OK);
  sql::Connection writer(raw);
  // 2000 rows with 500-character titles come to about 1 MB, far beyond a cache of 2 pages, so
  // SQLite has to write changed pages out before the transaction ends.
  ASSERT_TRUE(sql::run_script(raw,
                              "PRAGMA cache_size = 2; BEGIN EXCLUSIVE;"
                              "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 2000) "
                              "INSERT INTO cases SELECT 'bulk-' || i, printf('%.500c', 'x') FROM r;")
                  .ok());
  ASSERT_TRUE(fs::exists(live.string() + "-journal"));

  const fs::path dest = out / "backup.db";
  grants.grant(dest.string());
  const auto busy = copy(live.string(), dest.string());
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), sql::kCopyBusy);
  EXPECT_TRUE(names_in(out).empty());

  // Once the writer gives up, the copy holds what was committed all along.
  ASSERT_TRUE(sql::run_script(raw, "ROLLBACK").ok());
  const auto copied = copy(live.string(), dest.string());
  ASSERT_TRUE(copied.ok()) << copied.error();
  expect_sound_copy(dest, 2);
}

TEST(CopyDatabaseFileWal, HoldsEveryCommittedRowOfADatabaseInWalMode) {
  // The fixture does not fit here: its bridge would open the file first, and the file must be in
  // WAL mode before that.
  TempDir temp;
  const fs::path config = temp.path() / "config";
  const fs::path live = config / "scrivane.db";
  fs::create_directories(config);
  // Another connection switched the file to WAL and keeps its commits in the
  // WAL file: the main file alone lacks them.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(live.c_str(), &raw), SQLITE_OK);
  // Stays open to the end of the test. When the last connection to a WAL database closes, SQLite
  // normally moves the WAL into the main file and deletes it. Automatic checkpoints are off for
  // the same reason.
  sql::Connection other(raw);
  ASSERT_TRUE(sql::run_script(raw,
                              "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                              "CREATE TABLE cases (id TEXT PRIMARY KEY, title TEXT NOT NULL);"
                              "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 300) "
                              "INSERT INTO cases SELECT 'wal-' || i, 'In the WAL' FROM r;")
                  .ok());

  SaveGrants grants;
  sql::Bridge bridge(config, {});
  ASSERT_TRUE(bridge.preload(kUrl).ok());
  bridge.execute(kUrl, "INSERT INTO cases VALUES ('c1', 'Through the bridge')", Json::array(), [](Result<Json>) {});
  // Confirms the setup: the 300 rows committed above are still in the WAL. The bridge's insert may
  // not have run yet, and this check does not depend on it. With it the copy holds 301.
  ASSERT_GT(fs::file_size(live.string() + "-wal"), 0u);

  const fs::path out = temp.path() / "out";
  fs::create_directories(out);
  const fs::path dest = out / "backup.db";
  grants.grant(dest.string());
  auto done = std::make_shared<std::promise<Result<void>>>();
  auto future = done->get_future();
  copy_database_file(live.string(), dest.string(), grants, bridge,
                     [done](Result<void> outcome) { done->set_value(std::move(outcome)); });
  const auto copied = future.get();
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(names_in(out), std::set<std::string>{"backup.db"});
  expect_sound_copy(dest, 301);
}

TEST_F(CopyDatabaseFile, TheCommandAnswersThroughTheDispatcherAndNotesWhereTheCopiesAre) {
  ipc::Dispatcher dispatcher;
  register_commands(dispatcher, grants, bridge, config);
  const auto call = [&](const Json& args) {
    auto done = std::make_shared<std::promise<std::string>>();
    auto future = done->get_future();
    const Json request = {{"id", 1}, {"op", "copy_database_file"}, {"args", args}};
    dispatcher.dispatch(request.dump(), [done](std::string reply) { done->set_value(std::move(reply)); });
    return Json::parse(future.get());
  };
  const fs::path dest = out / "scrivane-backup.db";
  EXPECT_EQ(call({{"src", live.string()}})["error"], ipc::missing_argument_message("copy_database_file", "dest"));
  EXPECT_EQ(call({{"src", live.string()}, {"dest", dest.string()}})["error"], kTargetNotChosen);
  EXPECT_TRUE(names_in(out).empty());
  // A refused copy notes no folder: a start would offer one holding no copy.
  EXPECT_EQ(remembered_copies_folder(config), fs::path());

  // The request below is the one refused before; the grant alone turns it into a success, and the
  // target's parent becomes the remembered folder.
  grants.grant(dest.string());
  EXPECT_EQ(call({{"src", live.string()}, {"dest", dest.string()}}), Json::parse(R"({"id":1,"ok":true,"value":null})"));
  expect_sound_copy(dest, 2);
  EXPECT_EQ(remembered_copies_folder(config), out);
}

}  // namespace
}  // namespace scrivane
