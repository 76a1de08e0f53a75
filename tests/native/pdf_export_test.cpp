/*
 * Exercises saving a Word document as PDF, from the name and base64 text a page sends to the
 * finished file in the download folder. The tests climb through the layers: the checks and
 * searches as plain functions, save_as_pdf() as a whole, the Exporter with its waiting line, and
 * the operations behind a Dispatcher. Most conversions run a shell script posing as soffice, which
 * makes failures, delays and the received arguments reproducible; two tests convert with the
 * installed LibreOffice. The PdfExport fixture points the download folder and the parent of the
 * private folders into one temporary directory, so each test can check what was left behind.
 */
#include "pdf_export/pdf_export.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/command_registry.h"
#include "lib/save_grants.h"
#include "pdf_export/document_data.h"
#include "pdf_export/document_name.h"
#include "pdf_export/download_placement.h"
#include "pdf_export/libreoffice.h"
#include "pdf_export/private_folder.h"
#include "sql/bridge.h"
#include "test_support.h"

namespace scrivane::pdf_export {
namespace {
namespace fs = std::filesystem;
using ipc::Json;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Searched for as one unbroken string in the text of a real PDF, so it has to stay short enough to
// fit on one line of the page. It also goes into XML, HTML and RTF unescaped and must hold none of
// their special characters.
constexpr const char* kDocumentText = "Petition for Dissolution of a Non-Covenant Marriage 4217";

// A folder that does not exist gives an empty set, because the error code keeps the iterator from
// throwing. The tests depend on that: the download folder is often not created at all, and
// "nothing was saved" is then still an empty set.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
  return names;
}

std::string base64(std::string_view bytes) {
  // The length sodium reports includes a terminating NUL: for "hello" it is 9, and 8 characters
  // remain once the NUL is dropped. The variant is the standard alphabet with padding, the form
  // decode_document() is shown to accept.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

struct ArchiveWriterDeleter {
  void operator()(archive* handle) const { archive_write_free(handle); }
};

using Parts = std::vector<std::pair<std::string, std::string>>;

// Names /word/document.xml as the main Word part. It is kept apart from minimal_docx() so that
// packages with one piece missing or misnamed can be built from the same text.
constexpr const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";

// The main part: one paragraph of `text`, after `before` (more body XML).
std::string main_part(const std::string& text, const std::string& before = "") {
  // Both strings are pasted in as XML without escaping. `text` must therefore be free of markup
  // characters, while `before` has to be complete body elements.
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
         before + R"(<w:p><w:r><w:t>)" + text + R"(</w:t></w:r></w:p></w:body></w:document>)";
}

// A ZIP archive of `parts`, in order, as libarchive writes one.
std::string zip_of(const Parts& parts) {
  // libarchive writes straight into this buffer, so the finished archive has to fit in 64 KiB. The
  // string is cut to the bytes used at the end.
  std::string zip(64 * 1024, '\0');
  std::size_t used = 0;
  std::unique_ptr<archive, ArchiveWriterDeleter> writer(archive_write_new());
  archive_write_set_format_zip(writer.get());
  archive_write_open_memory(writer.get(), zip.data(), zip.size(), &used);
  for (const auto& [name, content] : parts) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size is set before the header is written because libarchive takes it as the amount of
    // data to accept for the entry.
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_write_header(writer.get(), entry);
    archive_write_data(writer.get(), content.data(), content.size());
    archive_entry_free(entry);
  }
  // Closing writes the ZIP's central directory and end record. It has to come before the resize,
  // since `used` does not cover the complete archive until then.
  archive_write_close(writer.get());
  zip.resize(used);
  return zip;
}

// The smallest .docx Word and LibreOffice open: the package's content types,
// its relationship to the main part, and one paragraph of `text` after
// `before`.
std::string minimal_docx(const std::string& text, const std::string& before = "") {
  return zip_of({
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels",
       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
       R"(Target="word/document.xml"/></Relationships>)"},
      {"word/document.xml", main_part(text, before)},
  });
}

// An OpenDocument text, which LibreOffice would open as readily.
std::string minimal_odt(const std::string& text) {
  // The mimetype entry goes first, where OpenDocument packages carry it. The result is a
  // well-formed ZIP of another document type, so it is refused for its contents and not for being
  // damaged.
  return zip_of({
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"META-INF/manifest.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?>)"
       R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
       R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
       R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
       R"(</manifest:manifest>)"},
      {"content.xml", R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">)"
                      R"(<office:body><office:text><text:p>)" +
                          text + R"(</text:p></office:text></office:body></office:document-content>)"},
  });
}

// RTF whose field has the word processor lay out the picture at `picture`.
std::string rtf_including(const fs::path& picture, const std::string& text) {
  // The field's stored result, \fldrslt, is left empty. A picture in the PDF can therefore only
  // come from a program that followed the field and opened the file.
  return R"({\rtf1\ansi{\field{\*\fldinst INCLUDEPICTURE ")" + picture.string() + R"("}{\fldrslt }}\par )" + text +
         R"(\par})";
}

// A picture that is surely on this disk: the application's icon, in the
// repository.
fs::path local_picture() {
  // Three parents up from tests/native/pdf_export_test.cpp is the root of the repository. The path
  // depends on how the compiler was given the source file, so each test that uses it first asserts
  // that the picture is there.
  return fs::path(__FILE__).parent_path().parent_path().parent_path() /
         "resources/icons/hicolor/64x64/apps/com.tessor.scrivane.png";
}

// The little-endian field of `bytes` at `at`, and `bytes` with it changed.
std::uint32_t field_at(const std::string& bytes, std::size_t at, int width) {
  // Reads from the highest byte down: the bytes 50 4B 05 06 become 0x06054B50. `width` may be at
  // most 4, the size of the result, and at() throws if the field reaches past the end.
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// Works on its own copy, so one good package can serve as the base for many damaged ones and calls
// can be nested. Writing 12 with width 2 stores 0C 00; the length of the string does not change.
std::string with_field(std::string bytes, std::size_t at, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

// The images pdfimages finds in the PDF at `path`; -1 when it cannot read it.
int images_in(const fs::path& path) {
  // The path goes to a shell between single quotes, so it must not contain one itself. The
  // temporary folders and file names used with it here do not add any.
  const std::string command = "pdfimages -list '" + path.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(pipe.get())) != EOF;) lines += c == '\n';
  // release() hands the pipe over so that pclose() runs once and its exit status can be read.
  // Output of three lines means one image, two lines mean none, and a failed pdfimages gives -1,
  // which callers can tell from a PDF without images.
  return pclose(pipe.release()) == 0 ? lines - 2 : -1;  // less the heading and its rule
}

