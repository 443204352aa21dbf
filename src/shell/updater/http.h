// One HTTPS GET into memory, bounded in size, with the system's certificate store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/types.h"

namespace rz {

struct HttpRequest {
  std::string url;
  std::string accept;
  size_t max_bytes = 0;                 // a longer body fails the request
  std::optional<std::string> ca_file;   // trusted in addition to nothing else (tests' own server)
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Fails on transport errors and oversize bodies; any HTTP status is a response.
Result<HttpResponse> http_get(const HttpRequest& request);

}  // namespace rz
