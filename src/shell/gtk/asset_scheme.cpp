/*
 * Answers the web view's requests on the application's scheme from the files compiled into the
 * program. install_asset_scheme registers serve_asset on a context; for each request serve_asset
 * has resolve_asset choose a file, then finishes the request with either a stream and headers or a
 * not-found error.
 */
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "common/embedded_files.h"
#include "shell/assets.h"
#include "shell/gtk/gtk_shell.h"

namespace scrivane::shell {
namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", path);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto files = embedded::app_files();
  // A resolved name was already found in this same list of files, so the lookup below that
  // dereferences its result does not meet null.
  const auto asset = resolve_asset(files, path ? path : "/");
  if (!asset) {
    finish_not_found(request, path ? path : "");
    return;
  }
  // The bytes live as long as the stream: the GBytes owns a heap copy.
  auto* body = new std::string(embedded::contents(*embedded::find(files, asset->name)));
  // The string itself is the user data, so dropping the last reference to the GBytes deletes it
  // together with its buffer.
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
  // The stream holds its own reference, so the bytes outlast this one; their size has to be read
  // before it is dropped.
  g_bytes_unref(bytes);
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response_headers_for(*asset))
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void install_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset, nullptr, nullptr);
  // Secure: a secure context keeps localStorage, clipboard and Web Crypto
  // available to the page. CORS-enabled so module scripts load.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace scrivane::shell
