// The "rz" URI scheme: the embedded pages, served as rz://localhost/<path>.
#include <string>

#include "shell/gtk/gtk_app.h"

namespace rz {

namespace {

constexpr const char* kScheme = "rz";

// The GBytes free function: it deletes the heap string that owns the body bytes.
void free_string(gpointer data) { delete static_cast<std::string*>(data); }

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string body, const char* mime) {
  // The body moves into a heap string that the GBytes owns through free_string, so the bytes live
  // as long as the stream needs them, with no copy.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(), free_string, owned);
  // The size is read while this function still holds its own reference to the bytes.
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  // A null MIME type sets neither the content type nor a header.
  if (mime) {
    webkit_uri_scheme_response_set_content_type(response, mime);
    // fetch() sees only the headers, not the content type above.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", mime);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<Asset> asset;
  // A null URI, a URI that asset_path_of_uri rejects, and an unknown path all lead to the 404
  // below.
  if (auto path = uri ? asset_path_of_uri(uri) : std::nullopt) asset = asset_lookup(*path);
  if (!asset) {
    respond(request, 404, "Not Found", "not found", "text/plain");
    return;
  }
  std::string mime(asset->mime);
  // An empty MIME type is passed as null, so the response names no type.
  respond(request, 200, "OK", std::move(asset->bytes), mime.empty() ? nullptr : mime.c_str());
}

}  // namespace

void gtk_register_scheme(WebKitWebContext* context) {
  // Registered with no user data and no destroy notify: serve answers every rz request made in
  // this context.
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  // Secure and CORS-enabled, so module scripts and fetch() work; not "local", which breaks them.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace rz
