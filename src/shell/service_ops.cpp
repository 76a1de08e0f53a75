/*
 * Declares the arguments of the desktop ops and converts the save dialog's input and answer. The
 * dispatcher uses the declarations to check presence and outer type; read_save_dialog_options then
 * checks the nested filters itself. JSON types are tested before each conversion, because at() and
 * get() throw on a mismatch, and problems are returned as a failed Result.
 */
#include "shell/service_ops.h"

#include "crash_reporter/scrub.h"

namespace scrivane::shell {
namespace {

using ipc::ArgType;
using ipc::Json;
using ipc::Presence;

constexpr const char* kDefaultFilterName = "Files";

// Treats null like a missing key, as the dispatcher does. A false result means the key exists, so
// the at() calls that follow it cannot throw.
bool is_absent(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null();
}

std::string filters_error() {
  return "invalid args `filters` for command `" + std::string(kSaveDialogOp) +
         "`: expected an array of objects with a string name and string extensions";
}

// {"extensions":["docx"]} reads as name "Files" with one extension, and {} as "Files" with none.
// Every defect gives the same message, which does not say which filter was wrong.
Result<FileFilter> read_filter(const Json& item) {
  if (!item.is_object()) return fail(filters_error());
  FileFilter filter{kDefaultFilterName, {}};
  if (!is_absent(item, "name")) {
    const Json& name = item.at("name");
    if (!name.is_string()) return fail(filters_error());
    filter.name = name.get<std::string>();
  }
  if (!is_absent(item, "extensions")) {
    const Json& extensions = item.at("extensions");
    if (!extensions.is_array()) return fail(filters_error());
    for (const Json& extension : extensions) {
      if (!extension.is_string()) return fail(filters_error());
      filter.extensions.push_back(extension.get<std::string>());
    }
  }
  return filter;
}

}  // namespace

std::vector<ipc::ArgSpec> save_dialog_arguments() {
  // Array is as far as a declaration reaches here; the shape of each filter is left to
  // read_filter.
  return {{"defaultPath", ArgType::String, Presence::Optional}, {"filters", ArgType::Array, Presence::Optional}};
}

std::vector<ipc::ArgSpec> open_url_arguments() {
  // Presence is left out, so it defaults to Required.
  return {{"url", ArgType::String}};
}

std::vector<ipc::ArgSpec> reveal_arguments() {
  return {{"path", ArgType::String}};
}

std::vector<ipc::ArgSpec> restart_arguments() {
  return {};
}

Result<Json> save_dialog_answer(const char* chosen_path) {
  // Choosing nothing is a successful answer with a null value, not an error.
  if (chosen_path == nullptr) return Json(nullptr);
  const std::string path(chosen_path);
  // Any difference between the checked text and the original bytes leads to refusal.
  if (crash::valid_utf8(path) != path) return fail(kChosenNameNotText);
  return Json(path);
}

Result<SaveDialogOptions> read_save_dialog_options(const Json& args) {
  SaveDialogOptions options;
  // Arguments that are not an object give the defaults: no suggestion and no filters.
  if (!args.is_object()) return options;
  if (!is_absent(args, "defaultPath")) {
    const Json& suggested = args.at("defaultPath");
    // Repeats the dispatcher's own check with the same wording, so a direct caller gets an error
    // instead of an exception.
    if (!suggested.is_string()) return fail(ipc::wrong_type_message(kSaveDialogOp, "defaultPath", ArgType::String));
    options.suggested = suggested.get<std::string>();
  }
  if (!is_absent(args, "filters")) {
    const Json& filters = args.at("filters");
    if (!filters.is_array()) return fail(ipc::wrong_type_message(kSaveDialogOp, "filters", ArgType::Array));
    for (const Json& item : filters) {
      auto filter = read_filter(item);
      // One bad filter fails the whole read; the filters gathered so far are dropped.
      if (!filter) return fail(filter.error());
      options.filters.push_back(std::move(filter).value());
    }
  }
  return options;
}

}  // namespace scrivane::shell
