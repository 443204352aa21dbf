// For the shell's own files and its backends only (the core includes shell.h): the way to the
// backend hooks and what every backend shares.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

#include "shell/app.h"

namespace rz {

inline AppHooks& app_hooks(App& app) { return app; }

// "status item '{id}' does not exist"
std::unexpected<std::string> tray_missing_error(std::string_view id);

// Runs `task` on the main thread and waits until it ran or the loop dropped it unrun (it ended).
// True when it ran.
bool run_on_main_and_wait(App& app, const std::function<void()>& task);

namespace shell_detail {
// What a call answers when the main loop ended before running it.
template <class R>
R abandoned() {
  return fail("the event loop is not running");
}
template <>
inline std::optional<DisplayInfo> abandoned<std::optional<DisplayInfo>>() {
  return std::nullopt;
}
template <>
inline bool abandoned<bool>() {
  return false;
}
}  // namespace shell_detail

// `body()` on the main thread, waited for; the caller must not hold a lock the main thread may want.
template <class F>
auto on_main(App& app, F&& body) -> decltype(body()) {
  using R = decltype(body());
  if constexpr (std::is_void_v<R>) {
    run_on_main_and_wait(app, body);
  } else {
    std::optional<R> result;
    run_on_main_and_wait(app, [&] { result.emplace(body()); });
    if (result) return std::move(*result);
    return shell_detail::abandoned<R>();
  }
}

}  // namespace rz
