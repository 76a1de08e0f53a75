// The native confirmation: a dialog of the toolkit over the window, which the
// page can neither draw, see nor answer. Declining is the default button, so
// an Enter pressed by habit changes nothing.
#include <memory>
#include <utility>

#include "shell/gtk/gtk_shell.h"

namespace scrivane::shell {
namespace {

// Its own title, apart from the window's "Scrivane", so that a person (and a
// test driving the desktop) can tell which window asks.
constexpr const char* kConfirmationTitle = "Confirm — Scrivane";

struct ConfirmCall {
  std::function<void(bool)> answered;
  bool done = false;

  void answer(bool yes) {
    if (std::exchange(done, true)) return;
    answered(yes);
  }
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  static_cast<ConfirmCall*>(data)->answer(response == GTK_RESPONSE_ACCEPT);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

GtkWidget* confirmation_dialog(GtkWindow* parent, const Confirmation& confirmation) {
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", confirmation.question.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", confirmation.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), kConfirmationTitle);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), confirmation.accept.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  return dialog;
}

}  // namespace

void GtkShell::confirm(const Confirmation& confirmation, std::function<void(bool)> answered) {
  auto call = std::make_shared<ConfirmCall>(ConfirmCall{std::move(answered)});
  const bool posted = main_thread_->post([this, confirmation, call] {
    if (!window_) return call->answer(false);
    GtkWidget* dialog = confirmation_dialog(window_, confirmation);
    auto* held = new std::shared_ptr<ConfirmCall>(call);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                       on_response(d, response, static_cast<std::shared_ptr<ConfirmCall>*>(data)->get());
                     }),
                     held);
    // The window closing under the dialog is a no, answered once.
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* owned = static_cast<std::shared_ptr<ConfirmCall>*>(data);
                       (*owned)->answer(false);
                       delete owned;
                     }),
                     held);
    gtk_widget_show_all(dialog);
  });
  if (!posted) call->answer(false);
}

}  // namespace scrivane::shell
