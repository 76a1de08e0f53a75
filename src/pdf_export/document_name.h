// The name a converted document is saved under. The page offers the generated
// .docx file's name; like every download name it is only a file name, never a
// path, and the PDF takes the same stem.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace scrivane::pdf_export {

// Room for " (99).pdf" and more within the 255 bytes a Linux file name holds.
inline constexpr std::size_t kMaxNameBytes = 200;

// Succeeds when `name` is a plain file name ending in ".docx": not empty, at
// most kMaxNameBytes, no control character (NUL included), no slash or
// backslash, not starting with a dot (so neither "." nor ".." nor a hidden
// file). Otherwise fails with a sentence for the page to show.
Result<void> check_document_name(std::string_view name);

// `name` in double quotes, as the sentences for the page quote file names.
std::string quoted(std::string_view name);

// "Petition.docx" -> "Petition.pdf". Only for a name check_document_name accepts.
std::string pdf_name_for(std::string_view document_name);

}  // namespace scrivane::pdf_export
