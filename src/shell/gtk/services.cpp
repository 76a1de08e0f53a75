#include <filesystem>
#include <string>

#include "lib/save_grants.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/paths.h"
#include "shell/service_ops.h"

namespace scrivane::shell {
namespace {

using ipc::Json;

bool is_openable_address(const std::string& url) {
  for (const char* scheme : {"https://", "http://", "mailto:"})
    if (url.rfind(scheme, 0) == 0) return true;
  return false;
}

Result<Json> show_uri(GtkWindow* window, const std::string& uri) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
    std::string message = error ? error->message : "Could not open " + uri;
    g_clear_error(&error);
    return fail(message);
  }
  return Json(nullptr);
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions)
      gtk_file_filter_add_pattern(file_filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
  }
}

struct SaveDialogCall {
  GtkFileChooserNative* dialog;
  SaveGrants& grants;
  ipc::Reply reply;
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SaveDialogCall> call(static_cast<SaveDialogCall*>(data));
  GCharPtr path(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr);
  Result<Json> answer = save_dialog_answer(path.get());
  // What the user picked here is where a native command may then write.
  if (answer && answer.value().is_string()) call->grants.grant(path.get());
  g_object_unref(call->dialog);
  call->reply(std::move(answer));
}

// The arguments are read in full first: a request that cannot be read leaves
// no dialog behind.
void open_save_dialog(GtkWindow* window, SaveGrants& grants, const Json& args, ipc::Reply reply) {
  auto options = read_save_dialog_options(args);
  if (!options) return reply(fail(options.error()));
  const std::filesystem::path& suggested = options.value().suggested;

  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Save", window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (suggested.has_parent_path() && suggested.is_absolute())
    gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
  else if (auto downloads = paths::download_dir())
    gtk_file_chooser_set_current_folder(chooser, downloads.value().c_str());
  if (!suggested.filename().empty()) gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
  add_filters(chooser, options.value().filters);
  auto* call = new SaveDialogCall{dialog, grants, std::move(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), call);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// What the page hears about one download: the file it was saved as, or why it
// was not saved. Lives as long as the download object it is attached to.
struct DownloadWatch {
  GtkShell& shell;
  std::string requested_name;  // the name the page offered the file under
  std::string reason;          // why it was not saved; empty while all is well
};

// The user's download folder, made when missing; or a sentence saying why
// there is none to save into.
Result<std::filesystem::path> download_folder() {
  auto dir = paths::download_dir();
  if (!dir) return fail("There is no download folder: " + dir.error());
  std::error_code error;
  std::filesystem::create_directories(dir.value(), error);
  if (error || !std::filesystem::is_directory(dir.value()))
    return fail("The download folder " + dir.value().string() + " could not be created" +
                (error ? ": " + error.message() : std::string(": something else has that name")) + ".");
  return dir;
}

std::string suggested_name_of(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const char* name = response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
  return name ? name : "";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  watch->requested_name = suggested_name ? suggested_name : "";
  auto dir = download_folder();
  if (!dir) {
    watch->reason = dir.error();
    webkit_download_cancel(download);
    return TRUE;
  }
  const auto target = paths::unique_download_path(dir.value(), suggested_name ? suggested_name : "download");
  GCharPtr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

// Runs before "finished". A download we cancelled ourselves keeps our reason,
// not WebKit's "cancelled by the user".
void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* watch = static_cast<DownloadWatch*>(data);
  if (watch->requested_name.empty()) watch->requested_name = suggested_name_of(download);
  if (watch->reason.empty()) watch->reason = error && error->message ? error->message : "The download failed.";
}

Json download_outcome(WebKitDownload* download, const DownloadWatch& watch) {
  Json outcome = {{"requestedName", watch.requested_name}};
  const char* destination = webkit_download_get_destination(download);
  GCharPtr path(destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr);
  if (watch.reason.empty() && path) {
    const std::filesystem::path saved(path.get());
    outcome["saved"] = true;
    outcome["fileName"] = saved.filename().string();
    outcome["folder"] = saved.parent_path().string();
    return outcome;
  }
  outcome["saved"] = false;
  outcome["reason"] = watch.reason.empty() ? std::string("The download ended without a file.") : watch.reason;
  return outcome;
}

void on_download_finished(WebKitDownload* download, gpointer data) {
  const auto* watch = static_cast<DownloadWatch*>(data);
  watch->shell.emit(kDownloadOutcomeChannel, download_outcome(download, *watch));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* watch = new DownloadWatch{*static_cast<GtkShell*>(data), {}, {}};
  g_object_set_data_full(G_OBJECT(download), "scrivane-download-watch", watch,
                         [](gpointer watch) { delete static_cast<DownloadWatch*>(watch); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), watch);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), watch);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), watch);
}

}  // namespace

void GtkShell::register_url_opener() {
  dispatcher_.add_sync(kOpenUrlOp, open_url_arguments(), [this](const Json& args) -> Result<Json> {
    const std::string url = args["url"].get<std::string>();
    // Only web and mail addresses: a file: or custom-scheme address could
    // start an arbitrary handler on the user's machine.
    if (!is_openable_address(url)) return fail("Only web and mail addresses can be opened.");
    return show_uri(window_, url);
  });
  dispatcher_.add_sync(kRevealOp, reveal_arguments(), [this](const Json& args) -> Result<Json> {
    const std::filesystem::path path = args["path"].get<std::string>();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return fail("Not found: " + path.string());
    const auto folder = std::filesystem::is_directory(path) ? path : path.parent_path();
    GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
    return show_uri(window_, uri.get());
  });
}

void GtkShell::register_dialogs(SaveGrants& grants) {
  dispatcher_.add(kSaveDialogOp, save_dialog_arguments(), [this, &grants](const Json& args, ipc::Reply reply) {
    open_save_dialog(window_, grants, args, std::move(reply));
  });
}

void GtkShell::register_process_control() {
  dispatcher_.add_sync(kRestartOp, restart_arguments(), [this](const Json&) -> Result<Json> {
    request_restart();
    return Json(nullptr);
  });
}

void install_download_handler(WebKitWebContext* context, GtkShell& shell) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &shell);
}

}  // namespace scrivane::shell
