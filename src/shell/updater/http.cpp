#include "shell/updater/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace rz {
namespace {

// The network library is opened at the first request, not linked: with its TLS, LDAP and SSH
// libraries it made every start load and relocate a dozen libraries (about 12 ms and 4.5 MiB of
// private memory) for an update check that comes a minute later at the earliest.
struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

template <typename F>
bool bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

Result<CurlApi> open_curl() {
  void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    return fail(fmt::format("could not load the network library: {}", why ? why : kCurlLibrary));
  }
  // Kept open for the rest of the run: the TLS library it loads cannot be unloaded anyway.
  CurlApi api{};
  const bool all = bind(library, "curl_global_init", api.global_init) && bind(library, "curl_easy_init", api.easy_init) &&
                   bind(library, "curl_easy_cleanup", api.easy_cleanup) &&
                   bind(library, "curl_easy_setopt", api.easy_setopt) &&
                   bind(library, "curl_easy_perform", api.easy_perform) &&
                   bind(library, "curl_easy_getinfo", api.easy_getinfo) &&
                   bind(library, "curl_easy_strerror", api.easy_strerror) &&
                   bind(library, "curl_slist_append", api.slist_append) &&
                   bind(library, "curl_slist_free_all", api.slist_free_all);
  if (!all) return fail(fmt::format("could not load the network library: {} lacks a function", kCurlLibrary));
  if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("could not initialise the network library");
  return api;
}

// Loaded once; a failure is kept too, so every request reports the same reason.
const Result<CurlApi>& curl_api() {
  static std::once_flag once;
  static std::optional<Result<CurlApi>> api;
  std::call_once(once, [] { api = open_curl(); });
  return *api;
}

struct Sink {
  std::string* body;
  size_t max;
  bool too_large = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->max) {
    sink->too_large = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body->append(data, n);
  return n;
}

}  // namespace

Result<HttpResponse> http_get(const HttpRequest& request) {
  const Result<CurlApi>& loaded = curl_api();
  if (!loaded) return fail(loaded.error());
  const CurlApi& api = *loaded;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(api.easy_init(), api.easy_cleanup);
  if (!curl) return fail("could not initialise the network library");
  HttpResponse response;
  Sink sink{&response.body, request.max_bytes};
  const std::string accept = "Accept: " + request.accept;
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(api.slist_append(nullptr, accept.c_str()),
                                                              api.slist_free_all);
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  api.easy_setopt(c, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  api.easy_setopt(c, CURLOPT_USERAGENT, "ruvelozibo-updater/1");
  // Only HTTPS, also after a redirect; the peer and its name are always checked.
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) {
    api.easy_setopt(c, CURLOPT_CAINFO, request.ca_file->c_str());
    api.easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.limits.connect.count()));
  api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.limits.slow_bytes);
  api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.slow_for.count()));
  api.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = api.easy_perform(c);
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return fail(fmt::format("the answer from {} is larger than {} bytes", request.url, request.max_bytes));
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // Nothing before the transfer could start: the connection (or its handshake) never came up.
    curl_off_t pretransfer = 0;
    api.easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer == 0)
      return fail(fmt::format("could not reach {}: no connection within {} s", request.url, request.limits.connect.count()));
    return fail(fmt::format("the connection to {} stalled: less than {} bytes a second for {} s", request.url,
                            request.limits.slow_bytes, request.limits.slow_for.count()));
  }
  if (code == CURLE_UNSUPPORTED_PROTOCOL)
    return fail(fmt::format("could not reach {}: it leads to an address that is not https", request.url));
  if (code != CURLE_OK)
    return fail(fmt::format("could not reach {}: {}", request.url, error[0] ? error : api.easy_strerror(code)));
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace rz
