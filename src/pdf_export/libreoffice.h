// Finding LibreOffice and describing one headless conversion to it: the
// program, its fixed arguments, the little environment it gets and the
// private profile it runs with.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "pdf_export/child_process.h"

namespace scrivane::pdf_export {

inline constexpr const char* kNeedsLibreOffice =
    "Saving as PDF needs LibreOffice Writer. Install the package libreoffice-writer-nogui and try again.";

// Where to look for LibreOffice: the programs "soffice" and "libreoffice" in
// each absolute folder of `path_variable`, in order, then `fixed_locations`.
struct ProgramSearch {
  std::string path_variable;
  std::vector<std::filesystem::path> fixed_locations;

  // $PATH (or "/usr/bin:/bin" without one) and the places Debian installs to.
  static ProgramSearch from_environment();
};

// The first LibreOffice program the search finds, or kNeedsLibreOffice when
// there is none, or when the installation it belongs to lacks Writer (only
// another LibreOffice program, such as the spreadsheet, is installed).
// Reads only file metadata; any thread.
Result<std::filesystem::path> find_libreoffice(const ProgramSearch& search);

// The folders of one conversion, all inside its private folder.
struct ConversionFolders {
  std::filesystem::path document;  // the .docx to convert
  std::filesystem::path out;       // where LibreOffice writes the PDF
  std::filesystem::path profile;   // the LibreOffice user installation, this conversion's only
  std::filesystem::path home;      // HOME for LibreOffice and the libraries under it
  std::filesystem::path scratch;   // TMPDIR: its temporary files go with the private folder
};

// The settings written into the private profile before LibreOffice starts
// (user/registrymodifications.xcu): no update check, no macros, no linked
// content fetched on a document's behalf, no lock files, no crash reporter.
std::string profile_settings();

// The conversion as a command: `program` with the fixed arguments (the .docx
// import filter among them, so the document is read as nothing else), run in
// the output folder, with HOME and TMPDIR in the private folder, the search's
// PATH, $LANG (else C.UTF-8) and nothing else: no proxy, display, session bus
// or preloaded library reaches LibreOffice from this process.
Command conversion_command(const std::filesystem::path& program, const ConversionFolders& folders,
                           const std::string& path_variable);

// "file://" and the absolute `path`, percent-encoded as LibreOffice expects
// a user installation's address.
std::string file_url(const std::filesystem::path& path);

}  // namespace scrivane::pdf_export
