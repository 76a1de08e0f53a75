// GTK 3 + WebKitGTK 4.1 implementation of the desktop shell. Only files in
// src/shell/gtk include toolkit headers.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_thread_queue.h"
#include "shell/shell.h"

namespace scrivane::shell {

class GtkShell;

// Why the page's web process went away without our asking.
enum class PageLoss { Crashed, OutOfMemory };

// Whether an event pushed while the page has no listener on its channel is
// kept for the first one to subscribe.
enum class Unheard { Drop, Keep };

// One request of the page still waiting for its reply. Owned on the main
// thread only; answered exactly once, with an error if it goes unanswered.
class OpenRequest {
 public:
  OpenRequest(WebKitScriptMessageReply* reply, JSCContext* context);
  ~OpenRequest();
  OpenRequest(const OpenRequest&) = delete;
  OpenRequest& operator=(const OpenRequest&) = delete;

  void answer(const std::string& text);
  void refuse(const char* message);

 private:
  WebKitScriptMessageReply* reply_;  // one reference, released once answered
  GObjectPtr<JSCContext> context_;
};

// The page's door to the core: the injected bridge script and the message
// handler. Requests go to the dispatcher; replies, from whatever thread
// answers, come back through the main-thread queue, and only while the queue
// is open does a reply reach the page.
class WebBridge {
 public:
  WebBridge(GtkShell& shell, WebKitUserContentManager* content_manager, std::shared_ptr<MainThreadQueue> replies);
  ~WebBridge();
  WebBridge(const WebBridge&) = delete;
  WebBridge& operator=(const WebBridge&) = delete;

  // Main thread, while the web view still exists: stops taking requests and
  // refuses the ones still open.
  void close();

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data);
  void receive(JSCValue* value, WebKitScriptMessageReply* reply);
  void deliver(std::uint64_t ticket, const std::string& text);

  GtkShell& shell_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  gulong message_handler_ = 0;
  std::shared_ptr<MainThreadQueue> replies_;
  std::map<std::uint64_t, std::unique_ptr<OpenRequest>> open_;  // main thread only
  std::uint64_t next_ticket_ = 1;
};

class GtkShell final : public Application {
 public:
  GtkShell();
  ~GtkShell() override;

  ipc::Dispatcher& dispatcher() override { return dispatcher_; }
  void register_url_opener() override;
  void register_dialogs(SaveGrants& grants) override;
  void register_process_control() override;
  void set_setup_step(std::function<void(Application&)> step) override { setup_step_ = std::move(step); }
  Result<void> build_context(const ContextSettings& settings) override;
  Ending run() override;
  void emit(const std::string& channel, const ipc::Json& payload) override;
  void confirm(const Confirmation& confirmation, std::function<void(bool)> answered) override;

  GtkWindow* window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  // Whether a page at `uri` may talk to the core and be navigated to.
  bool is_trusted_page(const char* uri) const;
  void request_restart();
  // Main thread. The page's web process ended: records a crash report,
  // reloads the page and, once it has loaded, tells it on kPageReloadedChannel.
  void page_process_lost(PageLoss loss);
  void page_loaded();
  // The window is being destroyed (closed by the user, or by us on the way
  // out); its web view still exists. Runs before any widget goes.
  void window_destroying();

 private:
  // Main thread. After this, nothing posted from another thread reaches the
  // page or touches this object; safe to call more than once.
  void close_page_channel();
  void push(const std::string& channel, const ipc::Json& payload, Unheard unheard);

  ipc::Dispatcher dispatcher_;
  std::function<void(Application&)> setup_step_;
  // Replies and events from other threads; closed before the view goes.
  std::shared_ptr<MainThreadQueue> main_thread_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  std::unique_ptr<WebBridge> web_bridge_;
  GtkWindow* window_ = nullptr;        // owned by GTK's toplevel list
  WebKitWebView* web_view_ = nullptr;  // owned by the window
  std::string dev_server_url_;
  std::atomic_bool restart_requested_{false};
  std::optional<PageLoss> page_loss_to_announce_;  // main thread only
  // When the page was last reloaded after a loss, and how many such reloads
  // came in quick succession: a page that ends at every load is not
  // reloaded for ever. Main thread only.
  gint64 last_page_reload_us_ = 0;
  int quick_page_reloads_ = 0;
};

// The compiled-in icon set, every size, for a window to take (a list of
// GdkPixbuf references the caller frees), or null when none could be read.
GList* load_window_icons();

// Serves the compiled application files on the scrivane:// scheme.
void install_asset_scheme(WebKitWebContext* context);

// Saves downloads into the user's download folder without overwriting, and
// tells the page each one's outcome on kDownloadOutcomeChannel.
void install_download_handler(WebKitWebContext* context, GtkShell& shell);

}  // namespace scrivane::shell