// The text pdftotext reads from the PDF at `path`.
std::string pdf_text(const fs::path& path) {
  // The dash sends the text to standard output. If pdftotext cannot run or read the file, the
  // result is empty, and a search for the document's text then fails as it should.
  const std::string command = "pdftotext '" + path.string() + "' -";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, got);
  return text;
}

// The process `pid` has ended: gone, or a zombie no one has reaped yet.
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The line looks like "1234 (sleep) Z 1 ...". The name in parentheses may itself hold spaces or
  // parentheses, so the last ")" is taken, and the state letter stands two characters after it.
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] == 'Z';
}

// Empty while the file is missing, or is there but not yet written: the shell creates it before
// echo fills it. That makes the function fit for polling.
std::optional<pid_t> pid_in(const fs::path& file) {
  std::ifstream in(file);
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  // Only the pointer to the name is kept, so it has to outlive the object; the callers pass string
  // literals. The old value is copied before setenv() runs, because that call may invalidate what
  // getenv() returned.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that was not set before is removed again and not left empty, since the two can mean
  // different things to a reader. Nested objects for one variable unwind in reverse order, so the
  // outer value returns when the inner one ends.
  ~ScopedEnvironment() {
    if (previous_)
      ::setenv(name_, previous_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// A download folder of the test's own, reached through the same variable the
// app reads, and a parent for the conversions' private folders that the test
// can look into.
class PdfExport : public ::testing::Test {
 protected:
  // The download folder is named but deliberately not created, which leaves its creation to the
  // code under test. The private parent is created, because a conversion reports an error when
  // that folder is missing.
  PdfExport() : downloads_variable_("SCRIVANE_DOWNLOAD_DIR", (root.path() / "Downloads").string()) {
    fs::create_directories(private_parent);
  }

  // Settings that run `soffice` from `folder` (a stand-in), the system's
  // tools still on PATH for it.
  ExportSettings with_program_in(const fs::path& folder,
                                 std::chrono::milliseconds limit = std::chrono::milliseconds(60'000)) const {
    return {ProgramSearch{folder.string() + ":/usr/bin:/bin", {}}, limit, private_parent};
  }

  // Keeps the real search path and limit and redirects only the private folders, so that a test
  // can check they were removed after a real conversion.
  ExportSettings with_installed_libreoffice() const {
    ExportSettings settings = ExportSettings::from_environment();
    settings.private_parent = private_parent;
    return settings;
  }

  // Writes a stand-in "soffice" running `body` under /bin/sh.
  fs::path fake_program(const std::string& body) const {
    // Each call overwrites the same file and returns the same folder, so within a loop only the
    // latest script exists. The execute bit matters: the search passes over a soffice without it.
    const fs::path folder = root.path() / "fake-bin";
    fs::create_directories(folder);
    write_text(folder / "soffice", "#!/bin/sh\n" + body);
    fs::permissions(folder / "soffice", fs::perms::owner_all);
    return folder;
  }

  // Declared first because the paths below and the environment variable are built from it.
  // Destruction runs the other way, so the variable is restored before the folder is deleted.
  TempDir root;
  const std::string word_document = base64(minimal_docx(kDocumentText));
  const fs::path downloads = root.path() / "Downloads";
  const fs::path private_parent = root.path() / "private";
  const fs::path scratch = root.path();

 private:
  ScopedEnvironment downloads_variable_;
};

// Sends one request through `dispatcher` and waits for its reply, wherever
// it comes from.
Json call(const ipc::Dispatcher& dispatcher, const std::string& op, const Json& args) {
  // The promise is shared because a std::function must be copyable and a promise is not. get()
  // waits without a limit, so an operation that does not reply hangs the test, and a second reply
  // would make set_value() throw.
  auto replied = std::make_shared<std::promise<std::string>>();
  auto reply = replied->get_future();
  dispatcher.dispatch(Json{{"id", 9}, {"op", op}, {"args", args}}.dump(),
                      [replied](std::string text) { replied->set_value(std::move(text)); });
  return Json::parse(reply.get());
}

TEST(PdfExportNames, AcceptsPlainDocxNamesAndRefusesEverythingElse) {
  struct Case {
    std::string name;
    std::string refusal;  // part of the sentence; empty when accepted
  };
  // ".docx" is 5 bytes, so this name is exactly kMaxNameBytes long and accepted. The table puts
  // one "x" in front of it to get the shortest name that is too long.
  const std::string longest = std::string(kMaxNameBytes - 5, 'x') + ".docx";
  // Also pins which rule speaks first: "../escape.docx" is refused for its slash although it
  // starts with a dot, and ".docx" for its dot although the ending is right. The explicit length 9
  // counts "nul", the NUL byte and ".docx"; without it the string would end at the NUL.
  const std::vector<Case> cases = {
      {"Petition for Dissolution.docx", ""},
      {"Ruiz v. Ruiz – Decree (final).docx", ""},
      {"a.docx", ""},
      {longest, ""},
      {"", "has no file name"},
      {"x" + longest, "too long"},
      {std::string(100'000, 'a') + ".docx", "too long"},
      {std::string("nul\0.docx", 9), "control character"},
      {"line\nbreak.docx", "control character"},
      {"tab\t.docx", "control character"},
      {"del\x7f.docx", "control character"},
      {"../escape.docx", "slash"},
      {"sub/inner.docx", "slash"},
      {"/etc/passwd.docx", "slash"},
      {"back\\slash.docx", "slash"},
      {".", "starts with a dot"},
      {"..", "starts with a dot"},
      {".docx", "starts with a dot"},
      {".hidden.docx", "starts with a dot"},
      {"Petition.doc", "Only a Word document"},
      {"Petition.DOCX", "Only a Word document"},
      {"Petition.docx.sh", "Only a Word document"},
      {"Petition.pdf", "Only a Word document"},
  };
  for (const Case& c : cases) {
    const Result<void> checked = check_document_name(c.name);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.ok()) << c.name << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.ok()) << c.name;
      EXPECT_NE(checked.error().find(c.refusal), std::string::npos) << c.name << ": " << checked.error();
      EXPECT_LT(checked.error().size(), 400u) << "a refusal never quotes a long name back";
    }
  }
  // Only the last ending is replaced, so the dots in "Ruiz v. Ruiz" and the first ".docx" of
  // "a.docx.docx" stay.
  EXPECT_EQ(pdf_name_for("Ruiz v. Ruiz – Decree.docx"), "Ruiz v. Ruiz – Decree.pdf");
  EXPECT_EQ(pdf_name_for("a.docx.docx"), "a.docx.pdf");
}

TEST(PdfExportData, DecodesStrictBase64UpToTheCap) {
  const std::string at_cap(kMaxDocumentBytes, 'z');
  // Three more bytes make the base64 text exactly four characters longer. One or two more might
  // only use up padding and leave the text as long as that of a document at the cap.
  const std::string over_cap = base64(at_cap + "zzz");
  struct Case {
    std::string text;
    std::optional<std::string> bytes;  // nothing: refused
    std::string refusal;
  };
  // The refusals cover missing padding, white space inside and at the end, the URL-safe "_", data
  // after padding, and padding alone. "AAEC/w==" decodes to 00 01 02 FF, so a NUL or a high byte
  // must not cut or change the content. Forty million "A"s are valid base64 for 30,000,000 bytes
  // and fail for their size alone.
  const std::vector<Case> cases = {
      {"aGVsbG8=", "hello", ""},
      {"AAEC/w==", std::string("\x00\x01\x02\xff", 4), ""},
      {"", std::nullopt, "empty"},
      {"aGVsbG8", std::nullopt, "not valid base64"},
      {"aGVs bG8=", std::nullopt, "not valid base64"},
      {"aGVsbG8=\n", std::nullopt, "not valid base64"},
      {"aGVsbG8_", std::nullopt, "not valid base64"},
      {"aGVsbG8=aGVs", std::nullopt, "not valid base64"},
      {"====", std::nullopt, "not valid base64"},
      {over_cap, std::nullopt, "larger than 10 MiB"},
      {std::string(40'000'000, 'A'), std::nullopt, "larger than 10 MiB"},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_document(c.text);
    // Keeps a failure message readable: without the cut it could print tens of millions of
    // characters.
    const std::string label = c.text.substr(0, 20);
    if (c.bytes) {
      ASSERT_TRUE(decoded.ok()) << label << ": " << decoded.error();
      EXPECT_EQ(decoded.value(), *c.bytes) << label;
    } else {
      ASSERT_FALSE(decoded.ok()) << label;
      EXPECT_NE(decoded.error().find(c.refusal), std::string::npos) << label << ": " << decoded.error();
    }
  }
  // The boundary itself is allowed: a document of exactly kMaxDocumentBytes decodes in full.
  const auto largest = decode_document(base64(at_cap));
  ASSERT_TRUE(largest.ok()) << largest.error();
  EXPECT_EQ(largest.value().size(), kMaxDocumentBytes);
}

TEST_F(PdfExport, FindsLibreOfficeOnThePathOrInAFixedPlaceAndOnlyWithWriter) {
  const auto program_at = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    write_text(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  };
  const fs::path first = scratch / "first";
  const fs::path second = scratch / "second";
  // `first` holds only a program named libreoffice and `second` only one named soffice. Finding
  // the former when both folders are listed shows that the order of PATH outranks the order of
  // names.
  program_at(second / "soffice");
  const fs::path libreoffice = program_at(first / "libreoffice");
  fs::create_directories(scratch / "not-runnable");
  write_text(scratch / "not-runnable" / "soffice", "#!/bin/sh\n");  // without the execute bit
  fs::permissions(scratch / "not-runnable" / "soffice", fs::perms::owner_read | fs::perms::owner_write);

  // An installation laid out like LibreOffice's own, with and without Writer.
  const fs::path suite = scratch / "suite" / "lib" / "libreoffice";
  // main.xcd under share/registry gives the folder the look of a real installation, whose missing
  // writer.xcd then means no Writer. The scripts in `first` and `second` have no such layout
  // around them and are accepted as they are.
  const fs::path suite_program = program_at(suite / "program" / "soffice");
  fs::create_directories(suite / "share" / "registry");
  write_text(suite / "share" / "registry" / "main.xcd", "");
  fs::create_directories(scratch / "suite" / "bin");
  // On a system the soffice on PATH is commonly a link like this one. The check for Writer has to
  // follow it to find the registry folder, while the result stays the path of the link, as the
  // last expectation shows.
  fs::create_symlink(suite_program, scratch / "suite" / "bin" / "soffice");

  // Returns the path or the error as one string, so that both outcomes compare in a single line
  // and a mismatch prints what was found instead.
  const auto found = [](const std::string& path_variable, std::vector<fs::path> fixed = {}) {
    const auto program = find_libreoffice(ProgramSearch{path_variable, std::move(fixed)});
    return program.ok() ? program.value().string() : program.error();
  };
  // Leads from the current folder to a program that does exist and can run. The refusal can thus
  // only be due to the path being relative.
  const std::string relative = fs::relative(second, fs::current_path()).string();
  EXPECT_EQ(found((scratch / "not-runnable").string() + ":" + first.string() + ":" + second.string()),
            libreoffice.string());
  EXPECT_EQ(found(relative + ":" + (scratch / "empty").string()), kNeedsLibreOffice)
      << "a relative PATH entry is never searched";
  // With an empty PATH the fixed places are tried in order: the relative one is skipped, the
  // missing one is passed over, and the third is taken.
  EXPECT_EQ(found("", {"relative/soffice", scratch / "missing" / "soffice", second / "soffice"}),
            (second / "soffice").string());
  EXPECT_EQ(found((scratch / "empty").string()), kNeedsLibreOffice);
  EXPECT_EQ(found((scratch / "suite" / "bin").string()), kNeedsLibreOffice) << "LibreOffice without Writer";
  write_text(suite / "share" / "registry" / "writer.xcd", "");
  EXPECT_EQ(found((scratch / "suite" / "bin").string()), (scratch / "suite" / "bin" / "soffice").string());
}

TEST(PdfExportProfile, AddressesTheProfileAsAnEncodedFileUrl) {
  // Slashes stay, while other special bytes become %XX: a space is %20, "#" is %23, "%" is %25,
  // and "ñ" is encoded as its two UTF-8 bytes, %C3%B1. An unencoded "#" would end the path of the
  // URL early.
  EXPECT_EQ(file_url("/tmp/scrivane-pdf-Ab12/profile"), "file:///tmp/scrivane-pdf-Ab12/profile");
  EXPECT_EQ(file_url("/home/ana ruiz/tmp/Año #1%/p"), "file:///home/ana%20ruiz/tmp/A%C3%B1o%20%231%25/p");
}

// A stand-in LibreOffice that reports what it was given: its arguments, its
// whole environment, its folder, its input, the profile prepared for it and
// the document it was handed.
TEST_F(PdfExport, LibreOfficeGetsFixedArgumentsALeanEnvironmentAndAPrivateProfile) {
  // The script copies its findings here because the private folder is deleted before save_as_pdf()
  // returns.
  const fs::path seen = scratch / "seen";
  fs::create_directories(seen);
  // Arguments are written one per line so they can be counted. ${1#...} strips the option's prefix
  // to get the profile folder, and ${11}, the document, needs its braces because $11 means $1
  // followed by a 1. The script ends with an error so that the same run also covers cleaning up
  // after a failure.
  const fs::path bin = fake_program("printf '%s\\n' \"$@\" > '" + (seen / "args").string() +
                                    "'\n"
                                    "env > '" +
                                    (seen / "env").string() + "'\npwd > '" + (seen / "cwd").string() + "'\ncat > '" +
                                    (seen / "stdin").string() +
                                    "'\n"
                                    "profile=${1#-env:UserInstallation=file://}\n"
                                    "cp \"$profile/user/registrymodifications.xcu\" '" +
                                    (seen / "xcu").string() + "'\ncp \"${11}\" '" + (seen / "document").string() +
                                    "'\nstat -c %a \"$(dirname \"${11}\")\" > '" + (seen / "mode").string() +
                                    "'\necho 'Error: source file could not be loaded'\nexit 1\n");
  // Set in the test's own process to show what is held back: the proxy and the display must not
  // appear in the program's environment, while LANG, set the same way, must.
  const ScopedEnvironment proxy("https_proxy", "http://proxy.invalid:3128");
  const ScopedEnvironment display("DISPLAY", ":99");
  const ScopedEnvironment language("LANG", "en_US.UTF-8");
  const std::string docx = minimal_docx(kDocumentText);

  const StopSignal stop;
  const auto saved = save_as_pdf(with_program_in(bin), "Ruiz decree.docx", base64(docx), stop);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "LibreOffice could not convert \"Ruiz decree.docx\" to PDF (it reported an error).");

  std::vector<std::string> arguments;
  std::istringstream argument_lines(read_text(seen / "args"));
  for (std::string line; std::getline(argument_lines, line);) arguments.push_back(line);
  ASSERT_EQ(arguments.size(), 11u) << read_text(seen / "args");
  const std::string profile_prefix = "-env:UserInstallation=file://" + private_parent.string() + "/scrivane-pdf-";
  // rfind() with position 0 only matches at the start. The rest of the folder's name differs from
  // run to run, so no more than the prefix can be compared.
  EXPECT_EQ(arguments[0].rfind(profile_prefix, 0), 0u) << arguments[0];
  EXPECT_EQ(std::vector<std::string>(arguments.begin() + 1, arguments.begin() + 9),
            (std::vector<std::string>{"--headless", "--norestore", "--nolockcheck", "--nodefault",
                                      "--infilter=MS Word 2007 XML", "--convert-to", "pdf", "--outdir"}));
  // Argument 9 is the value of --outdir, a folder directly inside the private one. The checks that
  // follow use it to place the document, the working folder, HOME and TMPDIR.
  const fs::path private_folder = fs::path(arguments[9]).parent_path();
  EXPECT_EQ(private_folder.parent_path(), private_parent);
  EXPECT_EQ(fs::path(arguments[10]), private_folder / "document.docx") << "the page's name never becomes an argument";
  // The program runs in its output folder. Other scripts in these tests use this and simply write
  // "document.pdf".
  EXPECT_EQ(read_text(seen / "cwd"), arguments[9] + "\n");
  EXPECT_EQ(read_text(seen / "stdin"), "");
  EXPECT_EQ(read_text(seen / "mode"), "700\n");
  EXPECT_EQ(read_text(seen / "document"), docx);
  const std::string settings = read_text(seen / "xcu");
  EXPECT_NE(settings.find(R"(<prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value>)"),
            std::string::npos)
      << settings;
  EXPECT_NE(settings.find(R"(<prop oor:name="AutoCheckEnabled" oor:op="fuse"><value>false</value>)"),
            std::string::npos);

  // What the shell adds itself (PWD, SHLVL, "_") aside, only these four.
  std::set<std::string> names;
  std::istringstream environment(read_text(seen / "env"));
  for (std::string line; std::getline(environment, line);) {
    const std::string name = line.substr(0, line.find('='));
    if (name != "PWD" && name != "SHLVL" && name != "_" && name != "OLDPWD") names.insert(name);
    // Both must be folders directly inside the private one, so whatever the program stores as
    // settings or temporary files is removed along with it.
    if (name == "HOME" || name == "TMPDIR") {
      EXPECT_EQ(fs::path(line.substr(line.find('=') + 1)).parent_path(), private_folder) << line;
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"HOME", "LANG", "PATH", "TMPDIR"}));
  EXPECT_NE(read_text(seen / "env").find("LANG=en_US.UTF-8\n"), std::string::npos);

  EXPECT_TRUE(names_in(private_parent).empty()) << "the private folder goes, also on failure";
  EXPECT_TRUE(names_in(downloads).empty());
}

TEST_F(PdfExport, AFailedConversionSaysWhyAndLeavesNothing) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The tenth argument is the output folder, and document.pdf is the name the result is expected
  // under, since it follows the input's name, document.docx.
  const std::string out = "\"${10}\"/document.pdf";
  // A line starting with "Error:" decides the reason even beside exit status 81, and on standard
  // error as well as on standard output; a warning alone does not. Exit status 0 is not proof of
  // success: the file must exist, look like a PDF and be no link, so that a link to /etc/hostname
  // is not copied out as the result.
  const std::vector<Case> cases = {
      {"echo 'Warning: failed to launch javaldx'\nexit 0\n",
       "LibreOffice could not convert \"a.docx\" to PDF (it wrote no PDF)."},
      {"echo 'Error: source file could not be loaded' >&2\nexit 81\n",
       "LibreOffice could not convert \"a.docx\" to PDF (it reported an error)."},
      {"exit 3\n", "LibreOffice could not convert \"a.docx\" to PDF (it ended with status 3)."},
      {"kill -SEGV $$\n", "LibreOffice could not convert \"a.docx\" to PDF (it ended abruptly)."},
      {"echo 'not a pdf' > " + out + "\nexit 0\n",
       "LibreOffice could not convert \"a.docx\" to PDF (it wrote no PDF)."},
      {"ln -s /etc/hostname " + out + "\nexit 0\n",
       "LibreOffice could not convert \"a.docx\" to PDF (it wrote no PDF)."},
      // Far more output than is kept: read away, never a stall.
      {"head -c 5000000 /dev/zero | tr '\\0' x\nexit 2\n",
       "LibreOffice could not convert \"a.docx\" to PDF (it ended with status 2)."},
  };
  const StopSignal stop;
  for (const Case& c : cases) {
    const auto saved = save_as_pdf(with_program_in(fake_program(c.body)), "a.docx", word_document, stop);
    ASSERT_FALSE(saved.ok()) << c.body;
    EXPECT_EQ(saved.error(), c.error) << c.body;
    EXPECT_TRUE(names_in(private_parent).empty()) << c.body;
    EXPECT_TRUE(names_in(downloads).empty()) << c.body;
  }
}

