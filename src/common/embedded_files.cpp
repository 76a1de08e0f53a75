#include "common/embedded_files.h"

#include <zlib.h>

#include <stdexcept>

namespace scrivane::embedded {

std::string contents(const File& file) {
  if (!file.compressed) return std::string(reinterpret_cast<const char*>(file.data), file.size);
  std::string out(file.original_size, '\0');
  uLongf out_size = static_cast<uLongf>(out.size());
  const int status =
      uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size, file.data, static_cast<uLong>(file.size));
  // The data was produced at build time by our own tool; a failure here means
  // a corrupt executable, which no caller can recover from.
  if (status != Z_OK || out_size != file.original_size)
    throw std::runtime_error("embedded file is corrupt: " + std::string(file.name));
  return out;
}

std::optional<File> find(std::span<const File> files, std::string_view name) {
  for (const File& file : files)
    if (file.name == name) return file;
  return std::nullopt;
}

}  // namespace scrivane::embedded
