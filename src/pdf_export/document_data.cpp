#include "pdf_export/document_data.h"

#include <sodium.h>

#include <cstdint>
#include <optional>

namespace scrivane::pdf_export {
namespace {

constexpr const char* kEmptyDocument = "The document is empty, so there is nothing to save as PDF.";
constexpr const char* kNotBase64 = "The document's data is not valid base64 text, so it cannot be saved as PDF.";

Failure too_large() {
  return fail("The document is larger than " + std::to_string(kMaxDocumentBytes / (1024 * 1024)) +
              " MiB, too large to save as PDF.");
}

// The ZIP records a Word package is read through. Sizes are of each record's
// fixed fields; names, extra fields and comments follow them.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxEndCommentSize = 0xFFFF;

// The parts every Word package holds: what makes it a package, and the text.
constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
constexpr std::string_view kMainDocumentPart = "word/document.xml";

// Little-endian fields, read only where the bytes are known to be.
std::uint32_t read_u16(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(bytes[at + i])}; };
  return byte(0) | byte(1) << 8;
}

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  return read_u16(bytes, at) | read_u16(bytes, at + 2) << 16;
}

// Where the central directory lies, as the end record tells and the archive
// around it agrees.
struct CentralDirectory {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::uint32_t entries = 0;
};

// The end record is the last one whose comment reaches exactly to the end of
// the bytes. Only a single-volume archive whose directory ends where the end
// record begins is taken: data before the archive or between its parts is how
// one file passes for two formats. A document under the size cap never needs
// ZIP64, and its saturated fields fail these checks.
bool find_central_directory(std::string_view bytes, CentralDirectory& found) {
  if (bytes.size() < kEndRecordSize) return false;
  const std::size_t last = bytes.size() - kEndRecordSize;
  const std::size_t first = last > kMaxEndCommentSize ? last - kMaxEndCommentSize : 0;
  for (std::size_t at = last + 1; at-- > first;) {
    if (read_u32(bytes, at) != kEndRecordSignature || at + kEndRecordSize + read_u16(bytes, at + 20) != bytes.size())
      continue;
    const std::uint32_t entries = read_u16(bytes, at + 10);
    const std::uint64_t size = read_u32(bytes, at + 12);
    const std::uint64_t offset = read_u32(bytes, at + 16);
    if (read_u16(bytes, at + 4) != 0 || read_u16(bytes, at + 6) != 0 || read_u16(bytes, at + 8) != entries ||
        offset + size != at || std::uint64_t{entries} * kCentralHeaderSize > size)
      return false;
    found = {static_cast<std::size_t>(offset), static_cast<std::size_t>(size), entries};
    return true;
  }
  return false;
}

// One entry of the central directory, as far as the check needs it.
struct Entry {
  std::string_view name;
  std::uint64_t local_offset = 0;
  std::size_t record_size = 0;
};

// The entry at `at`, when the whole of it lies before the directory's `end`.
std::optional<Entry> entry_at(std::string_view bytes, std::size_t at, std::size_t end) {
  if (end - at < kCentralHeaderSize || read_u32(bytes, at) != kCentralHeaderSignature) return std::nullopt;
  const std::size_t name_size = read_u16(bytes, at + 28);
  const std::size_t record_size = kCentralHeaderSize + name_size + read_u16(bytes, at + 30) + read_u16(bytes, at + 32);
  if (end - at < record_size) return std::nullopt;
  return Entry{bytes.substr(at + kCentralHeaderSize, name_size), read_u32(bytes, at + 42), record_size};
}

// Whether the file `entry` names really starts where it says, before the
// central directory: a directory entry alone does not make a part.
bool has_local_file(std::string_view bytes, const Entry& entry, const CentralDirectory& directory) {
  if (entry.local_offset + kLocalHeaderSize + entry.name.size() > directory.offset) return false;
  const auto at = static_cast<std::size_t>(entry.local_offset);
  return read_u32(bytes, at) == kLocalHeaderSignature && read_u16(bytes, at + 26) == entry.name.size() &&
         bytes.substr(at + kLocalHeaderSize, entry.name.size()) == entry.name;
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

Result<void> check_word_document(std::string_view bytes) {
  CentralDirectory directory;
  if (bytes.size() < kLocalHeaderSize || read_u32(bytes, 0) != kLocalHeaderSignature ||
      !find_central_directory(bytes, directory))
    return fail(kNotWordDocument);

  // Every entry must fit, and together they must fill the directory exactly:
  // a count or a size that lies shows here.
  const std::size_t end = directory.offset + directory.size;
  std::size_t at = directory.offset;
  bool has_content_types = false;
  bool has_main_document = false;
  for (std::uint32_t index = 0; index < directory.entries; ++index) {
    const std::optional<Entry> entry = entry_at(bytes, at, end);
    if (!entry) return fail(kNotWordDocument);
    if (entry->name == kContentTypesPart || entry->name == kMainDocumentPart) {
      if (!has_local_file(bytes, *entry, directory)) return fail(kNotWordDocument);
      (entry->name == kContentTypesPart ? has_content_types : has_main_document) = true;
    }
    at += entry->record_size;
  }
  if (at != end || !has_content_types || !has_main_document) return fail(kNotWordDocument);
  return {};
}

}  // namespace scrivane::pdf_export
