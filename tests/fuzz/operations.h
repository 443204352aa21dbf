// Shell operations that exist but that no page may call: the updater, global shortcuts, creating
// and closing windows and web views, window attributes beyond the granted actions, quitting.
#pragma once

#include <string_view>

namespace rz::fuzz {

inline constexpr std::string_view kRefusedOperations[] = {
    "updater|check", "updater|download", "updater|install", "updater|download_and_install",
    "global-shortcut|register", "global-shortcut|register_all", "global-shortcut|unregister",
    "global-shortcut|unregister_all", "global-shortcut|is_registered",
    "window|create", "window|close", "window|destroy", "window|minimize", "window|unminimize",
    "window|maximize", "window|unmaximize", "window|toggle_maximize", "window|set_fullscreen",
    "window|set_title", "window|set_decorations", "window|set_shadow", "window|set_always_on_top",
    "window|set_always_on_bottom", "window|set_resizable", "window|set_closable",
    "window|set_ignore_cursor_events", "window|set_skip_taskbar", "window|set_min_size",
    "window|set_max_size", "window|set_icon", "window|set_cursor_icon", "window|set_enabled",
    "window|request_user_attention", "window|center", "window|set_content_protected",
    "webview|create_webview", "webview|create_webview_window", "webview|webview_close",
    "webview|set_webview_size", "webview|set_webview_position", "webview|reparent", "webview|print",
    "app|exit", "app|restart", "app|set_app_theme", "app|default_window_icon", "process|exit",
    "process|restart", "shell|open", "shell|execute", "fs|read_file", "fs|write_file", "http|fetch",
    "clipboard-manager|read_text", "store|destroy", "autostart|toggle", "dialog|ask",
};

}  // namespace rz::fuzz
