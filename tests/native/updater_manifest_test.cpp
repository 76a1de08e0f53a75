/*
 * Tests how the updater reads an update manifest and which download addresses it accepts. The
 * manifest tests change a known good manifest, or replace it with other text, and pass the result
 * to parse_manifest; the address test calls check_address under both transports. Refused manifests
 * are checked by their message too, so input turned away for the wrong reason still fails the
 * test. Each test builds its own manifest and shares no state with the others.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "updater/manifest.h"

namespace scrivane::updater {
namespace {
using Json = nlohmann::json;

// Encodes with the standard alphabet and padding. The length macro counts the terminating NUL that
// sodium writes, so the buffer starts one byte longer than the result: 74 bytes need 101, cut to
// 100 at the end.
std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

// A signature file of the right form; whether it verifies is not the
// manifest's concern.
std::string signature_file() {
  // The first base64 line packs 74 bytes: the mark "ED", which reads as the prehashed algorithm,
  // then 8 bytes of key id and 64 of signature. The second holds the 64-byte global signature. The
  // lengths and the mark must stay right, or parse_manifest refuses the manifest.
  return "untrusted comment: signature from minisign secret key\n" +
         base64("ED" + std::string(8, 'k') + std::string(64, 's')) + "\ntrusted comment: scrivane 1.2.0\n" +
         base64(std::string(64, 'g')) + "\n";
}

// The package sits under this build's platform_key(), so the parser finds it on whichever platform
// the test runs. The signature is base64 twice over: inside the signature file, and again around
// the whole file.
Json valid_manifest() {
  return Json{{"version", "1.2.0"},
              {"notes", "Fixes the petition header.\n"},
              {"pub_date", "2026-12-01T00:00:00Z"},
              {"platforms",
               {{std::string(platform_key()),
                 {{"url", "https://releases.example.com/tessor/Scrivane/releases/download/v1.2.0/scrivane.tar.gz"},
                  {"signature", base64(signature_file())},
                  {"size", 12345}}}}}};
}

// The result is a JSON pointer, so callers can append "/url" or "/size" to reach a member of the
// package.
std::string package_key() {
  return "/platforms/" + std::string(platform_key());
}

TEST(UpdateManifest, ReadsAValidManifest) {
  Json manifest = valid_manifest();
  // A member the parser does not know must not make the manifest invalid.
  manifest["future_member"] = {1, 2};
  auto parsed = parse_manifest(manifest.dump(), Transport::HttpsOnly);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().version_text, "1.2.0");
  EXPECT_EQ(parsed.value().notes, "Fixes the petition header.\n");
  EXPECT_EQ(parsed.value().pub_date, "2026-12-01T00:00:00Z");
  EXPECT_EQ(parsed.value().package.size, 12345u);
  EXPECT_EQ(parsed.value().package.signature.trusted_comment, "scrivane 1.2.0");
  EXPECT_EQ(parsed.value().package.signature.algorithm, SignatureAlgorithm::Prehashed);

  // Notes and date may be left out, or null.
  for (const char* optional : {"/notes", "/pub_date"}) {
    for (const bool as_null : {false, true}) {
      Json sparse = valid_manifest();
      // The pointer form "/notes" serves for assignment, while erase takes the bare member name
      // and needs the slash cut off.
      if (as_null)
        sparse[Json::json_pointer(optional)] = nullptr;
      else
        sparse.erase(std::string(optional).substr(1));
      auto read = parse_manifest(sparse.dump(), Transport::HttpsOnly);
      ASSERT_TRUE(read.ok()) << optional << ": " << read.error();
      // Missing notes read as an empty text, but a missing date reads as no value. The member that
      // was left alone must still come through.
      EXPECT_EQ(read.value().notes, std::string(optional) == "/notes" ? "" : "Fixes the petition header.\n");
      EXPECT_EQ(read.value().pub_date.has_value(), std::string(optional) != "/pub_date");
    }
  }
}

struct Spoilt {
  std::string pointer;  // the member to replace, or to remove when `value` is discarded
  Json value;
  // Only a part of the expected message; the test searches for it inside the whole error.
  std::string reason;
};

TEST(UpdateManifest, RefusesAMissingOrInvalidMember) {
  // A discarded value marks removal because it cannot be mistaken for a member's new value, as
  // null or an empty text could.
  const Json removed = Json(Json::value_t::discarded);
  const std::string package = package_key();
  // Numbers and texts are not converted into each other: 120 is no version and "12345" is no size.
  // A date without a zone is refused, and the last case lies one byte over the size limit. The
  // loopback address fails here because the transport is HttpsOnly.
  const std::vector<Spoilt> cases = {
      {"/version", removed, "\"version\" is missing"},
      {"/version", 120, "\"version\" is not a non-empty text"},
      {"/version", "", "\"version\" is not a non-empty text"},
      {"/version", "v1.2.0", "is not a semantic version"},
      {"/version", "1.2", "is not a semantic version"},
      {"/notes", Json::array({"a"}), "\"notes\" is not a text"},
      {"/pub_date", "1 December 2026", "\"pub_date\" is not a date and time"},
      {"/pub_date", "2026-13-01T00:00:00Z", "\"pub_date\" is not a date and time"},
      {"/pub_date", "2026-12-01T00:00:00", "\"pub_date\" is not a date and time"},
      {"/platforms", removed, "it has no \"platforms\""},
      {"/platforms", Json::array(), "\"platforms\" is not an object"},
      {package, removed, "it offers no package for " + std::string(platform_key())},
      {package, "https://example.com/a.tar.gz", "is not an object"},
      {package + "/url", removed, "has no \"url\""},
      {package + "/url", "http://releases.example.com/scrivane.tar.gz", "\"url\" does not use HTTPS"},
      {package + "/url", "http://127.0.0.1:8080/scrivane.tar.gz", "\"url\" does not use HTTPS"},
      {package + "/url", "file:///tmp/scrivane.tar.gz", "\"url\" does not use HTTPS"},
      {package + "/url", "not an address", "\"url\" is not a web address"},
      {package + "/signature", removed, "has no \"signature\""},
      {package + "/signature", "not base64!", "\"signature\" is not base64 text"},
      {package + "/signature", base64("untrusted comment: only one line\n"), "is not a minisign signature"},
      {package + "/size", removed, "has no \"size\""},
      {package + "/size", 0, "\"size\" is not a whole number of bytes"},
      {package + "/size", -5, "\"size\" is not a whole number of bytes"},
      {package + "/size", 12.5, "\"size\" is not a whole number of bytes"},
      {package + "/size", "12345", "\"size\" is not a whole number of bytes"},
      {package + "/size", kMaxPackageBytes + 1, "\"size\" is over the limit of 512 MiB"},
  };
  for (const Spoilt& spoilt : cases) {
    Json manifest = valid_manifest();
    const Json::json_pointer pointer(spoilt.pointer);
    // Removal needs the enclosing object and the last name: "/platforms/x/url" erases "url" from
    // the object at "/platforms/x".
    if (spoilt.value.is_discarded())
      manifest[pointer.parent_pointer()].erase(pointer.back());
    else
      manifest[pointer] = spoilt.value;
    const auto parsed = parse_manifest(manifest.dump(), Transport::HttpsOnly);
    ASSERT_FALSE(parsed.ok()) << spoilt.pointer << " = " << spoilt.value.dump();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(parsed.error().rfind("The update manifest is invalid: ", 0), 0u) << parsed.error();
    EXPECT_NE(parsed.error().find(spoilt.reason), std::string::npos) << parsed.error();
  }
}

TEST(UpdateManifest, RefusesWhatIsNoManifestAtAll) {
  // Forty characters cut the valid text off before its closing braces. The oversized text is only
  // spaces, which is no JSON either, so its expected reason shows that the size is checked before
  // parsing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "it is not JSON"},
      {"<html>Not Found</html>", "it is not JSON"},
      {valid_manifest().dump().substr(0, 40), "it is not JSON"},
      {"[]", "it is not a JSON object"},
      {"\"1.2.0\"", "it is not a JSON object"},
      {std::string(kMaxManifestBytes + 1, ' '), "it is larger than 1 MiB"},
  };
  for (const auto& [text, reason] : cases) {
    const auto parsed = parse_manifest(text, Transport::HttpsOnly);
    ASSERT_FALSE(parsed.ok()) << text.substr(0, 80);
    EXPECT_EQ(parsed.error(), "The update manifest is invalid: " + reason + ".");
  }
}

// Plain HTTP is for a test build's loopback server only.
TEST(UpdateAddresses, AllowHttpsAndInTestBuildsTheLoopbackAddress) {
  const std::vector<std::tuple<std::string, bool, bool>> cases = {
      // address, allowed over HttpsOnly, allowed over HttpsOrLoopback
      {"https://github.com/tessor/Scrivane/releases/latest/download/latest.json", true, true},
      {"HTTPS://github.com/latest.json", true, true},
      {"http://github.com/latest.json", false, false},
      {"http://127.0.0.1:41234/latest.json", false, true},
      {"http://localhost:41234/latest.json", false, false},
      {"http://127.0.0.1.example.com/latest.json", false, false},
      {"ftp://127.0.0.1/latest.json", false, false},
      {"file:///etc/passwd", false, false},
      {"", false, false},
  };
  for (const auto& [address, https_only, loopback] : cases) {
    EXPECT_EQ(check_address(address, Transport::HttpsOnly).ok(), https_only) << address;
    EXPECT_EQ(check_address(address, Transport::HttpsOrLoopback).ok(), loopback) << address;
  }
  // The transport must also reach the package address inside the manifest, not just addresses
  // checked directly.
  Json manifest = valid_manifest();
  manifest[Json::json_pointer(package_key() + "/url")] = "http://127.0.0.1:41234/scrivane.tar.gz";
  EXPECT_TRUE(parse_manifest(manifest.dump(), Transport::HttpsOrLoopback).ok());
}

}  // namespace
}  // namespace scrivane::updater
