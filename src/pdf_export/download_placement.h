// Puts a finished PDF into the user's download folder the way every download
// of the page lands there: under its own name, or "name (1).pdf" when that is
// taken, never replacing a file.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace scrivane::pdf_export {

// The user's download folder (paths::download_dir), made when missing; or a
// sentence saying why there is none to save into, which names no folder.
Result<std::filesystem::path> download_folder();

// Copies the file `source` into `folder` as `name`, or as the first free
// "stem (n).ext". The copy is written beside its target under a hidden name
// and then moved into a name no file holds, in one step that fails rather than
// replace a file that appeared meanwhile; a copy that fails leaves nothing.
// Answers the path it was saved as; a failure names no folder.
Result<std::filesystem::path> save_without_overwriting(const std::filesystem::path& source,
                                                       const std::filesystem::path& folder, const std::string& name);

}  // namespace scrivane::pdf_export
