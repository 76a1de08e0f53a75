// Minisign (Ed25519) signatures, verified with libsodium.
//
// Public key file:  "untrusted comment: …" / base64("Ed" ‖ key id[8] ‖ key[32])
// Signature file:   "untrusted comment: …" / base64(algorithm[2] ‖ key id[8] ‖ signature[64])
//                   "trusted comment: …"   / base64(global signature[64])
//
// Algorithm "Ed" signs the file itself, "ED" signs its BLAKE2b-512 digest.
// The global signature covers the signature bytes followed by the trusted
// comment's text, so neither can be swapped without the key.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace scrivane::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm { Legacy, Prehashed };

struct Signature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The two-line public key file as text. Fails with a reason.
Result<PublicKey> parse_public_key_file(std::string_view text);

// The build setting: base64 of the public key file. Fails with a reason.
Result<PublicKey> parse_public_key_setting(std::string_view encoded);

// The four-line signature file as text. Fails with a reason.
Result<Signature> parse_signature_file(std::string_view text);

// Verifies the whole of `file` against `signature` made by `key`: the key ids
// agree, the file's signature holds and the trusted comment is the signed one.
// Fails with a reason; reads the file once, in pieces or mapped, never
// loading it into memory.
Result<void> verify_file(const std::filesystem::path& file, const Signature& signature, const PublicKey& key);

// The key id as minisign prints it (16 upper-case hex digits), so a reason
// can be matched against the comment line of a key file.
std::string key_id_text(const KeyId& key_id);

}  // namespace scrivane::updater