// Documents that pose as a .docx. Left to tell the format itself, LibreOffice
// would lay out the first few (the RTF pulling a picture off this disk into
// the PDF); none of them may reach it. The stand-in notes each run and leaves
// a PDF, so a Word package is saved.
TEST_F(PdfExport, OnlyAWordPackageReachesLibreOffice) {
  const fs::path picture = local_picture();
  ASSERT_TRUE(fs::is_regular_file(picture)) << picture;
  const fs::path ran = scratch / "ran";
  // The script writes into its working folder, which is the output folder. printf needs "%%" to
  // print the one "%" that a PDF starts with.
  const fs::path bin = fake_program("touch '" + ran.string() + "'\nprintf '%%PDF-1.7 stand-in' > document.pdf\n");

  const std::string docx = minimal_docx(kDocumentText);
  // Without a comment the end record is exactly the last 22 bytes of a ZIP. The signature check on
  // the next line stops the test if that ever ceases to hold, because the offsets below all build
  // on it.
  const std::size_t end_record = docx.size() - 22;  // libarchive writes no archive comment
  ASSERT_EQ(field_at(docx, end_record, 4), 0x06054b50u);
  // Bytes 16 to 19 of the end record hold the start of the central directory. The entry found
  // there must begin with its own signature, PK 01 02.
  const std::size_t directory = field_at(docx, end_record + 16, 4);
  ASSERT_EQ(field_at(docx, directory, 4), 0x02014b50u);
  // The comment's length lies at offset 20 of the end record and must match what is appended:
  // "Ruiz v. Ruiz" is 12 bytes. The end record is then no longer the last 22 bytes, so it has to
  // be searched for.
  const std::string commented = with_field(docx + "Ruiz v. Ruiz", end_record + 20, 2, 12);
  std::string named_only =
      zip_of({{"[Content_Types].xml", kContentTypes}, {"word/documenX.xml", main_part(kDocumentText)}});
  // The central directory lies behind the file data, so the last occurrence is the one in the
  // directory. Both names are 17 bytes long, which keeps every offset valid; only the entry's
  // local header still says documenX.xml.
  named_only.replace(named_only.rfind("word/documenX.xml"), 17, "word/document.xml");  // in the directory only
  std::string noise(4096, '\0');
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 generator(4217);
  for (char& byte : noise) byte = static_cast<char>(generator());
  const std::string rtf = rtf_including(picture, kDocumentText);

  struct Case {
    std::string label;
    std::string bytes;
    std::string refusal;  // empty: converted
  };
  const std::string not_word = kNotWordDocument;
  // The damaged packages each change one claim of the ZIP structure: offsets 8 and 10 of the end
  // record count the entries, 12 is the directory's size and 16 its start, and offset 28 of a
  // directory entry is the length of its name. Each of these claims reaches further than the data,
  // so a reader has to check it before following it.
  const std::vector<Case> cases = {
      {"a Word package", docx, ""},
      {"a Word package with an archive comment", commented, ""},
      {"RTF including a picture", rtf, not_word},
      {"a web page showing a picture",
       "<html><body><p>" + std::string(kDocumentText) + "</p><img src=\"file://" + picture.string() +
           "\"></body></html>",
       not_word},
      {"an OpenDocument text", minimal_odt(kDocumentText), not_word},
      {"a ZIP with the content types only", zip_of({{"[Content_Types].xml", kContentTypes}}), not_word},
      {"a ZIP with the main part only", zip_of({{"word/document.xml", main_part(kDocumentText)}}), not_word},
      {"random bytes", noise, not_word},
      {"random bytes after a ZIP signature", "PK\x03\x04" + noise, not_word},
      {"RTF before a Word package", rtf + docx, not_word},
      {"a directory claiming 65535 entries",
       with_field(with_field(docx, end_record + 8, 2, 0xFFFF), end_record + 10, 2, 0xFFFF), not_word},
      {"a directory claiming a byte more than it has",
       with_field(docx, end_record + 12, 4, field_at(docx, end_record + 12, 4) + 1), not_word},
      {"a directory starting past the end", with_field(docx, end_record + 16, 4, 0xFFFFFFFF), not_word},
      {"an entry whose name runs past the directory", with_field(docx, directory + 28, 2, 0xFFFF), not_word},
      {"a main part named in the directory only", named_only, not_word},
      {"an empty file", "", "The document is empty, so there is nothing to save as PDF."},
  };
  const StopSignal stop;
  // Removing the marker and the download folder at the end of each round keeps a converted case
  // from looking like a leak in the refused case after it.
  for (const Case& c : cases) {
    const auto saved = save_as_pdf(with_program_in(bin), "Petition.docx", base64(c.bytes), stop);
    if (c.refusal.empty()) {
      EXPECT_TRUE(saved.ok()) << c.label << ": " << saved.error();
      EXPECT_TRUE(fs::exists(ran)) << c.label;
    } else {
      ASSERT_FALSE(saved.ok()) << c.label;
      EXPECT_EQ(saved.error(), c.refusal) << c.label;
      EXPECT_FALSE(fs::exists(ran)) << c.label << " reached LibreOffice";
      EXPECT_TRUE(names_in(downloads).empty()) << c.label;
    }
    EXPECT_TRUE(names_in(private_parent).empty()) << c.label;
    fs::remove(ran);
    fs::remove_all(downloads);
  }
  // Cut anywhere, a Word package is refused as readily.
  for (std::size_t length = 1; length < docx.size(); ++length) {
    const auto saved = save_as_pdf(with_program_in(bin), "Petition.docx", base64(docx.substr(0, length)), stop);
    ASSERT_FALSE(saved.ok()) << "the first " << length << " bytes";
    EXPECT_EQ(saved.error(), not_word) << "the first " << length << " bytes";
  }
  EXPECT_FALSE(fs::exists(ran));
}

