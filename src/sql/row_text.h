// The pieces of a reply's rows as JSON text, the same for every engine, so
// that a row reads alike whichever database answered it.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scrivane::sql {

// Standard base64 with padding: how a blob travels in a reply.
std::string base64(const unsigned char* bytes, std::size_t size);

// Appends `text` as a JSON string. Invalid UTF-8 (possible in text written
// by other tools) becomes U+FFFD rather than breaking the reply.
void append_json_string(std::string& out, std::string_view text);

// Appends the number in its shortest exact form.
void append_number(std::string& out, std::int64_t number);
void append_number(std::string& out, double number);

// "The result is too large to send (more than 64 MiB). Ask for fewer rows."
std::string result_too_large(std::size_t max_bytes);

}  // namespace scrivane::sql
