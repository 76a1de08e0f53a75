// FNV-1a, 64 bits, as 16 hex digits: a short, stable name for a text (a
// released script, a folder's path), with no dependency for it. Not for
// anything an adversary may choose to collide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scrivane {

inline std::string fnv1a_hex(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char byte : text) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits(16, '0');
  for (int at = 15; at >= 0; --at, hash >>= 4) digits[static_cast<std::size_t>(at)] = kHex[hash & 15];
  return digits;
}

}  // namespace scrivane
