#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "build_settings.h"
#include "common/embedded_files.h"
#include "common/version.h"
#include "crash_reporter/crash_record.h"
#include "crash_reporter/pending_files.h"
#include "shell/assets.h"
#include "shell/gtk/compositing.h"
#include "shell/gtk/gl_renderer.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/page_origin.h"

namespace scrivane::shell {
namespace {

bool starts_with(const char* text, const std::string& prefix) {
  return text && !prefix.empty() && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// Keeps the one window on our own pages: links elsewhere never load inside it.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // never a second window
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (shell->is_trusted_page(uri) || starts_with(uri, "about:blank") || starts_with(uri, "blob:")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Benchmark probe: once the sign-in screen shows its roster (the page has
// reached the database) and a frame has been painted after it, print the
// monotonic time and close. The load finishing is not enough: the page is then
// still an empty shell waiting on its first query. Off unless
// SCRIVANE_BENCH_FIRST_PAINT is set.
constexpr const char* kSignInPaintedScript = R"(
  return await new Promise((resolve) => {
    const ready = () => document.querySelector("select#login-profile option") !== null;
    // The timer runs after the frame the animation callback went into.
    const painted = () => requestAnimationFrame(() => setTimeout(() => resolve(1), 0));
    if (ready()) return painted();
    const observer = new MutationObserver(() => {
      if (!ready()) return;
      observer.disconnect();
      painted();
    });
    observer.observe(document, { subtree: true, childList: true });
  });)";

void on_sign_in_painted(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  std::printf("first-paint-ns %lld\n", static_cast<long long>(g_get_monotonic_time()) * 1000);
  std::fflush(stdout);
  gtk_main_quit();
}

void on_load_changed_for_bench(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kSignInPaintedScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_sign_in_painted, nullptr);
}

GtkWidget* on_create_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkShell*>(data)->web_view();
}

// "1.2.3" as its three numbers; a part that is missing or not a number is 0.
void set_running_version(WebKitApplicationInfo* info) {
  std::string_view rest = running_version();
  guint64 parts[3] = {0, 0, 0};
  for (guint64& part : parts) {
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), part);
    if (error != std::errc()) break;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    if (rest.empty() || rest.front() != '.') break;
    rest.remove_prefix(1);
  }
  webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, build_settings::kProductName);
  set_running_version(info);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // we asked for it
  static_cast<GtkShell*>(data)->page_process_lost(
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageLoss::OutOfMemory : PageLoss::Crashed);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkShell*>(data)->page_loaded();
}

// The page cannot record its own end, so the core writes the crash record the
// page takes in on its next start, scrubbed like every native one.
void record_page_loss(PageLoss loss, const char* uri) {
  crash::FailureReport failure;
  failure.message = loss == PageLoss::OutOfMemory
                        ? "The page's web process ran out of memory and was ended; the window reloaded the page."
                        : "The page's web process crashed; the window reloaded the page.";
  const std::source_location here = std::source_location::current();
  failure.file = here.file_name();
  failure.line = here.line();
  failure.stack_trace = std::string("page ") + (uri ? uri : "(none)");
  const long pid = static_cast<long>(getpid());
  crash::write_pending_record(crash::make_pending_record(failure, crash::crash_time_now(), pid), pid);
}

// Compositing off where the OpenGL under it is the processor's own (or when
// the environment asks, to compare the two); otherwise WebKit's default.
// Without the compositor every frame of a screen's fade is painted on the
// page's own thread, so the page is told, at document start, to change
// screens at once instead.
void apply_compositing(WebKitSettings* settings, WebKitUserContentManager* content_manager) {
  const Compositing choice = compositing_choice(g_getenv("SCRIVANE_COMPOSITING"));
  const auto renderer = choice == Compositing::FollowRenderer ? gl_renderer_name() : std::nullopt;
  if (!compositing_off(choice, renderer)) return;
  if (renderer) std::fprintf(stderr, "scrivane: OpenGL here is software (%s); compositing off\n", renderer->c_str());
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitUserScript* script = webkit_user_script_new(
      "Object.defineProperty(window, '__SCRIVANE_PAINT__', { value: 'software' });",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

// The compiled-in icon set, every size, so the window manager picks the best.
GList* load_window_icons() {
  GList* icons = nullptr;
  for (const embedded::File& file : embedded::icon_files()) {
    auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader || !gdk_pixbuf_loader_write(loader.get(), file.data, file.size, nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr))
      continue;
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
      icons = g_list_append(icons, g_object_ref(pixbuf));
  }
  return icons;
}

Result<std::unique_ptr<Application>> Application::create(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) return fail("Could not open a display for the Scrivane window.");
  return std::unique_ptr<Application>(std::make_unique<GtkShell>());
}

GtkShell::GtkShell() : main_thread_(MainThreadQueue::create()) {}

