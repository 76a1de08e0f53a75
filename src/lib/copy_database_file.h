// The administrator's database copy: copies the live database to a file the
// user picked in the save dialog.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "common/result.h"
#include "lib/save_grants.h"
#include "sql/bridge.h"

namespace scrivane {

inline constexpr const char* kOnlyScrivaneExports = "Only Scrivane database exports are allowed.";
inline constexpr const char* kTargetNotChosen = "The copy can only be saved to a file chosen in the save dialog.";
inline constexpr const char* kTargetIsTheDatabase = "The copy cannot replace the database it is copied from.";

// True when the file name `name` may be exported: it contains "scrivane" in
// any ASCII letter case, or ends with ".db" exactly.
bool is_exportable_database_name(const std::string& name);

// Copies the database that `bridge` has open at `src` to `dest`. The page
// names both paths, so neither is trusted:
// - `src` must exist ("Source not found: {src}"), pass the name test and be
//   the very file the bridge has open, by device and inode (else
//   kOnlyScrivaneExports);
// - `dest` must be a path `grants` holds, that is one the save dialog
//   answered in this run (else kTargetNotChosen), and not the database
//   itself or one of its side files (kTargetIsTheDatabase).
// The copy is taken through SQLite's backup on the bridge's worker, in
// order with every statement, into a new file beside `dest` that is then
// renamed over it: a file there is replaced, a symbolic link there is
// replaced rather than followed, and a failed copy leaves nothing behind. The
// copy takes the source's permission bits. Other failures carry the system's
// or SQLite's text. `done` runs once: at once for a refusal, else on the
// bridge's worker.
void copy_database_file(const std::string& src, const std::string& dest, const SaveGrants& grants, sql::Bridge& bridge,
                        std::function<void(Result<void>)> done);

// Where this desk's copies are kept: the folder of the last copy made, noted
// in the configuration folder after each copy, so that a start that finds
// the file damaged or altered can show it. Empty when no copy was noted.
inline constexpr const char* kCopiesFolderFile = "copies-folder";
void remember_copies_folder(const std::filesystem::path& config_dir, const std::string& dest);
std::filesystem::path remembered_copies_folder(const std::filesystem::path& config_dir);

}  // namespace scrivane
