#include "lib/copy_database_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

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

// Holds a SHARED lock on a SQLite file for its lifetime, so writers on other
// connections wait (busy timeout) instead of committing mid-copy. Files that
// are not databases get no lock and are copied as they are.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(const std::string& path) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(raw);
      return;
    }
    connection_.reset(raw);
    sqlite3_busy_timeout(raw, 5000);
    if (sqlite3_exec(raw, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
      connection_.reset();
  }

 private:
  struct Close {
    void operator()(sqlite3* db) const {
      sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
  };
  std::unique_ptr<sqlite3, Close> connection_;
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

Result<void> copy_database_file(const std::string& src, const std::string& dest) {
  std::error_code error;
  const fs::file_status source_status = fs::status(src, error);
  if (error || !fs::exists(source_status)) return fail("Source not found: " + src);

  std::string name = fs::path(src).filename().string();
  if (!is_valid_utf8(name)) name.clear();
  if (!is_exportable_database_name(name)) return fail("Only Scrivane database exports are allowed.");

  ReadSnapshot snapshot(src);
  fs::copy_file(src, dest, fs::copy_options::overwrite_existing, error);
  if (error) return fail(error.message());
  fs::permissions(dest, source_status.permissions(), fs::perm_options::replace, error);
  if (error) return fail(error.message());
  return {};
}

}  // namespace scrivane
