/*
 * Turns the manifest's JSON text into a Manifest, or into one sentence saying what is wrong with
 * it. parse_manifest() checks size and shape first, then reads version, notes, date and package in
 * turn, and the first failure ends the work. The helpers return their reason as a Result that is
 * handed up unchanged. Under "platforms" only the entry for the architecture of this build is
 * read, so faults in other entries go unnoticed. The signature is decoded and parsed here, not
 * compared with any package.
 */
#include "updater/manifest.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

namespace scrivane::updater {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxSignatureBase64 = 8192;

// Adds the opening words and the full stop. Errors that already come from here are passed on with
// plain fail(), or the opening would appear twice.
Failure invalid(const std::string& reason) {
  return fail("The update manifest is invalid: " + reason + ".");
}

// False also when the text is too short, so a true result proves that the positions exist.
bool digits_at(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Call only after digits_at() has accepted the same range; neither digits nor bounds are checked
// here.
int number_at(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// RFC 3339 date-time: 2026-12-01T00:00:00Z, with optional fraction and a
// numeric offset in place of Z.
bool is_rfc3339(std::string_view text) {
  // The order keeps substr() from throwing, which it does when the start lies beyond the end. Four
  // digits at 0 prove that position 4 is at worst the end, where substr() gives an empty text that
  // fails the comparison; each later step leans on the one before it.
  if (!digits_at(text, 0, 4) || text.substr(4, 1) != "-" || !digits_at(text, 5, 2) || text.substr(7, 1) != "-" ||
      !digits_at(text, 8, 2) || (text.substr(10, 1) != "T" && text.substr(10, 1) != "t") || !digits_at(text, 11, 2) ||
      text.substr(13, 1) != ":" || !digits_at(text, 14, 2) || text.substr(16, 1) != ":" || !digits_at(text, 17, 2))
    return false;
  // Second 60 is let through for leap seconds.
  const int month = number_at(text, 5, 2), day = number_at(text, 8, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31 || number_at(text, 11, 2) > 23 || number_at(text, 14, 2) > 59 ||
      number_at(text, 17, 2) > 60)
    return false;
  // The fixed part, as in 2026-12-01T00:00:00, is 19 characters long, so this is the first
  // position after the seconds.
  std::size_t at = 19;
  if (text.substr(at, 1) == ".") {
    const std::size_t start = ++at;
    while (digits_at(text, at, 1)) ++at;
    // A point needs at least one digit after it: "00:00:00.Z" is refused.
    if (at == start) return false;
  }
  // The zone is all that remains, so trailing text fails and so does a missing zone. "+05:30"
  // passes with its six characters; "+0530" has five and does not.
  const std::string_view zone = text.substr(at);
  if (zone == "Z" || zone == "z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) && zone[3] == ':' &&
         digits_at(zone, 4, 2) && number_at(zone, 1, 2) <= 23 && number_at(zone, 4, 2) <= 59;
}

// The pointer leads into `object` and is valid only as long as that is. Null means the key is
// absent; a JSON null yields a pointer to a null value.
const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// `where` names the object ("the package for linux-x86_64"); empty for the
// manifest itself.
Result<std::string> required_text(const Json& object, const char* key, const std::string& where) {
  // With an empty `where` the reason reads "version" is missing; otherwise it reads like: the
  // package for linux-x86_64 has no "url".
  const Json* value = member(object, key);
  std::string quoted = "\"";
  quoted.append(key).append("\"");
  if (value == nullptr) return invalid(where.empty() ? quoted + " is missing" : where + " has no " + quoted);
  if (!value->is_string() || value->get_ref<const std::string&>().empty())
    return invalid(where.empty() ? quoted + " is not a non-empty text"
                                 : where + "'s " + quoted + " is not a non-empty text");
  return value->get<std::string>();
}

Result<Signature> read_signature(const std::string& encoded, const std::string& where) {
  if (encoded.size() > kMaxSignatureBase64) return invalid(where + "'s \"signature\" is too long");
  // Base64 turns four characters into at most three bytes, so a buffer as long as the input is
  // large enough; it is cut to the decoded length below.
  std::string text(encoded.size(), '\0');
  std::size_t decoded = 0;
  const char* end = nullptr;
  // sodium_init() returns 1 when it has already run, so only a negative value is a failure. Given
  // an end pointer, the decoder can stop at a foreign character and still report success;
  // comparing `end` with the end of the input catches that, a trailing line break included.
  if (sodium_init() < 0 ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), encoded.data(), encoded.size(),
                        nullptr, &decoded, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != encoded.data() + encoded.size())
    return invalid(where + "'s \"signature\" is not base64 text");
  text.resize(decoded);
  auto signature = parse_signature_file(text);
  if (!signature) return invalid(where + "'s \"signature\" is not a minisign signature: " + signature.error());
  return std::move(signature).value();
}

Result<std::uint64_t> read_size(const Json& package, const std::string& where) {
  const Json* size = member(package, "size");
  if (size == nullptr) return invalid(where + " has no \"size\"");
  // The JSON library marks only whole numbers without a minus sign as unsigned, so -1, 1.5, 1e6
  // and "12" are refused here, and zero by the second test.
  if (!size->is_number_unsigned() || size->get<std::uint64_t>() == 0)
    return invalid(where + "'s \"size\" is not a whole number of bytes");
  if (size->get<std::uint64_t>() > kMaxPackageBytes)
    return invalid(where + "'s \"size\" is over the limit of " + std::to_string(kMaxPackageBytes / (1024 * 1024)) +
                   " MiB");
  return size->get<std::uint64_t>();
}

Result<Package> read_package(const Json& platforms, Transport transport) {
  const std::string where = "the package for " + std::string(platform_key());
  const Json* package = member(platforms, std::string(platform_key()).c_str());
  if (package == nullptr) return invalid("it offers no package for " + std::string(platform_key()));
  if (!package->is_object()) return invalid(where + " is not an object");
  auto url = required_text(*package, "url", where);
  if (!url) return fail(url.error());
  // check_address() words its reason to follow the quoted key, giving: the package for
  // linux-x86_64's "url" does not use HTTPS.
  if (auto allowed = check_address(url.value(), transport); !allowed)
    return invalid(where + "'s \"url\" " + allowed.error());
  auto encoded = required_text(*package, "signature", where);
  if (!encoded) return fail(encoded.error());
  auto signature = read_signature(encoded.value(), where);
  if (!signature) return fail(signature.error());
  auto size = read_size(*package, where);
  if (!size) return fail(size.error());
  return Package{std::move(url).value(), std::move(signature).value(), size.value()};
}

// A missing or null date is accepted as no date, but a malformed one fails the whole manifest.
Result<std::optional<std::string>> read_pub_date(const Json& manifest) {
  const Json* date = member(manifest, "pub_date");
  if (date == nullptr || date->is_null()) return std::optional<std::string>();
  if (!date->is_string() || !is_rfc3339(date->get_ref<const std::string&>()))
    return invalid("\"pub_date\" is not a date and time such as 2026-12-01T00:00:00Z");
  return std::optional<std::string>(date->get<std::string>());
}

// Missing, null and empty notes all come out as an empty text.
Result<std::string> read_notes(const Json& manifest) {
  const Json* notes = member(manifest, "notes");
  if (notes == nullptr || notes->is_null()) return std::string();
  if (!notes->is_string()) return invalid("\"notes\" is not a text");
  return notes->get<std::string>();
}

}  // namespace

// The key is fixed at compile time and must equal the member name under "platforms"; building for
// another architecture stops with an error.
std::string_view platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
#error "no update platform key for this architecture"
#endif
}

Result<Manifest> parse_manifest(std::string_view text, Transport transport) {
  // Tested before parsing, so an oversized text costs no parsing work.
  if (text.size() > kMaxManifestBytes) return invalid("it is larger than 1 MiB");
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return invalid("it is not JSON");
  if (!json.is_object()) return invalid("it is not a JSON object");

  // Filled step by step but returned only at the end, so a failure never hands out a half-filled
  // manifest.
  Manifest manifest;
  auto version_text = required_text(json, "version", "");
  if (!version_text) return fail(version_text.error());
  auto version = parse_version(version_text.value());
  if (!version)
    return invalid("\"version\" " + version_text.value() + " is not a semantic version: " + version.error());
  // Moved only now because the failure message above still quotes the text.
  manifest.version_text = std::move(version_text).value();
  manifest.version = std::move(version).value();

  auto notes = read_notes(json);
  if (!notes) return fail(notes.error());
  manifest.notes = std::move(notes).value();
  auto pub_date = read_pub_date(json);
  if (!pub_date) return fail(pub_date.error());
  manifest.pub_date = std::move(pub_date).value();

  const Json* platforms = member(json, "platforms");
  if (platforms == nullptr) return invalid("it has no \"platforms\"");
  if (!platforms->is_object()) return invalid("\"platforms\" is not an object");
  auto package = read_package(*platforms, transport);
  if (!package) return fail(package.error());
  manifest.package = std::move(package).value();
  return manifest;
}

}  // namespace scrivane::updater