// Should a document of another format ever reach LibreOffice, the import
// filter on its command line still has it read as Word, which it is not. The
// RTF that pulls a picture in when LibreOffice tells the format itself then
// yields no PDF at all.
TEST_F(PdfExport, LibreOfficeReadsTheDocumentAsWordOnly) {
  const auto program = find_libreoffice(ProgramSearch::from_environment());
  ASSERT_TRUE(program.ok()) << program.error();
  const fs::path picture = local_picture();
  ASSERT_TRUE(fs::is_regular_file(picture)) << picture;
  // Builds the command directly, because save_as_pdf() would refuse the RTF before LibreOffice saw
  // it. The two runs use separate folders, so a PDF from the first cannot be mistaken for one from
  // the second.
  const auto convert = [&](bool name_the_filter) {
    const fs::path folder = scratch / (name_the_filter ? "named" : "guessed");
    const ConversionFolders folders{folder / "document.docx", folder / "out", folder / "profile", folder / "home",
                                    folder / "tmp"};
    for (const fs::path& made : {folders.out, folders.profile / "user", folders.home, folders.scratch})
      fs::create_directories(made);
    write_text(folders.document, rtf_including(picture, kDocumentText));
    write_text(folders.profile / "user" / "registrymodifications.xcu", profile_settings());
    Command command = conversion_command(program.value(), folders, "/usr/bin:/bin");
    // Takes away just the filter and leaves the rest of the command alone, so any difference
    // between the two runs comes from it.
    if (!name_the_filter)
      std::erase_if(command.arguments, [](const std::string& argument) { return argument.starts_with("--infilter"); });
    const StopSignal stop;
    const auto outcome = run_command(command, RunLimits{}, stop);
    // Says only that the program could be run. Whether it made a PDF is for the caller to find
    // out, and the returned path may not exist.
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    return folders.out / "document.pdf";
  };
  // The control for the check below: without the filter the picture must really get in, or its
  // absence would prove nothing. images_in() gives -1 for a missing PDF, so this also fails if no
  // PDF was made.
  ASSERT_GT(images_in(convert(false)), 0) << "the RTF no longer brings its picture in, so it shows nothing here";
  const fs::path pdf = convert(true);
  EXPECT_FALSE(fs::exists(pdf)) << "a PDF with " << images_in(pdf) << " images";
}

