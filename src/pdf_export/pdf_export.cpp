#include "pdf_export/pdf_export.h"

#include <exception>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

#include "crash_reporter/crash_hook.h"
#include "crash_reporter/crash_record.h"
#include "pdf_export/document_data.h"
#include "pdf_export/document_name.h"
#include "pdf_export/download_placement.h"
#include "pdf_export/private_folder.h"

namespace scrivane::pdf_export {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;
using ipc::ArgType;
using ipc::Json;

constexpr const char* kWorkerBoundary = "scrivane::pdf_export::Exporter worker";
// The name inside the private folder is fixed so that nothing the page sends
// ever becomes an argument.
constexpr const char* kDocumentFile = "document.docx";
constexpr const char* kPdfFile = "document.pdf";

std::string duration_text(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  if (count % 1000 != 0) return std::to_string(count) + " milliseconds";
  return std::to_string(count / 1000) + (count == 1000 ? " second" : " seconds");
}

// The private folder's layout, made and filled before LibreOffice starts.
Result<ConversionFolders> prepare(const PrivateFolder& folder, std::string_view document) {
  const fs::path root = folder.path();
  ConversionFolders folders{root / kDocumentFile, root / "out", root / "profile", root / "home", root / "tmp"};
  for (const fs::path& made : {folders.out, folders.profile, folders.profile / "user", folders.home, folders.scratch})
    SCRIVANE_TRY(make_private_folder(made));
  SCRIVANE_TRY(write_new_file(folders.document, document));
  SCRIVANE_TRY(write_new_file(folders.profile / "user" / "registrymodifications.xcu", profile_settings()));
  return folders;
}

// LibreOffice reports a document it cannot read or a PDF it cannot write as
// "Error: …" on its output; other lines (a missing Java, say) are noise.
bool reported_an_error(const std::string& output) {
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (std::string_view(output.data() + start, end - start).starts_with("Error")) return true;
    start = end + 1;
  }
  return false;
}

bool looks_like_pdf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  char head[5] = {};
  return file.read(head, sizeof head) && std::string_view(head, sizeof head) == "%PDF-";
}

// What is known of why a run that ended by itself left no PDF. LibreOffice's
// own words are never passed on: they name the files it worked on, and echo
// whatever a document made it look for.
std::string failure_detail(const RunOutcome& outcome) {
  if (reported_an_error(outcome.output)) return " (it reported an error)";
  if (outcome.exit_code > 0) return " (it ended with status " + std::to_string(outcome.exit_code) + ")";
  if (outcome.exit_code < 0) return " (it ended abruptly)";
  return " (it wrote no PDF)";
}

// The outcome of LibreOffice's run as a failure sentence, or nothing when it
// left a PDF behind.
Result<void> check_conversion(const RunOutcome& outcome, const fs::path& pdf, std::string_view file_name,
                              std::chrono::milliseconds limit) {
  switch (outcome.end) {
    case RunEnd::Stopped: return fail(kClosingMessage);
    case RunEnd::TimedOut:
      return fail("LibreOffice did not finish converting " + quoted(file_name) + " within " + duration_text(limit) +
                  ", so it was stopped and no PDF was saved.");
    case RunEnd::Exited: break;
  }
  std::error_code error;
  if (outcome.exit_code == 0 && fs::is_regular_file(fs::symlink_status(pdf, error)) && looks_like_pdf(pdf)) return {};
  const std::string detail = failure_detail(outcome);
  return fail("LibreOffice could not convert " + quoted(file_name) + " to PDF" + detail + ".");
}

Result<fs::path> convert_and_save(const ExportSettings& settings, std::string_view file_name, std::string_view document,
                                  const StopSignal& stop) {
  auto program = find_libreoffice(settings.search);
  if (!program) return fail(program.error());
  auto downloads = download_folder();
  if (!downloads) return fail(downloads.error());

  auto folder = PrivateFolder::create(settings.private_parent);
  if (!folder) return fail(folder.error());
  auto folders = prepare(folder.value(), document);
  if (!folders) return fail("The conversion could not be prepared: " + folders.error() + ".");

  if (stop.raised()) return fail(kClosingMessage);
  const Command command = conversion_command(program.value(), folders.value(), settings.search.path_variable);
  auto outcome = run_command(command, RunLimits{settings.time_limit}, stop);
  if (!outcome) return fail("LibreOffice could not be started: " + outcome.error() + ".");
  const fs::path pdf = folders.value().out / kPdfFile;
  SCRIVANE_TRY(check_conversion(outcome.value(), pdf, file_name, settings.time_limit));
  return save_without_overwriting(pdf, downloads.value(), pdf_name_for(file_name));
}  // the private folder goes here, whatever happened

}  // namespace

