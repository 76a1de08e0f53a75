#include "pdf_export/document_data.h"

#include <sodium.h>

namespace scrivane::pdf_export {
namespace {

constexpr const char* kEmptyDocument = "The document is empty, so there is nothing to save as PDF.";
constexpr const char* kNotBase64 = "The document's data is not valid base64 text, so it cannot be saved as PDF.";

Failure too_large() {
  return fail("The document is larger than " + std::to_string(kMaxDocumentBytes / (1024 * 1024)) +
              " MiB, too large to save as PDF.");
}

}  // namespace

Result<std::string> decode_document(std::string_view text) {
  if (text.empty()) return fail(kEmptyDocument);
  // Four characters carry three bytes, less up to two of padding: a text
  // that cannot carry fewer bytes than the cap allows is refused unread.
  if (text.size() / 4 * 3 > kMaxDocumentBytes + 2) return too_large();

  // libsodium's codecs keep no state, so they need no sodium_init(). The
  // three spare bytes hold what a text of ragged length decodes to before it
  // is refused.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &decoded, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail(kNotBase64);
  if (decoded == 0) return fail(kEmptyDocument);
  if (decoded > kMaxDocumentBytes) return too_large();
  bytes.resize(decoded);
  return bytes;
}

}  // namespace scrivane::pdf_export
