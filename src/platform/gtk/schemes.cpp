// The page scheme (the embedded page table, nothing else) and the asset scheme (vault images
// shown by the page, addressed by their absolute path).

#include <libsoup/soup.h>

#include "app/config.hpp"
#include "app/page_table.hpp"
#include "commands/fs_files.hpp"
#include "platform/gtk/shell_window.hpp"

namespace dravo::gtk {
namespace {

void finish_with(WebKitURISchemeRequest* request, std::string body, std::string_view mime, bool with_policy) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* input = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(input, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, std::string(mime).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (with_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                std::string(config::content_security_policy).c_str());
  }
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(input);
  g_bytes_unref(bytes);
}

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

void ShellWindow::register_schemes() {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
  for (std::string_view scheme : {config::page_scheme, config::asset_scheme}) {
    std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_register_uri_scheme(m_context, std::string(config::page_scheme).c_str(), on_page_request,
                                         this, nullptr);
  webkit_web_context_register_uri_scheme(m_context, std::string(config::asset_scheme).c_str(), on_asset_request,
                                         this, nullptr);
}

void ShellWindow::on_page_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = page::serve(path ? path : "/");
  if (!asset) {
    fail(request, G_IO_ERROR_NOT_FOUND, "the page is missing from this build");
    return;
  }
  bool html = asset->mime == "text/html";
  finish_with(request, std::move(asset->body), html ? "text/html; charset=utf-8" : asset->mime, html);
}

void ShellWindow::on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  const char* raw = webkit_uri_scheme_request_get_path(request);
  char* decoded = g_uri_unescape_string(raw ? raw : "", nullptr);
  std::string path = decoded ? decoded : "";
  g_free(decoded);
  auto bytes = fs::read_file_bytes(path);
  if (!bytes) {
    fail(request, G_IO_ERROR_NOT_FOUND, bytes.error());
    return;
  }
  std::string body(bytes->begin(), bytes->end());
  finish_with(request, std::move(body), page::mime_type(path), false);
}

}  // namespace dravo::gtk
