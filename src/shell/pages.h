// Requests of pages: a message {cmd, args} answered exactly once, routed to the shell's own
// operations (behind the permission grant) or to the program's command handler.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/types.h"

namespace rz {

class App;

// The one reply of a page's request. Settling it a second time is ignored.
class Reply {
 public:
  using Sink = std::function<void(Result<Json>)>;
  Reply() = default;
  explicit Reply(Sink sink);
  void resolve(Json value);
  void reject(std::string text);
  bool settled() const;

 private:
  struct Shared {
    Sink sink;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<Shared> shared_;
};

struct CommandRequest {
  App& app;
  std::string name;
  Json args;
  bool raw_bytes = false;  // the page sent a bytes payload instead of a JSON object
  std::string window_label;
  Reply reply;
};

using InvokeHandler = std::function<bool(CommandRequest&)>;

// A page's message {cmd, args}: answered exactly once through `reply`.
void shell_handle_page_message(App& app, std::string_view window_label, std::string_view message,
                               Reply reply);
// True when the permission grant lets pages call "plugin|op".
bool shell_grant_allows(const App& app, std::string_view plugin_op);

}  // namespace rz