// A failure says what went wrong, never where: not the private folder nor
// the folder it is made in, not the download folder, and not what LibreOffice
// said about the files it worked on.
TEST_F(PdfExport, NoFailureNamesAFolderOnThisMachine) {
  // A path holds at most 4095 bytes: these are short enough for the folders
  // to be made, too long for the files that go into them.
  const auto folder_of_length = [this](const std::string& name, std::size_t length) {
    fs::path folder = root.path() / name;
    // Each round adds a slash and up to 200 letters, below the usual limit of 255 bytes for one
    // name. From 3900 bytes towards 4050 it adds 1 + 149 and stops exactly there; at one byte
    // short it also stops, as a lone slash would name nothing.
    while (folder.string().size() + 1 < length)
      folder /= std::string(std::min<std::size_t>(length - folder.string().size() - 1, 200), 'd');
    fs::create_directories(folder);
    return folder;
  };
  const fs::path deep_private = folder_of_length("deep-private", 4050);
  const fs::path deep_downloads = folder_of_length("deep-downloads", 4080);
  const std::string writes_a_pdf = "printf '%%PDF-1.7 stand-in' > document.pdf\n";
  struct Case {
    std::string label;
    std::string program;
    fs::path private_parent;
    fs::path downloads;
    std::string error;
  };
  // Each row makes a different stage fail: the conversion itself, making the private folder,
  // filling it, making the download folder, and saving into it. The system's reason may be passed
  // on, but not the path that usually comes with it.
  const std::vector<Case> cases = {
      {"LibreOffice's own error",
       "echo \"Error: Please verify input parameters... (SfxBaseModel::impl_store <file://${10}/document.pdf> failed: "
       "0x81a)\"\n",
       private_parent, downloads, "LibreOffice could not convert \"a.docx\" to PDF (it reported an error)."},
      {"no folder to make the private folder in", writes_a_pdf, root.path() / "missing", downloads,
       "A private folder for the conversion could not be made: No such file or directory."},
      {"a private folder too deep to fill", writes_a_pdf, deep_private, downloads,
       "The conversion could not be prepared: File name too long."},
      {"a file where the download folder should be", writes_a_pdf, private_parent, scratch / "a-file",
       "The download folder could not be created: something else has that name."},
      {"a download folder too deep to save in", writes_a_pdf, private_parent, deep_downloads,
       "The PDF could not be saved in the download folder: File name too long."},
  };
  write_text(scratch / "a-file", "not a folder");
  const StopSignal stop;
  for (const Case& c : cases) {
    // Overrides the fixture's variable for this round only and gives its value back at the end of
    // the loop body.
    const ScopedEnvironment downloads_variable("SCRIVANE_DOWNLOAD_DIR", c.downloads.string());
    ExportSettings settings = with_program_in(fake_program(c.program));
    settings.private_parent = c.private_parent;
    const auto saved = save_as_pdf(settings, "a.docx", word_document, stop);
    ASSERT_FALSE(saved.ok()) << c.label;
    EXPECT_EQ(saved.error(), c.error) << c.label;
    // The document's own name has no slash, so any slash in the message would have come from a
    // path.
    EXPECT_EQ(saved.error().find('/'), std::string::npos) << c.label << ": " << saved.error();
    EXPECT_TRUE(names_in(c.private_parent).empty()) << c.label;
  }
}

