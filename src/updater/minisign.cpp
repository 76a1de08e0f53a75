/*
 * Parses minisign public keys and signatures from text and checks a package file against them with
 * libsodium. The parsers split the text into lines, decode each base64 line to a fixed length and
 * copy the fields out by offset, so the structs they return own their bytes and keep no view of
 * the input. verify_file then takes both structs and asks in turn whether the key ids agree,
 * whether the file's signature holds and whether the global signature holds. The parsers and
 * verify_file call sodium_ready before anything else, and problems come back as a failed Result
 * with a reason.
 */
#include "updater/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/unique_fd.h"

namespace scrivane::updater {
namespace {

// Both prefixes end in a space, which belongs to the prefix and not to the comment's text.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// minisign itself writes comments of at most this many bytes.
constexpr std::size_t kMaxCommentBytes = 1024;
constexpr std::size_t kMaxFileTextBytes = 4096;
constexpr std::size_t kReadChunk = 1 << 16;

// sodium_init returns 1 when the library is already set up, so only a negative value is a failure.
// The static runs it once, even with several threads, and a failure is remembered for the rest of
// the process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string errno_text() {
  return std::strerror(errno);
}

// Lines without their end ("\n" or "\r\n"); one final empty line (the file's
// last newline) is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\nb\n" gives two lines, because
  // `start` reaches the size after the last newline; "a\n\n" also gives two, "a" and an empty one,
  // so an extra blank line at the end changes the count the parsers check.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Decodes standard base64 that must fill exactly `size` bytes.
template <std::size_t Size>
std::optional<std::array<std::uint8_t, Size>> decode_exact(std::string_view text) {
  std::array<std::uint8_t, Size + 1> buffer{};  // one spare byte reveals input that is too long
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &decoded, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // A character outside the base64 alphabet merely stops the decoder, so `end` has to be compared
  // with the end of the input to refuse trailing text. The length test catches both directions:
  // for a 42-byte key, 41 decoded bytes are too few, and 43 still fit the buffer but are too many.
  if (end != text.data() + text.size() || decoded != Size) return std::nullopt;
  std::array<std::uint8_t, Size> exact{};
  std::memcpy(exact.data(), buffer.data(), Size);
  return exact;
}

// The prefix is compared first, so the subtraction cannot wrap around on a line shorter than the
// prefix. The limit applies to the text after the prefix.
bool check_comment(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix && line.size() - prefix.size() <= kMaxCommentBytes;
}

// Mapped read-only view of a whole file; unmapped when it goes.
class MappedFile {
 public:
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data_ != nullptr) munmap(data_, size_);
  }

  static Result<std::unique_ptr<MappedFile>> open(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail("cannot open the package: " + errno_text());
    struct stat status {};
    if (fstat(fd.get(), &status) != 0) return fail("cannot read the package: " + errno_text());
    std::unique_ptr<MappedFile> mapped(new MappedFile);
    mapped->size_ = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file keeps a null `data_`, and the destructor
    // then has nothing to unmap.
    if (mapped->size_ == 0) return mapped;
    // The mapping stays valid after its descriptor is closed, so the object needs to keep only the
    // address and the size.
    void* data = mmap(nullptr, mapped->size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) return fail("cannot read the package: " + errno_text());
    mapped->data_ = data;
    return mapped;
  }

  const unsigned char* data() const { return static_cast<const unsigned char*>(data_); }
  std::size_t size() const { return size_; }

 private:
  MappedFile() = default;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Hashes the file without a key in pieces of 64 KiB, so memory use does not grow with the package.
// The digest is 64 bytes, the 512 bits that the prehashed form signs.
Result<std::array<std::uint8_t, crypto_generichash_BYTES_MAX>> blake2b_512(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail("cannot open the package: " + errno_text());
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> chunk(kReadChunk);
  while (true) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    // A read interrupted by a signal has consumed nothing and is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("cannot read the package: " + errno_text());
    if (got == 0) break;
    crypto_generichash_update(&state, chunk.data(), static_cast<std::size_t>(got));
  }
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

// A failed Result means the file could not be read; a value of false means it was read but the
// signature does not match. verify_file words the two cases differently.
Result<bool> file_signature_holds(const std::filesystem::path& file, const Signature& signature, const PublicKey& key) {
  if (signature.algorithm == SignatureAlgorithm::Prehashed) {
    auto digest = blake2b_512(file);
    if (!digest) return fail(digest.error());
    return crypto_sign_verify_detached(signature.signature.data(), digest.value().data(), digest.value().size(),
                                       key.key.data()) == 0;
  }
  // The legacy form signs the file itself, and Ed25519 needs it whole.
  auto mapped = MappedFile::open(file);
  if (!mapped) return fail(mapped.error());
  static const unsigned char kEmpty = 0;
  // An empty file has no mapping, so a valid address is passed together with the length 0.
  const unsigned char* data = mapped.value()->size() == 0 ? &kEmpty : mapped.value()->data();
  return crypto_sign_verify_detached(signature.signature.data(), data, mapped.value()->size(), key.key.data()) == 0;
}

