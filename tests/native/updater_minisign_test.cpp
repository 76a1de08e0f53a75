// Signatures made by the real minisign tool at test time, with keys made for
// the run, verified by the updater's own reader.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "updater/minisign.h"

namespace scrivane::updater {
namespace {
namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Runs the command through the shell and expects exit status 0. A failed ASSERT leaves only this
// function, so the caller goes on with the test already marked as failed.
void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

// Decoded bytes are never more than the base64 characters, so a buffer of the text's length is
// large enough; it is then cut to the size sodium reports.
std::string decode(const std::string& text) {
  std::string bytes(text.size(), '\0');
  std::size_t size = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.c_str(), text.size(), nullptr,
                    &size, nullptr, sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(size);
  return bytes;
}

// A final newline adds no empty line: "a\nb\n" gives "a" and "b". Tests rely on this when they
// pick the lines of a signature file by index.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a further newline the length is larger than what is left, and substr stops at the
    // end of the text.
    lines.push_back(text.substr(start, end - start));
    // Adding 1 to npos would wrap to 0 and start the loop over from the beginning.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Ends every line with a newline, so it undoes lines_of for text that ended in one.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Two key pairs made by minisign, and a package to sign.
class MinisignSignatures : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 1 when the library is already initialised, as it is from the second test
    // on in one process; only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    // -W makes keys without a password, so neither this command nor later signing stops to ask for
    // one. SetUp runs before each test, so every test has fresh keys.
    for (const char* name : {"release", "other"})
      run("minisign -G -W -p " + (dir.path() / name).string() + ".pub -s " + (dir.path() / name).string() + ".key");
    write_text(package, "scrivane 1.2.0 package contents\n");
  }

  // ASSERT cannot be used in a function that returns a value. A key that fails to parse is
  // recorded as a failure and an empty key is returned, so the test can go on.
  PublicKey key(const std::string& name) {
    auto parsed = parse_public_key_file(read_text(dir.path() / (name + ".pub")));
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error());
    return parsed.ok() ? parsed.value() : PublicKey{};
  }

  // The signature file minisign writes for `file`.
  std::string sign(const fs::path& file, const std::string& options, const std::string& key_name = "release") {
    const fs::path signature = file.string() + ".minisig";
    // With the old file gone, a failed minisign run cannot leave an earlier signature to be read
    // as the new one.
    fs::remove(signature);
    run("minisign -S " + options + " -s " + (dir.path() / key_name).string() + ".key -m " + file.string() + " -x " +
        signature.string() + " -t 'scrivane 1.2.0'");
    return read_text(signature);
  }

  // Parsing and verifying are separate steps; the prefix tells a signature that could not be read
  // from one that was read and refused.
  Result<void> verify(const fs::path& file, const std::string& signature_text, const PublicKey& with) {
    auto signature = parse_signature_file(signature_text);
    if (!signature) return fail("unreadable: " + signature.error());
    return verify_file(file, signature.value(), with);
  }

  // Must stay declared before package, whose initialiser uses it: members are initialised in the
  // order of declaration.
  TempDir dir;
  const fs::path package = dir.path() / "scrivane-1.2.0-linux-x86_64.tar.gz";
};

TEST_F(MinisignSignatures, AcceptPrehashedAndLegacySignaturesOfTheWholeFile) {
  // An empty file checks that hashing and reading cope with no content at all.
  const fs::path empty = dir.path() / "empty";
  write_text(empty, "");
  for (const fs::path& file : {package, empty}) {
    for (const std::string options : {"", "-l"}) {
      const std::string text = sign(file, options);
      auto signature = parse_signature_file(text);
      ASSERT_TRUE(signature.ok()) << signature.error();
      // Without options minisign signs a hash of the file; -l signs the file's bytes directly.
      // Both must verify.
      EXPECT_EQ(signature.value().algorithm,
                options.empty() ? SignatureAlgorithm::Prehashed : SignatureAlgorithm::Legacy);
      EXPECT_EQ(signature.value().trusted_comment, "scrivane 1.2.0");
      const auto verified = verify(file, text, key("release"));
      EXPECT_TRUE(verified.ok()) << file << " " << options << ": " << verified.error();
    }
  }
}

struct Refusal {
  std::string name;
  std::string options;  // minisign -S options
  // Runs after signing and before verifying, and may change the file, the signature text or the
  // key in place.
  std::function<void(const fs::path& file, std::string& signature, PublicKey& key)> spoil;
  std::string reason;
};

