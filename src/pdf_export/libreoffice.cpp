#include "pdf_export/libreoffice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

namespace scrivane::pdf_export {
namespace fs = std::filesystem;
namespace {

constexpr const char* kDefaultSearchPath = "/usr/bin:/bin";
constexpr std::string_view kProgramNames[] = {"soffice", "libreoffice"};
// Named, LibreOffice imports with this filter and nothing else. Left to
// itself it tells formats by their content, and some it would recognise (RTF,
// HTML) pull local files into the page they lay out.
constexpr const char* kWordImportFilter = "MS Word 2007 XML";

bool is_runnable(const fs::path& candidate) {
  struct stat info {};
  return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

// Relative folders are passed over: they would find a program in whatever
// folder Scrivane happens to run from.
std::optional<fs::path> first_on_path(std::string_view path_variable) {
  while (!path_variable.empty()) {
    const std::size_t colon = path_variable.find(':');
    const fs::path folder(path_variable.substr(0, colon));
    path_variable = colon == std::string_view::npos ? std::string_view() : path_variable.substr(colon + 1);
    if (!folder.is_absolute()) continue;
    for (std::string_view name : kProgramNames)
      if (is_runnable(folder / name)) return folder / name;
  }
  return std::nullopt;
}

// LibreOffice's own layout keeps each module's settings in share/registry
// beside the program folder: main.xcd always, writer.xcd only with Writer.
// A program kept elsewhere (a wrapper script) is taken at its word.
bool lacks_writer(const fs::path& program) {
  std::error_code error;
  const fs::path resolved = fs::canonical(program, error);
  if (error) return false;
  const fs::path registry = resolved.parent_path().parent_path() / "share" / "registry";
  return fs::exists(registry / "main.xcd", error) && !fs::exists(registry / "writer.xcd", error);
}

std::string environment_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

ProgramSearch ProgramSearch::from_environment() {
  return {environment_or("PATH", kDefaultSearchPath), {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"}};
}

Result<fs::path> find_libreoffice(const ProgramSearch& search) {
  std::optional<fs::path> program = first_on_path(search.path_variable);
  for (auto fixed = search.fixed_locations.begin(); !program && fixed != search.fixed_locations.end(); ++fixed)
    if (fixed->is_absolute() && is_runnable(*fixed)) program = *fixed;
  if (!program || lacks_writer(*program)) return fail(kNeedsLibreOffice);
  return *program;
}

// Each entry is one the installed LibreOffice documents in its registry
// schema. The update check's entry exists only in builds that carry the
// checker (not Debian's), and is dropped without harm where it does not.
// Nothing here can forbid the network outright; what keeps a conversion off
// it is that none of the features that would reach out is enabled, and the
// proxy variables of this process never reach LibreOffice.
std::string profile_settings() {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Jobs/Jobs/org.openoffice.Office.Jobs:Job['UpdateCheck']/Arguments"><prop oor:name="AutoCheckEnabled" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="CrashReport" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";
}

Command conversion_command(const fs::path& program, const ConversionFolders& folders,
                           const std::string& path_variable) {
  Command command;
  command.program = program;
  command.arguments = {"-env:UserInstallation=" + file_url(folders.profile),
                       "--headless",
                       "--norestore",
                       "--nolockcheck",
                       "--nodefault",
                       std::string("--infilter=") + kWordImportFilter,
                       "--convert-to",
                       "pdf",
                       "--outdir",
                       folders.out.string(),
                       folders.document.string()};
  command.environment = {"HOME=" + folders.home.string(), "TMPDIR=" + folders.scratch.string(),
                         "PATH=" + (path_variable.empty() ? std::string(kDefaultSearchPath) : path_variable),
                         "LANG=" + environment_or("LANG", "C.UTF-8")};
  command.working_directory = folders.out;
  return command;
}

std::string file_url(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path.string()) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0x0F];
    }
  }
  return url;
}

}  // namespace scrivane::pdf_export