// Whatever the loop left undone (replies of statements still draining, an
// event) is dropped before the window and its view go.
GtkShell::~GtkShell() {
  close_page_channel();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void GtkShell::close_page_channel() {
  main_thread_->close();
  if (web_bridge_) web_bridge_->close();
}

void GtkShell::window_destroying() {
  close_page_channel();
  window_ = nullptr;
  web_view_ = nullptr;
  if (gtk_main_level() > 0) gtk_main_quit();
}

// Exact origins: a page elsewhere whose address merely starts like ours
// ("http://localhost:1420.example/") must not reach the core.
bool GtkShell::is_trusted_page(const char* uri) const {
  return same_origin(uri, kEntryUrl) || (!dev_server_url_.empty() && same_origin(uri, dev_server_url_));
}

void GtkShell::page_process_lost(PageLoss loss) {
  if (!web_view_) return;
  std::fprintf(stderr, "scrivane: the page's web process %s; reloading the page\n",
               loss == PageLoss::OutOfMemory ? "ran out of memory" : "crashed");
  record_page_loss(loss, webkit_web_view_get_uri(web_view_));
  // Three reloads within a minute, each lost again: the page ends at every
  // load, and reloading would only write report after report.
  constexpr gint64 kQuickSuccessionUs = 60 * G_USEC_PER_SEC;
  constexpr int kMostQuickReloads = 3;
  const gint64 now = g_get_monotonic_time();
  quick_page_reloads_ = now - last_page_reload_us_ < kQuickSuccessionUs ? quick_page_reloads_ + 1 : 1;
  if (quick_page_reloads_ > kMostQuickReloads) {
    std::fprintf(stderr, "scrivane: the page ended again right after %d reloads; not reloading it\n",
                 kMostQuickReloads);
    return;
  }
  last_page_reload_us_ = now;
  page_loss_to_announce_ = loss;
  // Out of the signal: WebKit is still tidying up the process that ended.
  main_thread_->post([this] {
    if (web_view_) webkit_web_view_reload(web_view_);
  });
}

void GtkShell::page_loaded() {
  if (!page_loss_to_announce_) return;
  const PageLoss loss = *std::exchange(page_loss_to_announce_, std::nullopt);
  push(kPageReloadedChannel, {{"reason", loss == PageLoss::OutOfMemory ? "out-of-memory" : "crashed"}}, Unheard::Keep);
}

void GtkShell::request_restart() {
  restart_requested_ = true;
  gtk_main_quit();
}

Result<void> GtkShell::build_context(const ContextSettings& settings) {
  if (setup_step_) setup_step_(*this);
  dev_server_url_ = settings.dev_server_url;

  const std::string data_dir = (settings.data_dir / "webview").string();
  const std::string cache_dir = (settings.data_dir / "webview-cache").string();
  auto data_manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                            "base-cache-directory", cache_dir.c_str(), nullptr));
  context_ = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  if (!context_) return fail("Could not create the web view context.");
  install_asset_scheme(context_.get());
  install_download_handler(context_.get(), *this);
  if (settings.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_manager_ = adopt(webkit_user_content_manager_new());
  web_bridge_ = std::make_unique<WebBridge>(*this, content_manager_.get(), main_thread_);

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                           content_manager_.get(), "is-controlled-by-automation",
                                           settings.automation ? TRUE : FALSE, nullptr));
  WebKitSettings* web_settings = webkit_web_view_get_settings(web_view_);
  apply_compositing(web_settings, content_manager_.get());
  webkit_settings_set_javascript_can_access_clipboard(web_settings, TRUE);
  webkit_settings_set_enable_developer_extras(web_settings, settings.automation ? TRUE : FALSE);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "create", G_CALLBACK(on_create_web_view), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_name(GTK_WIDGET(window_), settings.window.label.c_str());
  gtk_window_set_title(window_, settings.window.title.c_str());
  gtk_window_set_default_size(window_, settings.window.width, settings.window.height);
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_decorated(window_, TRUE);
  if (GList* icons = load_window_icons()) {
    gtk_window_set_icon_list(window_, icons);
    g_list_free_full(icons, g_object_unref);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  // window.close() from the page or an automation session ending closes the app.
  g_signal_connect_swapped(web_view_, "close", G_CALLBACK(gtk_widget_destroy), window_);

  // Connected before GTK's own handler, which destroys the children: the view
  // still exists when the page channel closes.
  g_signal_connect(window_, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<GtkShell*>(data)->window_destroying(); }),
                   this);

  if (g_getenv("SCRIVANE_BENCH_FIRST_PAINT"))
    g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed_for_bench), nullptr);
  webkit_web_view_load_uri(web_view_, dev_server_url_.empty() ? kEntryUrl : dev_server_url_.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  return {};
}

Ending GtkShell::run() {
  gtk_main();
  return restart_requested_ ? Ending::RestartRequested : Ending::Closed;
}

void GtkShell::emit(const std::string& channel, const ipc::Json& payload) {
  push(channel, payload, Unheard::Drop);
}

void GtkShell::push(const std::string& channel, const ipc::Json& payload, Unheard unheard) {
  std::string script = "window.__SCRIVANE__ && window.__SCRIVANE__.emit(" + ipc::Json(channel).dump() + ", " +
                       payload.dump(-1, ' ', false, ipc::Json::error_handler_t::replace) + ", " +
                       (unheard == Unheard::Keep ? "true" : "false") + ");";
  // Runs only while the page channel is open, so the view is still there.
  main_thread_->post([this, script = std::move(script)] {
    if (web_view_)
      webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace scrivane::shell