std::vector<ipc::ArgSpec> save_arguments() {
  return {{"fileName", ArgType::String}, {"data", ArgType::String}};
}

std::vector<ipc::ArgSpec> availability_arguments() {
  return {};
}

ExportSettings ExportSettings::from_environment() {
  std::error_code error;
  fs::path temporary = fs::temp_directory_path(error);
  if (error) temporary = "/tmp";
  return {ProgramSearch::from_environment(), std::chrono::milliseconds(60'000), temporary};
}

Result<SavedPdf> save_as_pdf(const ExportSettings& settings, std::string_view file_name, std::string_view data,
                             const StopSignal& stop) {
  const auto started = Clock::now();
  SCRIVANE_TRY(check_document_name(file_name));
  auto document = decode_document(data);
  if (!document) return fail(document.error());
  // LibreOffice takes in whatever it recognises, and some formats fetch local
  // files into what they show; only a Word package reaches it at all.
  SCRIVANE_TRY(check_word_document(document.value()));
  auto saved = convert_and_save(settings, file_name, document.value(), stop);
  if (!saved) return fail(saved.error());
  return SavedPdf{saved.value(), std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)};
}

Exporter::Exporter(ExportSettings settings) : settings_(std::move(settings)) {}

Exporter::~Exporter() {
  {
    std::lock_guard guard(lock_);
    closing_ = true;
  }
  stop_.raise();
  ready_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void Exporter::save(std::string file_name, std::string data, Done done) {
  // A name that can never be saved is refused before its data waits in line.
  if (auto name = check_document_name(file_name); !name) return done(fail(name.error()));
  std::unique_lock guard(lock_);
  if (closing_) {
    guard.unlock();
    return done(fail(kClosingMessage));
  }
  if (waiting_.size() >= kMaxWaitingDocuments) {
    guard.unlock();
    return done(fail(kTooManyWaiting));
  }
  waiting_.push_back(Request{std::move(file_name), std::move(data), std::move(done)});
  if (!worker_.joinable()) worker_ = std::thread([this] { work_loop(); });
  ready_.notify_one();
}

void Exporter::work_loop() {
  const crash::ThreadSignalStack signal_stack;
  std::unique_lock guard(lock_);
  for (;;) {
    ready_.wait(guard, [this] { return !waiting_.empty() || closing_; });
    if (closing_) {
      std::deque<Request> unstarted = std::exchange(waiting_, {});
      guard.unlock();
      for (Request& request : unstarted) answer(request, fail(kClosingMessage));
      return;
    }
    Request request = std::move(waiting_.front());
    waiting_.pop_front();
    guard.unlock();
    run(request);
    guard.lock();
  }
}

// An exception from a save must not end the worker, which serves every later
// save: it is recorded and answered as an error.
void Exporter::run(Request& request) {
  Result<SavedPdf> outcome = fail("Saving as PDF failed.");
  try {
    outcome = save_as_pdf(settings_, request.file_name, request.data, stop_);
  } catch (const std::exception& error) {
    // An exception's text may name files (std::filesystem's do): it goes to
    // the crash record, not to the page.
    crash::record_escaped_exception(kWorkerBoundary, error.what());
  } catch (...) {
    crash::record_escaped_exception(kWorkerBoundary, crash::kNonTextPayload);
  }
  answer(request, std::move(outcome));
}

void Exporter::answer(Request& request, Result<SavedPdf> outcome) {
  request.data = std::string();  // the document's copy goes before the answer does
  try {
    request.done(std::move(outcome));
  } catch (const std::exception& error) {
    crash::record_escaped_exception(kWorkerBoundary, error.what());
  } catch (...) {
    crash::record_escaped_exception(kWorkerBoundary, crash::kNonTextPayload);
  }
}

void register_pdf_export_ops(ipc::Dispatcher& dispatcher, ExportSettings settings) {
  auto exporter = std::make_shared<Exporter>(std::move(settings));
  dispatcher.add(kSaveOp, save_arguments(), [exporter](const Json& args, ipc::Reply reply) {
    exporter->save(args["fileName"].get<std::string>(), args["data"].get<std::string>(),
                   [reply = std::move(reply)](Result<SavedPdf> saved) {
                     if (!saved) return reply(fail(saved.error()));
                     const fs::path& path = saved.value().path;
                     reply(Json{{"saved", true},
                                {"fileName", path.filename().string()},
                                {"folder", path.parent_path().string()},
                                {"elapsedMs", saved.value().elapsed.count()}});
                   });
  });
  dispatcher.add_sync(kAvailabilityOp, availability_arguments(), [exporter](const Json&) -> Result<Json> {
    auto program = exporter->program();
    if (!program) return Json{{"available", false}, {"reason", program.error()}};
    return Json{{"available", true}};
  });
}

}  // namespace scrivane::pdf_export
