#include <string>
#include <utility>

#include "common/embedded_files.h"
#include "shell/gtk/gtk_shell.h"

namespace scrivane::shell {
namespace {

constexpr const char* kMessageChannel = "scrivane";
constexpr const char* kClosingMessage = "Scrivane is closing.";

void inject_bridge_script(WebKitUserContentManager* content_manager) {
  const auto script_file = embedded::find(embedded::bridge_script_files(), "bridge.js");
  const std::string source = embedded::contents(*script_file);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

OpenRequest::OpenRequest(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}

// WebKit expects every message reply to be completed before it is released.
OpenRequest::~OpenRequest() {
  if (reply_) refuse(kClosingMessage);
}

void OpenRequest::answer(const std::string& text) {
  if (!reply_) return;
  auto value = adopt(jsc_value_new_string(context_.get(), text.c_str()));
  webkit_script_message_reply_return_value(reply_, value.get());
  webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
}

void OpenRequest::refuse(const char* message) {
  if (!reply_) return;
  webkit_script_message_reply_return_error_message(reply_, message);
  webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
}

WebBridge::WebBridge(GtkShell& shell, WebKitUserContentManager* content_manager,
                     std::shared_ptr<MainThreadQueue> replies)
    : shell_(shell), content_manager_(retain(content_manager)), replies_(std::move(replies)) {
  inject_bridge_script(content_manager);
  message_handler_ =
      g_signal_connect(content_manager, "script-message-with-reply-received::scrivane", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, kMessageChannel, nullptr);
}

WebBridge::~WebBridge() {
  close();
}

void WebBridge::close() {
  if (message_handler_ != 0) g_signal_handler_disconnect(content_manager_.get(), std::exchange(message_handler_, 0));
  open_.clear();  // each one still open is refused as it goes
}

gboolean WebBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
  static_cast<WebBridge*>(data)->receive(value, reply);
  return TRUE;
}

void WebBridge::receive(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto request = std::make_unique<OpenRequest>(reply, jsc_value_get_context(value));
  // Only our own page may reach the core; anything else navigated into the
  // view (it should not be possible) is refused.
  if (!shell_.web_view() || !shell_.is_trusted_page(webkit_web_view_get_uri(shell_.web_view()))) {
    request->refuse("This page may not use the Scrivane bridge.");
    return;
  }
  if (!jsc_value_is_string(value)) {
    request->refuse("Malformed request: expected a JSON text.");
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  const std::uint64_t ticket = next_ticket_++;
  open_.emplace(ticket, std::move(request));
  // The reply may come from the SQL worker. It carries only the ticket and the
  // text; the queue runs deliver() on this thread, and never once closed.
  shell_.dispatcher().dispatch(text.get(), [this, replies = replies_, ticket](std::string reply_text) {
    replies->post([this, ticket, reply_text = std::move(reply_text)] { deliver(ticket, reply_text); });
  });
}

void WebBridge::deliver(std::uint64_t ticket, const std::string& text) {
  const auto found = open_.find(ticket);
  if (found == open_.end()) return;
  found->second->answer(text);
  open_.erase(found);
}

}  // namespace scrivane::shell