TEST_F(MinisignSignatures, RefuseWhatTheReleaseKeyDidNotSign) {
  // The cases below capture this key by reference, so it must outlive the loop that runs them.
  const PublicKey other = key("other");
  const std::vector<Refusal> refusals = {
      {"a package changed after signing", "",
       [](const fs::path& file, std::string&, PublicKey&) { write_text(file, read_text(file) + "!"); },
       "does not match the package"},
      {"a legacy-signed package changed after signing", "-l",
       [](const fs::path& file, std::string&, PublicKey&) { write_text(file, "S" + read_text(file).substr(1)); },
       "does not match the package"},
      {"a signature by another key", "", [&other](const fs::path&, std::string&, PublicKey& key) { key = other; },
       "signed with another key"},
      {"another key claiming the release key's id", "",
       [&other](const fs::path&, std::string&, PublicKey& key) { key.key = other.key; }, "does not match the package"},
      {"an edited trusted comment", "",
       [](const fs::path&, std::string& signature, PublicKey&) {
         auto lines = lines_of(signature);
         lines[2] = "trusted comment: scrivane 9.9.9";
         signature = joined(lines);
       },
       "trusted comment has been altered"},
      {"a global signature from another signature", "",
       [this](const fs::path&, std::string& signature, PublicKey&) {
         const fs::path decoy = dir.path() / "decoy";
         write_text(decoy, "decoy");
         // The decoy is signed with the same key and the same trusted comment. Its global
         // signature differs because it also covers the decoy's own signature, so it cannot be
         // moved to another file.
         const auto donor = lines_of(sign(decoy, ""));
         auto lines = lines_of(signature);
         lines[3] = donor[3];
         signature = joined(lines);
       },
       "trusted comment has been altered"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // Earlier cases change the package on disk, so its contents are restored before each signing.
    write_text(package, "scrivane 1.2.0 package contents\n");
    std::string signature = sign(package, refusal.options);
    PublicKey with = key("release");
    refusal.spoil(package, signature, with);
    const auto verified = verify(package, signature, with);
    ASSERT_FALSE(verified.ok());
    EXPECT_NE(verified.error().find(refusal.reason), std::string::npos) << verified.error();
  }
}

TEST_F(MinisignSignatures, RefuseSignatureFilesThatAreMalformed) {
  const auto lines = lines_of(sign(package, ""));
  // The 74 raw bytes let one case replace just the two-byte algorithm mark and keep the length
  // right.
  const std::string signature_bytes = decode(lines[1]);
  // Each entry spoils one thing. The signature line has 100 characters for 74 bytes; dropping 8
  // leaves 69 bytes. Dropping 4 from the global signature leaves 61 of 64. The last text would
  // also have a fifth line, so its reason shows that length is checked before lines are counted.
  const std::vector<std::pair<std::string, std::string>> malformed = {
      {"", "exactly four lines"},
      {joined({lines[0], lines[1]}), "exactly four lines"},
      {joined({lines[0], lines[1], lines[2]}), "exactly four lines"},
      {joined({lines[0], lines[1], lines[2], lines[3], "extra"}), "exactly four lines"},
      {joined({"comment: x", lines[1], lines[2], lines[3]}), "untrusted comment"},
      {joined({lines[0], lines[1], "comment: x", lines[3]}), "trusted comment"},
      {joined({lines[0], lines[1].substr(0, lines[1].size() - 8), lines[2], lines[3]}), "74-byte signature"},
      {joined({lines[0], "!" + lines[1].substr(1), lines[2], lines[3]}), "74-byte signature"},
      {joined({lines[0], lines[1] + "AAAA", lines[2], lines[3]}), "74-byte signature"},
      {joined({lines[0], lines[1], lines[2], lines[3].substr(4)}), "64-byte global signature"},
      {joined({lines[0], base64("Ex" + signature_bytes.substr(2)), lines[2], lines[3]}), "other than Ed25519"},
      {joined({lines[0], lines[1], lines[2], lines[3]}) + std::string(5000, 'x'), "too long"},
  };
  for (const auto& [text, reason] : malformed) {
    const auto parsed = parse_signature_file(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().find(reason), std::string::npos) << parsed.error() << "\n" << text;
  }
  // Windows line ends are read like Unix ones.
  std::string crlf;
  for (const std::string& line : lines) crlf += line + "\r\n";
  // Verifying goes further than parsing: a carriage return left in the trusted comment would break
  // the global signature.
  EXPECT_TRUE(verify(package, crlf, key("release")).ok());
}

// The build setting holds the key file as base64; its id reads as minisign
// prints it in the file's comment.
TEST_F(MinisignSignatures, ReadTheKeySettingAsBase64OfTheKeyFile) {
  const std::string file = read_text(dir.path() / "release.pub");
  const std::string setting = base64(file);
  // A comment line of 56 bytes and a key line of 57, newlines included, make 113 bytes: 38 groups
  // of three, the last one padded, at four characters each.
  EXPECT_EQ(setting.size(), 152u);
  // A newline after the setting must be tolerated.
  auto parsed = parse_public_key_setting(setting + "\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  // Some minisign versions print the id without its leading zeros.
  const std::string comment = lines_of(file)[0];
  const std::string shown = comment.substr(comment.rfind(' ') + 1);
  const std::string id = key_id_text(parsed.value().key_id);
  EXPECT_EQ(id.size(), 16u);
  // Zeros are stripped from both sides, so either way of printing the id compares equal.
  EXPECT_EQ(id.substr(id.find_first_not_of('0')), shown.substr(shown.find_first_not_of('0'))) << comment;
  EXPECT_EQ(parsed.value().key, key("release").key);

  const auto key_line = lines_of(file)[1];
  // The key line encodes 42 bytes, so dropping 4 characters leaves 39. The "XX" case swaps the
  // two-byte algorithm mark and keeps the length, so only the mark can be refused.
  const std::vector<std::pair<std::string, std::string>> unusable = {
      {"", "empty"},
      {"not base64!", "not base64"},
      {base64(key_line), "exactly two lines"},
      {base64("untrusted comment: x\n" + key_line.substr(4) + "\n"), "42-byte key"},
      {base64("comment: x\n" + key_line + "\n"), "untrusted comment"},
      {base64("untrusted comment: x\n" + base64("XX" + decode(key_line).substr(2)) + "\n"), "not an Ed25519"},
  };
  for (const auto& [text, reason] : unusable) {
    const auto refused = parse_public_key_setting(text);
    ASSERT_FALSE(refused.ok()) << text;
    EXPECT_NE(refused.error().find(reason), std::string::npos) << refused.error();
  }
}

}  // namespace
}  // namespace scrivane::updater
