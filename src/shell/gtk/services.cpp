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

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
  auto dir = paths::download_dir();
  if (!dir || !paths::ensure_directory(dir.value())) {
    webkit_download_cancel(download);
    return TRUE;
  }
  const auto target = paths::unique_download_path(dir.value(), suggested_name ? suggested_name : "download");
  GCharPtr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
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

void install_download_handler(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace scrivane::shell