TEST_F(PdfExport, ConvertsARealDocumentIntoTheDownloadFolderWithoutOverwriting) {
  ipc::Dispatcher dispatcher;
  register_pdf_export_ops(dispatcher, with_installed_libreoffice());
  // Asked first, so that a machine without LibreOffice Writer fails here with a hint about the
  // missing package and not later with a conversion error.
  const Json availability = call(dispatcher, kAvailabilityOp, Json::object());
  ASSERT_EQ(availability["value"], Json::parse(R"({"available":true})"))
      << "LibreOffice Writer is a test dependency (libreoffice-writer-nogui, scripts/install-deps): " << availability;

  // A field linking a picture on this disk: a Word package's links are
  // shown as they stand, never fetched.
  const fs::path picture = local_picture();
  ASSERT_TRUE(fs::is_regular_file(picture)) << picture;
  // Within the XML attribute the quotes around the path have to be written as &quot;. The field
  // carries the word "picture" as its stored result, which is what remains visible when the link
  // is not followed.
  const std::string linked_picture = R"(<w:p><w:fldSimple w:instr=" INCLUDEPICTURE &quot;)" + picture.string() +
                                     R"(&quot; "><w:r><w:t>picture</w:t></w:r></w:fldSimple></w:p>)";
  const Json args = {{"fileName", "Ruiz v. Ruiz - Petition.docx"},
                     {"data", base64(minimal_docx(kDocumentText, linked_picture))}};
  const Json first = call(dispatcher, kSaveOp, args);
  ASSERT_EQ(first["ok"], true) << first;
  EXPECT_EQ(first["value"]["saved"], true);
  EXPECT_EQ(first["value"]["fileName"], "Ruiz v. Ruiz - Petition.pdf");
  EXPECT_EQ(first["value"]["folder"], downloads.string());
  EXPECT_TRUE(first["value"]["elapsedMs"].is_number_integer()) << first;
  const fs::path saved = downloads / "Ruiz v. Ruiz - Petition.pdf";
  // Reading the text back shows that the page was laid out from this document, which the mere
  // existence of a PDF would not.
  EXPECT_NE(pdf_text(saved).find(kDocumentText), std::string::npos) << pdf_text(saved);
  EXPECT_EQ(images_in(saved), 0);
  // Mode 0644, like an ordinary download. The file is made inside a folder that only its owner can
  // enter, so its permissions on arrival are checked separately.
  EXPECT_EQ(fs::status(saved).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const std::string first_pdf = read_text(saved);

  // The same request again must take the next free name, with the number before the ending.
  // Comparing the whole content shows that the first file was not rewritten.
  const Json second = call(dispatcher, kSaveOp, args);
  ASSERT_EQ(second["ok"], true) << second;
  EXPECT_EQ(second["value"]["fileName"], "Ruiz v. Ruiz - Petition (1).pdf");
  EXPECT_EQ(read_text(saved), first_pdf) << "the first PDF is left as it was";
  EXPECT_EQ(names_in(downloads),
            (std::set<std::string>{"Ruiz v. Ruiz - Petition.pdf", "Ruiz v. Ruiz - Petition (1).pdf"}));
  EXPECT_TRUE(names_in(private_parent).empty());
}

