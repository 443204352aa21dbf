// One HTTPS GET into memory, bounded in size, with the system's certificate store.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/types.h"

namespace rz {

// A connection that makes no progress ends as a failure: none within `connect` (TLS handshake
// included), or fewer than `slow_bytes` a second for `slow_for` once connected.
struct HttpLimits {
  std::chrono::seconds connect{30};
  long slow_bytes = 1024;
  std::chrono::seconds slow_for{30};
};

struct HttpRequest {
  std::string url;
  std::string accept;
  size_t max_bytes = 0;                 // a longer body fails the request
  std::optional<std::string> ca_file;   // trusted in addition to nothing else (tests' own server)
  HttpLimits limits;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Fails on transport errors, stalls, non-https redirects and oversize bodies; any HTTP status is a response.
Result<HttpResponse> http_get(const HttpRequest& request);

}  // namespace rz
