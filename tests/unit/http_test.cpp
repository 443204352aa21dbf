// The network library is the updater's alone: it is opened by the first request, not at start.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "shell/updater/http.h"

namespace rz {
namespace {

bool network_library_loaded() {
  void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

// Read while the process starts, before any test has made a request.
const bool kLoadedAtStart = network_library_loaded();

TEST(HttpGet, TheNetworkLibraryIsOpenedByTheFirstRequest) {
  EXPECT_FALSE(kLoadedAtStart) << "the program loads libcurl (and its TLS libraries) at every start";

  // Nothing listens on port 1 here: the request fails, but only after the library was opened.
  HttpRequest request;
  request.url = "https://127.0.0.1:1/updates/latest.json";
  request.accept = "application/json";
  request.max_bytes = 1024;
  request.limits.connect = std::chrono::seconds(2);
  auto response = http_get(request);
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("could not reach https://127.0.0.1:1/updates/latest.json"))
      << response.error();
  EXPECT_TRUE(network_library_loaded());
}

}  // namespace
}  // namespace rz