TEST_F(PdfExport, WithoutLibreOfficeThePageIsToldWhatToInstall) {
  fs::create_directories(scratch / "empty");
  ipc::Dispatcher dispatcher;
  // The search path holds one empty folder and there are no fixed places, so an installed
  // LibreOffice is not found either and the result is the same on any machine.
  register_pdf_export_ops(dispatcher, ExportSettings{ProgramSearch{(scratch / "empty").string(), {}},
                                                     std::chrono::milliseconds(60'000), private_parent});
  // A missing LibreOffice is an ordinary answer to the availability question, with a reason to
  // display. For the save it is an error, with the same sentence.
  EXPECT_EQ(call(dispatcher, kAvailabilityOp, Json::object())["value"],
            (Json{{"available", false}, {"reason", kNeedsLibreOffice}}));
  const Json saved =
      call(dispatcher, kSaveOp, {{"fileName", "Decree.docx"}, {"data", base64(minimal_docx(kDocumentText))}});
  EXPECT_EQ(saved, (Json{{"id", 9}, {"ok", false}, {"error", kNeedsLibreOffice}}));
  // The other comparisons use the constant on both sides and would accept any wording, so the
  // sentence is spelled out once.
  EXPECT_EQ(std::string(kNeedsLibreOffice),
            "Saving as PDF needs LibreOffice Writer. Install the package libreoffice-writer-nogui and try again.");
  EXPECT_TRUE(names_in(private_parent).empty());
  EXPECT_TRUE(names_in(downloads).empty());
}

// The stand-in starts a child of its own and waits: the time limit must end
// both, not only the program it started.
TEST_F(PdfExport, TheTimeLimitKillsTheWholeProcessGroupAndRemovesTheFolder) {
  const fs::path pid_file = scratch / "sleeper.pid";
  // The script records the pid of its background child and then waits for it. The child would
  // sleep for 600 seconds, far beyond the test, so if it has ended it was killed.
  const fs::path bin = fake_program("sleep 600 &\necho $! > '" + pid_file.string() + "'\nwait\n");
  const StopSignal stop;
  const auto saved =
      save_as_pdf(with_program_in(bin, std::chrono::milliseconds(1500)), "Slow.docx", word_document, stop);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(),
            "LibreOffice did not finish converting \"Slow.docx\" within 1500 milliseconds, so it was stopped and no "
            "PDF was saved.");
  const auto sleeper = pid_in(pid_file);
  ASSERT_TRUE(sleeper) << "the stand-in did not start its child";
  EXPECT_TRUE(has_ended(*sleeper)) << "the stand-in's child outlived the time limit";
  EXPECT_TRUE(names_in(private_parent).empty());
  EXPECT_TRUE(names_in(downloads).empty());
}

// Closing Scrivane while LibreOffice converts: the conversion is ended, not
// waited for, and every save still in line is answered.
TEST_F(PdfExport, ClosingEndsTheRunningConversionAndAnswersEveryWaitingOne) {
  const fs::path pid_file = scratch / "sleeper.pid";
  const fs::path bin = fake_program("sleep 600 &\necho $! > '" + pid_file.string() + "'\nwait\n");
  auto exporter = std::make_unique<Exporter>(with_program_in(bin));
  std::vector<std::future<Result<SavedPdf>>> answers;
  // One document is being converted, kMaxWaitingDocuments wait, and one more is too many. With a
  // limit of 3, for example, that makes five saves: number 0 runs, 1 to 3 wait, and number 4 is
  // refused.
  for (std::size_t i = 0; i < kMaxWaitingDocuments + 2; ++i) {
    auto answered = std::make_shared<std::promise<Result<SavedPdf>>>();
    answers.push_back(answered->get_future());
    exporter->save("Decree " + std::to_string(i) + ".docx", word_document,
                   [answered](Result<SavedPdf> outcome) { answered->set_value(std::move(outcome)); });
    // The first one is taken up before the rest line up behind it.
    if (i == 0) {
      // Waits up to 30 seconds, 3000 times 10 milliseconds, for the pid to appear. Were the first
      // document still in line when the others arrive, it would take up a waiting place and an
      // earlier save would be refused.
      for (int tries = 0; tries < 3000 && !pid_in(pid_file); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const auto sleeper = pid_in(pid_file);
  ASSERT_TRUE(sleeper) << "the first conversion never started";
  // This answer has to come while the first conversion is still running: the refusal is immediate
  // and does not wait for a place.
  const Result<SavedPdf> refused = answers.back().get();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kTooManyWaiting);

  // Destroying the Exporter is what closing amounts to. The running conversion would otherwise
  // sleep for ten minutes, so a destructor that waited for it would be noticed here.
  exporter.reset();
  // Leaves out the last answer, which was already taken: get() works only once on a future.
  for (std::size_t i = 0; i + 1 < answers.size(); ++i) {
    const Result<SavedPdf> outcome = answers[i].get();
    ASSERT_FALSE(outcome.ok()) << i;
    EXPECT_EQ(outcome.error(), kClosingMessage) << i;
  }
  EXPECT_TRUE(has_ended(*sleeper));
  EXPECT_TRUE(names_in(private_parent).empty());
}

TEST_F(PdfExport, SavesBesideExistingFilesAndLinksWithoutTouchingThem) {
  fs::create_directories(downloads);
  const fs::path pdf = scratch / "made.pdf";
  write_text(pdf, "%PDF-1.7 new");
  write_text(downloads / "Decree.pdf", "first");
  write_text(downloads / "Decree (1).pdf", "second");
  write_text(scratch / "elsewhere", "not to be written through");
  // A link counts as a taken name, just like a file. Opening it for writing would overwrite its
  // target outside the download folder, so the search goes on to (3) and the target is compared
  // afterwards.
  fs::create_symlink(scratch / "elsewhere", downloads / "Decree (2).pdf");

  const auto saved = save_without_overwriting(pdf, downloads, "Decree.pdf");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), downloads / "Decree (3).pdf");
  EXPECT_EQ(read_text(downloads / "Decree (3).pdf"), "%PDF-1.7 new");
  EXPECT_EQ(read_text(downloads / "Decree.pdf"), "first");
  EXPECT_EQ(read_text(downloads / "Decree (1).pdf"), "second");
  EXPECT_EQ(read_text(scratch / "elsewhere"), "not to be written through");
  // Lists hidden names too, and the link is still among them.
  EXPECT_EQ(names_in(downloads),
            (std::set<std::string>{"Decree.pdf", "Decree (1).pdf", "Decree (2).pdf", "Decree (3).pdf"}))
      << "no hidden partial file is left behind";
}

TEST_F(PdfExport, ADownloadFolderIsMadeWhenMissingAndRefusedWhenSomethingElseIsThere) {
  // A plain file sits at the very path SCRIVANE_DOWNLOAD_DIR names. It must lead to an error and
  // not be replaced; once the test removes it, the same call creates the folder.
  write_text(downloads, "a file where the folder should be");
  const auto folder = download_folder();
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "The download folder could not be created: something else has that name.");
  fs::remove(downloads);
  const auto made = download_folder();
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(fs::is_directory(downloads));
}

// Whatever the page sends, the core answers once with a sentence and starts
// nothing for a request it refuses.
TEST_F(PdfExport, TheOpsRefuseMalformedRequestsWithoutStartingLibreOffice) {
  const fs::path ran = scratch / "ran";
  ipc::Dispatcher dispatcher;
  // The script would leave its marker if it ran at all, so a missing marker at the end covers all
  // the requests of the table together.
  register_pdf_export_ops(dispatcher, with_program_in(fake_program("touch '" + ran.string() + "'\nexit 1\n")));
  const std::string valid_data = word_document;
  struct Case {
    Json args;
    std::string error;  // part of the reply's error
  };
  // Null counts as a missing argument, while any other type that is not a string is a wrong one;
  // this includes a list of bytes and an object with numbered keys, two shapes binary data can
  // take in JSON. The last row's 14,500,000 characters stand for 10,875,000 bytes, just above the
  // 10 MiB limit of 10,485,760.
  const std::vector<Case> cases = {
      {Json::object(), ipc::missing_argument_message(kSaveOp, "fileName")},
      {{{"fileName", "a.docx"}}, ipc::missing_argument_message(kSaveOp, "data")},
      {{{"fileName", nullptr}, {"data", valid_data}}, ipc::missing_argument_message(kSaveOp, "fileName")},
      {{{"fileName", 7}, {"data", valid_data}}, ipc::wrong_type_message(kSaveOp, "fileName", ipc::ArgType::String)},
      {{{"fileName", Json::array({"a.docx"})}, {"data", valid_data}},
       ipc::wrong_type_message(kSaveOp, "fileName", ipc::ArgType::String)},
      {{{"fileName", "a.docx"}, {"data", Json::array({80, 75})}},
       ipc::wrong_type_message(kSaveOp, "data", ipc::ArgType::String)},
      {{{"fileName", "a.docx"}, {"data", {{"0", 80}}}}, ipc::wrong_type_message(kSaveOp, "data", ipc::ArgType::String)},
      {{{"fileName", "a.docx"}, {"data", true}}, ipc::wrong_type_message(kSaveOp, "data", ipc::ArgType::String)},
      {{{"fileName", std::string(1'000'000, 'n') + ".docx"}, {"data", valid_data}}, "too long"},
      {{{"fileName", std::string("a\0.docx", 7)}, {"data", valid_data}}, "control character"},
      {{{"fileName", "../../.bashrc.docx"}, {"data", valid_data}}, "slash"},
      {{{"fileName", "a.docx"}, {"data", "%%%"}}, "not valid base64"},
      {{{"fileName", "a.docx"}, {"data", ""}}, "empty"},
      {{{"fileName", "a.docx"}, {"data", std::string(14'500'000, 'A')}}, "larger than 10 MiB"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Json reply = call(dispatcher, kSaveOp, c.args);
    const std::string label = "case " + std::to_string(i) + " (" + c.error + ")";
    // The id comes back with refusals too, which is how the page matches a reply to its request.
    EXPECT_EQ(reply["id"], 9) << label;
    ASSERT_EQ(reply["ok"], false) << label;
    EXPECT_NE(reply["error"].get<std::string>().find(c.error), std::string::npos) << label << ": " << reply;
  }
  EXPECT_FALSE(fs::exists(ran)) << "a refused request started LibreOffice";
  EXPECT_EQ(call(dispatcher, kAvailabilityOp, {{"unexpected", Json::array()}})["value"]["available"], true);
  EXPECT_TRUE(names_in(private_parent).empty());
}

TEST_F(PdfExport, TheAppsCommandRegistryOffersTheOps) {
  // Declared before the dispatcher, like the grants, so that both are still alive when the
  // dispatcher and the handlers registered with it are destroyed.
  sql::Bridge bridge(scratch / "config", {});
  const SaveGrants grants;
  ipc::Dispatcher dispatcher;
  register_commands(dispatcher, grants, bridge, scratch / "config");
  EXPECT_EQ(dispatcher.arguments(kSaveOp)->size(), 2u);
  const Json availability = call(dispatcher, kAvailabilityOp, Json::object());
  EXPECT_EQ(availability["ok"], true) << availability;
  // The application's registry searches the real system, so either answer is right depending on
  // the machine. Only the type is checked.
  EXPECT_TRUE(availability["value"]["available"].is_boolean()) << availability;
}

}  // namespace
}  // namespace scrivane::pdf_export
