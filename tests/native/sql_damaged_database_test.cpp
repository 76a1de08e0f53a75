/*
 * Starts a bridge on a broken database file and on an empty one, and checks which of them it
 * refuses. For each kind of damage, one bridge writes a real file of several pages and is
 * destroyed, so the bytes are at rest before the test rewrites them. A second bridge on the same
 * folder then preloads the file. Its error text, the file's bytes and the folder's listing must
 * show a refusal that changed nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "sql/bridge.h"
#include "test_support.h"

namespace scrivane::sql {
namespace {

namespace fs = std::filesystem;

const std::string kDb = "sqlite:scrivane.db";

std::vector<Migration> schema() {
  return {{1, "things", "CREATE TABLE things (id INTEGER PRIMARY KEY, note TEXT);"}};
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A database of several pages, written and closed by the bridge itself.
void make_database(const fs::path& config_dir) {
  Bridge bridge(config_dir, {MigrationSet{kDb, schema()}});
  ASSERT_TRUE(bridge.preload(kDb).ok());
  // 200 notes of 100 bytes hold 20,000 bytes, which is more than the four pages of 4096 (16,384)
  // the test requires below.
  for (int i = 0; i < 200; ++i) {
    std::promise<Result<Json>> done;
    bridge.execute(kDb, "INSERT INTO things (note) VALUES ($1)", Json::array({std::string(100, 'n')}),
                   [&done](Result<Json> outcome) { done.set_value(std::move(outcome)); });
    ASSERT_TRUE(done.get_future().get().ok());
  }
}

constexpr std::size_t kPageSize = 4096;

struct Damage {
  const char* name;
  std::string (*apply)(std::string bytes);
  // Compared as the start of the reason, so an entry may stop where a varying detail begins.
  const char* reason;
};

TEST(DamagedDatabase, RefusesToStartNamesTheFileAndTheLastCopyAndLeavesEveryByte) {
  const std::vector<Damage> damages = {
      {"cut short", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); },
       "(it is shorter than its header says: "},
      {"garbage header",
       [](std::string bytes) {
         // SQLite's header is the first 100 bytes; the length stays the same, so the header is all
         // that is wrong.
         bytes.replace(0, 100, std::string(100, '\x5a'));
         return bytes;
       },
       "(it does not begin as a SQLite database)"},
      // Page 2 is the root of the table: its rows become unreadable.
      {"page overwritten",
       [](std::string bytes) {
         // Pages count from 1, so page 2 starts at offset 4096; the header and the length stay
         // valid.
         bytes.replace(kPageSize, kPageSize, std::string(kPageSize, '\xa5'));
         return bytes;
       },
       "(Page 2: "},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    testing::TempDir temp;
    const fs::path config_dir = temp.path() / "config";
    make_database(config_dir);
    const fs::path file = config_dir / "scrivane.db";
    ASSERT_GT(fs::file_size(file), 4 * kPageSize);
    const std::string damaged = damage.apply(read_bytes(file));
    write_bytes(file, damaged);

    Bridge bridge(config_dir, {MigrationSet{kDb, schema()}});
    const auto loaded = bridge.preload(kDb);
    ASSERT_FALSE(loaded.ok());
    const std::string prefix = "The database file " + file.string() + " looks damaged ";
    // rfind with position 0 can match at the very start and nowhere else, so this is a starts-with
    // test.
    EXPECT_EQ(loaded.error().rfind(prefix + damage.reason, 0), 0u) << loaded.error();
    EXPECT_NE(loaded.error().find("). Scrivane left it untouched. To recover, restore the last copy made with \"Copy "
                                  "database to file…\" on the settings screen: with Scrivane closed, put that copy "
                                  "in place of " +
                                  file.string() + ", then start Scrivane again."),
              std::string::npos)
        << loaded.error();
    EXPECT_EQ(read_bytes(file), damaged);
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(config_dir)) beside.push_back(entry.path());
    // Equality with a one-element list also fails if the database file itself was moved or
    // removed.
    EXPECT_EQ(beside, std::vector<fs::path>{file}) << "a journal or other file was left beside it";
  }
}

TEST(DamagedDatabase, AnEmptyFileIsANewDatabaseNotADamagedOne) {
  testing::TempDir temp;
  const fs::path config_dir = temp.path() / "config";
  fs::create_directories(config_dir);
  // SQLite takes a file of zero bytes as a new database, so the migration can run in it.
  write_bytes(config_dir / "scrivane.db", "");
  Bridge bridge(config_dir, {MigrationSet{kDb, schema()}});
  const auto loaded = bridge.preload(kDb);
  EXPECT_TRUE(loaded.ok()) << loaded.error();
}

}  // namespace
}  // namespace scrivane::sql
