// The window a start that failed shows instead of the application: the page
// never loaded, so the core draws it with the toolkit alone, in the plain
// style of a start-up message.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "shell/gtk/gtk_shell.h"

namespace scrivane::shell {
namespace {

constexpr const char* kStartFailureTitle = "Scrivane could not start";

struct StartWindow {
  GtkWidget* window = nullptr;
  GMainLoop* loop = nullptr;
  StartChoice choice = StartChoice::Quit;
  std::filesystem::path copies_folder;
};

GtkWidget* text_label(const std::string& text, bool selectable) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 64);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_selectable(GTK_LABEL(label), selectable ? TRUE : FALSE);
  return label;
}

GtkWidget* heading_label() {
  GtkWidget* label = gtk_label_new(nullptr);
  GCharPtr markup(g_markup_printf_escaped("<span size=\"large\" weight=\"bold\">%s</span>", kStartFailureTitle));
  gtk_label_set_markup(GTK_LABEL(label), markup.get());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

void finish(StartWindow& start, StartChoice choice) {
  start.choice = choice;
  g_main_loop_quit(start.loop);
}

void on_try_again(GtkButton*, gpointer data) {
  finish(*static_cast<StartWindow*>(data), StartChoice::TryAgain);
}

void on_quit(GtkButton*, gpointer data) {
  finish(*static_cast<StartWindow*>(data), StartChoice::Quit);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  finish(*static_cast<StartWindow*>(data), StartChoice::Quit);
  return TRUE;  // the window goes with the loop, not before
}

void on_show_copies(GtkButton*, gpointer data) {
  auto& start = *static_cast<StartWindow*>(data);
  GCharPtr uri(g_filename_to_uri(start.copies_folder.c_str(), nullptr, nullptr));
  GError* error = nullptr;
  if (!uri || !gtk_show_uri_on_window(GTK_WINDOW(start.window), uri.get(), GDK_CURRENT_TIME, &error)) {
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(start.window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_CLOSE, "The copies folder could not be shown.");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             error ? error->message : start.copies_folder.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }
  g_clear_error(&error);
}

GtkWidget* button(const char* label, GCallback clicked, StartWindow& start) {
  GtkWidget* widget = gtk_button_new_with_mnemonic(label);
  g_signal_connect(widget, "clicked", clicked, &start);
  return widget;
}

GtkWidget* buttons_row(StartWindow& start, GtkWidget** try_again) {
  GtkWidget* row = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(row), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(row), 8);
  std::error_code error;
  if (!start.copies_folder.empty() && std::filesystem::is_directory(start.copies_folder, error)) {
    GtkWidget* copies = button("_Show the copies folder", G_CALLBACK(on_show_copies), start);
    gtk_container_add(GTK_CONTAINER(row), copies);
    gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(row), copies, TRUE);
  }
  gtk_container_add(GTK_CONTAINER(row), button("_Quit", G_CALLBACK(on_quit), start));
  *try_again = button("_Try again", G_CALLBACK(on_try_again), start);
  gtk_widget_set_can_default(*try_again, TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(*try_again), GTK_STYLE_CLASS_SUGGESTED_ACTION);
  gtk_container_add(GTK_CONTAINER(row), *try_again);
  return row;
}

GtkWidget* build_window(const StartFailure& failure, StartWindow& start) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kStartFailureTitle);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);  // as tall as its text
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (GList* icons = load_window_icons()) {
    gtk_window_set_icon_list(GTK_WINDOW(window), icons);
    g_list_free_full(icons, g_object_unref);
  }
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(column), 24);
  gtk_box_pack_start(GTK_BOX(column), heading_label(), FALSE, FALSE, 0);
  if (!failure.server.empty()) {
    GCharPtr markup(g_markup_printf_escaped("<b>The firm's database server:</b> %s", failure.server.c_str()));
    GtkWidget* server = text_label("", false);
    gtk_label_set_markup(GTK_LABEL(server), markup.get());
    gtk_box_pack_start(GTK_BOX(column), server, FALSE, FALSE, 0);
  }
  GtkWidget* message = text_label(failure.message, true);
  gtk_box_pack_start(GTK_BOX(column), message, FALSE, FALSE, 0);
  GtkWidget* try_again = nullptr;
  gtk_box_pack_end(GTK_BOX(column), buttons_row(start, &try_again), FALSE, FALSE, 8);
  gtk_container_add(GTK_CONTAINER(window), column);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &start);
  gtk_widget_show_all(window);
  // Return means try again; focus on the button, and no text selected (GTK
  // selects a selectable label's text when it could take the focus).
  gtk_window_set_default(GTK_WINDOW(window), try_again);
  gtk_widget_grab_focus(try_again);
  gtk_label_select_region(GTK_LABEL(message), 0, 0);
  return window;
}

}  // namespace

StartChoice ask_after_failed_start(const StartFailure& failure, int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) return StartChoice::Quit;
  StartWindow start;
  start.copies_folder = failure.copies_folder;
  start.loop = g_main_loop_new(nullptr, FALSE);
  start.window = build_window(failure, start);
  g_main_loop_run(start.loop);
  gtk_widget_destroy(start.window);
  g_main_loop_unref(start.loop);
  // Let the window manager see it go before anything else opens.
  while (gtk_events_pending()) gtk_main_iteration();
  return start.choice;
}

void present_windows() {
  struct Presented {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
  };
  auto presented = std::make_shared<Presented>();
  g_idle_add(
      +[](gpointer data) -> gboolean {
        std::unique_ptr<std::shared_ptr<Presented>> held(static_cast<std::shared_ptr<Presented>*>(data));
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) {
          GtkWindow* window = GTK_WINDOW(item->data);
          if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL)
            gtk_window_present(window);
        }
        g_list_free(windows);
        std::fprintf(stderr, "scrivane: another start on this configuration folder handed over to this window\n");
        const std::lock_guard lock((*held)->mutex);
        (*held)->done = true;
        (*held)->done_changed.notify_all();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Presented>(presented));
  // The other start is told once the window has come forward, unless the
  // loop is too busy to say so soon.
  std::unique_lock lock(presented->mutex);
  presented->done_changed.wait_for(lock, std::chrono::seconds(2), [&] { return presented->done; });
}

}  // namespace scrivane::shell