// Rebuilds the signed message as the 64 signature bytes followed directly by the comment text,
// with no prefix, separator or newline. One differing byte makes the check fail.
bool global_signature_holds(const Signature& signature, const PublicKey& key) {
  std::vector<unsigned char> signed_text(signature.signature.begin(), signature.signature.end());
  signed_text.insert(signed_text.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return crypto_sign_verify_detached(signature.global_signature.data(), signed_text.data(), signed_text.size(),
                                     key.key.data()) == 0;
}

}  // namespace

std::string key_id_text(const KeyId& key_id) {
  // minisign prints the id as a little-endian 64-bit number.
  std::string text;
  char digits[3];
  // Walks the bytes from last to first: the id bytes 01 02 03 04 05 06 07 08 print as
  // "0807060504030201". `digits` has room for two digits and the terminating null.
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    std::snprintf(digits, sizeof digits, "%02X", *byte);
    text += digits;
  }
  return text;
}

Result<PublicKey> parse_public_key_file(std::string_view text) {
  if (!sodium_ready()) return fail("the cryptography library could not start");
  if (text.size() > kMaxFileTextBytes) return fail("the public key file is too long");
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() != 2) return fail("a public key file has exactly two lines");
  if (!check_comment(lines[0], kUntrustedPrefix))
    return fail("the public key file does not start with an untrusted comment line");
  const auto decoded = decode_exact<42>(lines[1]);
  if (!decoded) return fail("the public key line is not the base64 of a 42-byte key");
  if ((*decoded)[0] != 'E' || (*decoded)[1] != 'd') return fail("the public key is not an Ed25519 minisign key");
  PublicKey key;
  // The 42 bytes are the algorithm at 0, the key id at 2 and the key at 10: 2 + 8 + 32.
  std::memcpy(key.key_id.data(), decoded->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), decoded->data() + 10, key.key.size());
  return key;
}

Result<PublicKey> parse_public_key_setting(std::string_view encoded) {
  if (!sodium_ready()) return fail("the cryptography library could not start");
  while (!encoded.empty() && std::isspace(static_cast<unsigned char>(encoded.back()))) encoded.remove_suffix(1);
  while (!encoded.empty() && std::isspace(static_cast<unsigned char>(encoded.front()))) encoded.remove_prefix(1);
  if (encoded.empty()) return fail("it is empty");
  if (encoded.size() > kMaxFileTextBytes * 2) return fail("it is too long");
  // Base64 never decodes to more bytes than it has characters, so a buffer of the encoded size is
  // enough; it is cut to the decoded length below. The 8192 characters allowed above can give 6144
  // bytes, and parse_public_key_file still applies its own limit of 4096.
  std::string text(encoded.size(), '\0');
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), encoded.data(), encoded.size(),
                        nullptr, &decoded, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != encoded.data() + encoded.size())
    return fail("it is not base64 text");
  text.resize(decoded);
  return parse_public_key_file(text);
}

Result<Signature> parse_signature_file(std::string_view text) {
  if (!sodium_ready()) return fail("the cryptography library could not start");
  if (text.size() > kMaxFileTextBytes) return fail("the signature file is too long");
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() != 4) return fail("a signature file has exactly four lines");
  if (!check_comment(lines[0], kUntrustedPrefix))
    return fail("the signature file does not start with an untrusted comment line");
  const auto decoded = decode_exact<74>(lines[1]);
  if (!decoded) return fail("the signature line is not the base64 of a 74-byte signature");
  if (!check_comment(lines[2], kTrustedPrefix)) return fail("the third line is not a trusted comment");
  const auto global = decode_exact<64>(lines[3]);
  if (!global) return fail("the last line is not the base64 of a 64-byte global signature");

  Signature signature;
  const std::uint8_t first = (*decoded)[0];
  const std::uint8_t second = (*decoded)[1];
  // Only the case of the second letter tells the two forms apart, and it decides whether
  // verify_file checks the file's bytes or their digest.
  if (first == 'E' && second == 'd')
    signature.algorithm = SignatureAlgorithm::Legacy;
  else if (first == 'E' && second == 'D')
    signature.algorithm = SignatureAlgorithm::Prehashed;
  else
    return fail("the signature uses an algorithm other than Ed25519");
  // Same layout as the key line, with the signature in place of the key: 2 + 8 + 64 = 74 bytes.
  std::memcpy(signature.key_id.data(), decoded->data() + 2, signature.key_id.size());
  std::memcpy(signature.signature.data(), decoded->data() + 10, signature.signature.size());
  // The prefix is cut off because the global signature covers only the text after it.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  signature.global_signature = *global;
  return signature;
}

Result<void> verify_file(const std::filesystem::path& file, const Signature& signature, const PublicKey& key) {
  if (!sodium_ready()) return fail("the cryptography library could not start");
  // Compared before the file is opened, so a package signed with another key is reported as such
  // instead of as altered contents.
  if (signature.key_id != key.key_id)
    return fail("it was signed with another key (key id " + key_id_text(signature.key_id) + ", expected " +
                key_id_text(key.key_id) + ")");
  auto holds = file_signature_holds(file, signature, key);
  if (!holds) return fail(holds.error());
  if (!holds.value()) return fail("the signature does not match the package's contents");
  // Checked last: it ties the trusted comment to the file signature that has just been found to
  // hold.
  if (!global_signature_holds(signature, key)) return fail("the signature's trusted comment has been altered");
  return {};
}

}  // namespace scrivane::updater
