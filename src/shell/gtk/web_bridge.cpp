#include <string>

#include "common/embedded_files.h"
#include "crash_reporter/crash_hook.h"
#include "shell/gtk/gtk_shell.h"

namespace scrivane::shell {
namespace {

constexpr const char* kMessageChannel = "scrivane";

// Carries one pending reply from whatever thread answers back to the main
// loop, where WebKit objects may be touched.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string text;
};

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  auto value = adopt(jsc_value_new_string(pending->context, pending->text.c_str()));
  webkit_script_message_reply_return_value(pending->reply, value.get());
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  return G_SOURCE_REMOVE;
}

void reject(WebKitScriptMessageReply* reply, const char* message) {
  webkit_script_message_reply_return_error_message(reply, message);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  // Only our own page may reach the core; anything else navigated into the
  // view (it should not be possible) is refused.
  if (!shell->is_trusted_page(webkit_web_view_get_uri(shell->web_view()))) {
    reject(reply, "This page may not use the Scrivane bridge.");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    reject(reply, "Malformed request: expected a JSON text.");
    return TRUE;
  }
  GCharPtr request(jsc_value_to_string(value));
  webkit_script_message_reply_ref(reply);
  JSCContext* context = static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value)));
  shell->dispatcher().dispatch(request.get(), [reply, context](std::string text) {
    g_main_context_invoke(nullptr, deliver_reply, new PendingReply{reply, context, std::move(text)});
  });
  return TRUE;
}

}  // namespace

void install_web_bridge(GtkShell& shell, WebKitUserContentManager* content_manager) {
  const auto script_file = embedded::find(embedded::bridge_script_files(), "bridge.js");
  const std::string source = embedded::contents(*script_file);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(content_manager, "script-message-with-reply-received::scrivane", G_CALLBACK(on_message), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, kMessageChannel, nullptr);
}

}  // namespace scrivane::shell
