// Saving a generated document as PDF, for courts that prefer a text-searchable
// PDF. The page hands over the .docx it built and the file name it generated;
// LibreOffice converts it headless in a private folder, and the PDF lands in
// the user's download folder beside the .docx, under the same name with
// ".pdf" (never replacing a file: "Petition (1).pdf").
//
// Ops (registered by register_pdf_export_ops):
//   pdf_export:save {fileName, data}   → {saved: true, fileName, folder, elapsedMs};
//                                        data is the .docx as standard base64
//   pdf_export:availability {}         → {available: true} or {available: false, reason},
//                                        so the page can say what to install before a click
// Failures answer with a sentence for the page to show, which names no file
// or folder on this machine: a page must not learn from them what the disk
// holds. Conversions run one at a time on a worker thread of their own,
// never on the thread that delivered the request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/result.h"
#include "pdf_export/child_process.h"
#include "pdf_export/libreoffice.h"
#include "shell/ipc/dispatcher.h"

namespace scrivane::pdf_export {

inline constexpr const char* kSaveOp = "pdf_export:save";
inline constexpr const char* kAvailabilityOp = "pdf_export:availability";

inline constexpr const char* kClosingMessage = "Scrivane is closing, so the PDF was not saved.";
inline constexpr const char* kTooManyWaiting =
    "Too many documents are waiting to be saved as PDF. Try again once they are done.";
// Documents that may wait while one converts: a person saving a few in a
// row, not a page filling memory with copies.
inline constexpr std::size_t kMaxWaitingDocuments = 8;

std::vector<ipc::ArgSpec> save_arguments();
std::vector<ipc::ArgSpec> availability_arguments();

struct ExportSettings {
  ProgramSearch search;
  std::chrono::milliseconds time_limit{60'000};
  std::filesystem::path private_parent;  // where each conversion's private folder is made

  // The program search of this process's PATH, the one-minute limit and the
  // system's temporary folder.
  static ExportSettings from_environment();
};

struct SavedPdf {
  std::filesystem::path path;  // in the download folder
  std::chrono::milliseconds elapsed{0};
};

// The whole of one save, on the calling thread: checks the name, decodes
// `data` (base64), refuses bytes that are not a Word package with
// kNotWordDocument before anything is written or started, converts in a
// private folder that is removed afterwards whatever happens, and saves the
// PDF into the download folder. Blocks for up to the time limit; raising
// `stop` ends the conversion early.
Result<SavedPdf> save_as_pdf(const ExportSettings& settings, std::string_view file_name, std::string_view data,
                             const StopSignal& stop);

// Runs saves one at a time, in the order asked, on a worker thread started
// with the first one.
class Exporter {
 public:
  using Done = std::function<void(Result<SavedPdf>)>;

  explicit Exporter(ExportSettings settings);
  // Ends the conversion under way (LibreOffice is killed, its folder removed),
  // answers it and every waiting one with kClosingMessage, and waits for the
  // worker.
  ~Exporter();
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // Queues a save; `done` runs once, on the worker, or at once on the calling
  // thread for a name that is refused, a full queue or a closing exporter.
  void save(std::string file_name, std::string data, Done done);

  // Whether LibreOffice with Writer is there; any thread, does not block.
  Result<std::filesystem::path> program() const { return find_libreoffice(settings_.search); }

 private:
  struct Request {
    std::string file_name;
    std::string data;
    Done done;
  };

  void work_loop();
  void run(Request& request);
  static void answer(Request& request, Result<SavedPdf> outcome);

  const ExportSettings settings_;
  StopSignal stop_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Request> waiting_;
  bool closing_ = false;
  std::thread worker_;
};

// Registers both ops over one Exporter, which lives as long as the ops do:
// replacing or dropping them (the dispatcher going away) ends its worker.
void register_pdf_export_ops(ipc::Dispatcher& dispatcher, ExportSettings settings);

}  // namespace scrivane::pdf_export
