// The floor the real-window benchmarks are measured against: the smallest
// WebKitGTK window, timed and weighed at the same points as Scrivane.
//
//   bench_reference_window first-paint   prints first-paint-ns once an empty page
//                                        has loaded and a frame is painted after it
//   bench_reference_window idle          the same window, printing "ready" once
//                                        painted and staying open until killed
//   bench_reference_window round-trip BATCHES CALLS [REPLY_FILE]
//                                        a page posting script messages, each answered
//                                        from here, timed in the page per batch of CALLS;
//                                        prints round-trip-ms {"evaluate":[…],"reply":[…],
//                                        "replyFile":[…]}, the milliseconds per call of
//                                        each batch
//
// Round trips come in three kinds: a plain message answered by evaluating a
// call in the page (the simplest bridge a WebKitGTK app can have), a message
// with a reply, the transport Scrivane's bridge uses, and the same answered
// with the text of REPLY_FILE (a large reply Scrivane gave), which shows what
// WebKit itself spends carrying that much text.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace {

using scrivane::shell::adopt;
using scrivane::shell::GCharPtr;

// The envelope Scrivane's core answers a request that does nothing with.
constexpr const char* kAnswer = R"({"id":1,"ok":true,"value":null})";

// Resolves once a frame has been painted: the timer runs after the frame the
// animation callback went into.
constexpr const char* kAfterPaint =
    "return await new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(1), 0)));";

enum class Mode { FirstPaint, Idle, RoundTrip };

void print_time_and_quit(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  std::printf("first-paint-ns %lld\n", static_cast<long long>(g_get_monotonic_time()) * 1000);
  std::fflush(stdout);
  gtk_main_quit();
}

void announce_ready(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const auto mode = static_cast<Mode>(GPOINTER_TO_INT(data));
  webkit_web_view_call_async_javascript_function(view, kAfterPaint, -1, nullptr, nullptr, nullptr, nullptr,
                                                 mode == Mode::Idle ? announce_ready : print_time_and_quit, nullptr);
}

void on_ping(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
  const std::string script = std::string("window.__answer('") + kAnswer + "');";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// `data` is the reply's text: kAnswer, or what REPLY_FILE holds.
gboolean on_ping_with_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto answer = adopt(jsc_value_new_string(jsc_value_get_context(value), static_cast<const char*>(data)));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  std::printf("round-trip-ms %s\n", text.get());
  std::fflush(stdout);
  gtk_main_quit();
}

// Batches, not single calls: WebKit coarsens performance.now below a
// millisecond. One warming batch first is not kept.
std::string round_trip_page(int batches, int calls_per_batch, bool with_file) {
  return R"(<!doctype html><html><body><script>
const batches = )" +
         std::to_string(batches) + ";\nconst callsPerBatch = " + std::to_string(calls_per_batch) + R"(;
const handlers = window.webkit.messageHandlers;
const request = JSON.stringify({ id: 1, op: "ping", args: {} });
let pending = null;
window.__answer = (text) => { const resolve = pending; pending = null; resolve(JSON.parse(text)); };
const viaEvaluate = () => new Promise((resolve) => { pending = resolve; handlers.ping.postMessage(request); });
const viaReply = () => handlers.pingWithReply.postMessage(request).then((text) => JSON.parse(text));
const viaReplyFile = () => handlers.pingWithFile.postMessage(request).then((text) => JSON.parse(text));
async function timed(once) {
  const samples = [];
  for (let batch = 0; batch <= batches; batch += 1) {
    const started = performance.now();
    for (let call = 0; call < callsPerBatch; call += 1) await once();
    if (batch > 0) samples.push((performance.now() - started) / callsPerBatch);
  }
  return samples;
}
(async () => {
  const evaluate = await timed(viaEvaluate);
  const reply = await timed(viaReply);
  const replyFile = )" +
         std::string(with_file ? "await timed(viaReplyFile)" : "[]") + R"(;
  handlers.done.postMessage(JSON.stringify({ evaluate, reply, replyFile }));
})();
</script></body></html>)";
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  const char* mode_name = argc > 1 ? argv[1] : "first-paint";
  Mode mode = Mode::FirstPaint;
  if (std::strcmp(mode_name, "idle") == 0)
    mode = Mode::Idle;
  else if (std::strcmp(mode_name, "round-trip") == 0)
    mode = Mode::RoundTrip;
  else if (std::strcmp(mode_name, "first-paint") != 0) {
    std::fprintf(stderr, "usage: %s [first-paint | idle | round-trip BATCHES CALLS [REPLY_FILE]]\n", argv[0]);
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  auto content_manager = adopt(webkit_user_content_manager_new());
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_manager.get(), nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GCharPtr reply_text;
  if (mode == Mode::RoundTrip) {
    const int batches = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    const int calls_per_batch = argc > 3 ? std::max(1, std::atoi(argv[3])) : 25;
    g_signal_connect(content_manager.get(), "script-message-received::ping", G_CALLBACK(on_ping), view);
    g_signal_connect(content_manager.get(), "script-message-with-reply-received::pingWithReply",
                     G_CALLBACK(on_ping_with_reply), const_cast<char*>(kAnswer));
    if (argc > 4) {
      GError* error = nullptr;
      gchar* contents = nullptr;
      if (!g_file_get_contents(argv[4], &contents, nullptr, &error)) {
        std::fprintf(stderr, "%s\n", error->message);
        g_error_free(error);
        return 2;
      }
      reply_text.reset(contents);
      g_signal_connect(content_manager.get(), "script-message-with-reply-received::pingWithFile",
                       G_CALLBACK(on_ping_with_reply), reply_text.get());
      webkit_user_content_manager_register_script_message_handler_with_reply(content_manager.get(), "pingWithFile",
                                                                             nullptr);
    }
    g_signal_connect(content_manager.get(), "script-message-received::done", G_CALLBACK(on_done), nullptr);
    webkit_user_content_manager_register_script_message_handler(content_manager.get(), "ping");
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager.get(), "pingWithReply",
                                                                           nullptr);
    webkit_user_content_manager_register_script_message_handler(content_manager.get(), "done");
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              round_trip_page(batches, calls_per_batch, reply_text != nullptr).c_str(), "about:blank");
  } else {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), GINT_TO_POINTER(static_cast<int>(mode)));
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>", "about:blank");
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
