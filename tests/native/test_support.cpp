/*
 * Creates and removes the tests' scratch directories, and writes and reads whole files byte for
 * byte.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace scrivane::testing {

TempDir::TempDir() {
  // mkdtemp replaces the X characters in place, so it needs this writable string, which afterwards
  // holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "scrivane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code these calls report failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  // Tests may drop write bits to provoke failures; restore them so removal works.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << text;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  // A file that cannot be opened reads as an empty string.
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace scrivane::testing
