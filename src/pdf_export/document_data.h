// The document's bytes as they cross the bridge: base64 text in the request,
// and what those bytes must be before LibreOffice is given them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace scrivane::pdf_export {

// Court papers weigh a few hundred kilobytes. The cap keeps the base64 text
// (a third larger) and its envelope well inside the bridge's request limit,
// so a document over it gets this component's sentence, not the bridge's.
inline constexpr std::size_t kMaxDocumentBytes = 10 * 1024 * 1024;

inline constexpr const char* kNotWordDocument = "This is not a Word document.";

// The bytes of standard, padded base64 `text`, or a sentence: for text that is
// not base64 (whitespace included), for an empty document, and for one over
// kMaxDocumentBytes (refused from the text's length, before decoding).
Result<std::string> decode_document(std::string_view text);

// Succeeds when `bytes` are a Word package: a ZIP archive that starts with
// its first file's header and whose central directory, read whole and
// consistent with the archive around it, lists "[Content_Types].xml" and
// "word/document.xml", each where the archive really holds a file of that
// name. Anything else (another word processor's format, a web page, a
// truncated or contradictory archive) fails with kNotWordDocument. Its work
// is bounded by the size of `bytes`, whatever the archive claims; it never
// allocates.
Result<void> check_word_document(std::string_view bytes);

}  // namespace scrivane::pdf_export
