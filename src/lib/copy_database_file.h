// The administrator's database copy: copies the live database file to a path
// the user picked in the save dialog.
#pragma once

#include <string>

#include "common/result.h"

namespace scrivane {

// True when the file name `name` may be exported: it contains "scrivane" in
// any ASCII letter case, or ends with ".db" exactly.
bool is_exportable_database_name(const std::string& name);

// Copies `src` to `dest`, replacing a file already there and giving the copy
// the source's permission bits. Errors: "Source not found: {src}",
// "Only Scrivane database exports are allowed.", or the system's text for a
// failed copy. When `src` is a SQLite database, a read transaction is held on
// it while copying so that no commit lands half-way through the copy.
// Runs to completion on the calling thread.
Result<void> copy_database_file(const std::string& src, const std::string& dest);

}  // namespace scrivane
