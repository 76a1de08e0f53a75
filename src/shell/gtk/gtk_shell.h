// GTK 3 + WebKitGTK 4.1 implementation of the desktop shell. Only files in
// src/shell/gtk include toolkit headers.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <string>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace scrivane::shell {

class GtkShell final : public Application {
 public:
  GtkShell() = default;
  ~GtkShell() override;

  ipc::Dispatcher& dispatcher() override { return dispatcher_; }
  void register_url_opener() override;
  void register_dialogs() override;
  void register_process_control() override;
  void set_setup_step(std::function<void(Application&)> step) override { setup_step_ = std::move(step); }
  Result<void> build_context(const ContextSettings& settings) override;
  Ending run() override;
  void emit(const std::string& channel, const ipc::Json& payload) override;

  GtkWindow* window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  // Whether a page at `uri` may talk to the core and be navigated to.
  bool is_trusted_page(const char* uri) const;
  void request_restart();
  // The window is gone (closed by the user); its widgets are destroyed.
  void forget_window() {
    window_ = nullptr;
    web_view_ = nullptr;
  }

 private:
  ipc::Dispatcher dispatcher_;
  std::function<void(Application&)> setup_step_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GtkWindow* window_ = nullptr;        // owned by GTK's toplevel list
  WebKitWebView* web_view_ = nullptr;  // owned by the window
  std::string dev_server_url_;
  std::atomic_bool restart_requested_{false};
};

// Serves the compiled application files on the scrivane:// scheme.
void install_asset_scheme(WebKitWebContext* context);

// Injects the bridge script and routes its messages through the dispatcher.
void install_web_bridge(GtkShell& shell, WebKitUserContentManager* content_manager);

// Saves downloads into the user's download folder without overwriting.
void install_download_handler(WebKitWebContext* context);

}  // namespace scrivane::shell
