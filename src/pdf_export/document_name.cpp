/*
 * Vets a document's file name by a chain of checks, where the first to fail supplies the sentence,
 * and derives the PDF's name by swapping the extension, which relies on that vetting having
 * passed.
 */
#include "pdf_export/document_name.h"

#include <algorithm>

namespace scrivane::pdf_export {
namespace {

constexpr std::string_view kDocumentExtension = ".docx";

bool is_control(char c) {
  // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as below 0x20,
  // refusing accented names.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

Result<void> check_document_name(std::string_view name) {
  if (name.empty()) return fail("The document has no file name to save the PDF under.");
  // Checked before the name is quoted back in any sentence.
  if (name.size() > kMaxNameBytes)
    return fail("The document's file name is too long to save the PDF under (at most " + std::to_string(kMaxNameBytes) +
                " bytes).");
  if (std::any_of(name.begin(), name.end(), is_control))
    return fail("The document's file name contains a control character, so the PDF cannot be saved under it.");
  if (name.find_first_of("/\\") != std::string_view::npos)
    return fail("The document's file name " + quoted(name) + " contains a slash; it must be a plain file name.");
  if (name.front() == '.')
    return fail("The document's file name " + quoted(name) + " starts with a dot; it must be a plain file name.");
  // Case matters, so "A.DOCX" is refused; a bare ".docx" already failed the dot check, so the stem
  // is never empty.
  if (!name.ends_with(kDocumentExtension))
    return fail("Only a Word document (.docx) can be saved as PDF, and " + quoted(name) + " is not one.");
  return {};
}

// Appended piece by piece: GCC 12's optimiser warns, wrongly, about
// `"\"" + std::string(...)` overlapping itself (-Wrestrict).
std::string quoted(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text.push_back('"');
  text.append(name);
  text.push_back('"');
  return text;
}

std::string pdf_name_for(std::string_view document_name) {
  // "Petition.docx" keeps 13 - 5 = 8 bytes; a name under 5 bytes would wrap the unsigned
  // subtraction and stay whole.
  return std::string(document_name.substr(0, document_name.size() - kDocumentExtension.size())) + ".pdf";
}

}  // namespace scrivane::pdf_export
