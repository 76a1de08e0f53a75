// The document's bytes as they cross the bridge: base64 text in the request.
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

// The bytes of standard, padded base64 `text`, or a sentence: for text that is
// not base64 (whitespace included), for an empty document, and for one over
// kMaxDocumentBytes (refused from the text's length, before decoding).
Result<std::string> decode_document(std::string_view text);

}  // namespace scrivane::pdf_export
