// The desktop services' ops as the page calls them: the arguments each
// declares (checked by the dispatcher before its body runs), and the reading
// of the nested ones a declaration cannot describe. No toolkit here, so the
// headless transport, the tests and the fuzz target share the same contract.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/ipc/dispatcher.h"

namespace scrivane::shell {

inline constexpr const char* kSaveDialogOp = "dialog:save";
inline constexpr const char* kOpenUrlOp = "opener:open_url";
inline constexpr const char* kRevealOp = "opener:reveal";
inline constexpr const char* kRestartOp = "process:restart";

std::vector<ipc::ArgSpec> save_dialog_arguments();
std::vector<ipc::ArgSpec> open_url_arguments();
std::vector<ipc::ArgSpec> reveal_arguments();
std::vector<ipc::ArgSpec> restart_arguments();

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "docx"
};

struct SaveDialogOptions {
  std::filesystem::path suggested;  // empty: no suggestion
  std::vector<FileFilter> filters;
};

// Reads dialog:save's arguments without throwing. A null or absent
// defaultPath means no suggestion; a filter must be an object whose name
// (default "Files") is a string and whose extensions are strings, else the
// bridge's argument error comes back.
Result<SaveDialogOptions> read_save_dialog_options(const ipc::Json& args);

inline constexpr const char* kChosenNameNotText =
    "The file name chosen in the save dialog is not valid text, so it cannot be used. Choose another name.";

// dialog:save's answer for the path the dialog returned: null when nothing
// was chosen, else the path. A path that is not UTF-8 cannot travel to the
// page as it is, and a path changed on the way would name another file, so it
// is refused with kChosenNameNotText.
Result<ipc::Json> save_dialog_answer(const char* chosen_path);

}  // namespace scrivane::shell
