// Files compiled into the executable: migrations, the bridge script and the
// application tier's built files. Generated tables come from tools/embed-files.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace scrivane::embedded {

struct File {
  std::string_view name;  // path relative to the embedded folder, '/'-separated
  const unsigned char* data;
  std::size_t size;           // bytes stored
  std::size_t original_size;  // bytes after inflating
  bool compressed;            // zlib stream when true
};

std::span<const File> migration_files();
std::span<const File> bridge_script_files();
std::span<const File> app_files();
std::span<const File> icon_files();  // "{size}x{size}/apps/com.tessor.scrivane.png"

// The file's original content; inflates compressed files.
std::string contents(const File& file);

// Looks a file up by exact name.
std::optional<File> find(std::span<const File> files, std::string_view name);

}  // namespace scrivane::embedded
