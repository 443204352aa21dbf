// The application configuration, fixed at build time (generated from config/ruvelozibo.json).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rz {

struct Identity {
  std::string display_name;
  std::string version;
  std::string bundle_identifier;
  std::string package_name;
  std::string description;
  std::vector<std::string> authors;
};

// Attributes of a window, shared by the declared windows and those built at run time.
struct WindowSpec {
  std::string label;
  std::string page;  // path inside the embedded pages, e.g. "index.html"
  std::string title;
  bool create = true;
  bool visible = true;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool accept_first_mouse = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focused = true;
  bool focusable = true;
  bool webview_focus = true;
  bool file_drop = true;
  bool fullscreen = false;
  bool maximized = false;
  bool content_protected = false;
  bool hidden_title = false;
  // The page loads at shell_load_page, or when the window is first shown, rather than at once.
  bool defer_page = false;
  // A small picture moves over a large clear window: each frame redraws only the part that changed.
  bool redraw_changes_only = false;
  std::optional<std::string> parent;  // label of the owner window
};

struct PermissionGrant {
  std::string windows;                // label pattern, "*" for every window
  std::vector<std::string> allowed;   // "plugin|op" pairs the pages may call
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowSpec> windows;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  std::span<const uint8_t> default_window_icon;  // 32 x 32 RGBA
  std::optional<std::string> csp;
  bool macos_private_api = false;
  PermissionGrant grant;
  UpdaterSettings updater;
};

struct Asset {
  std::string bytes;
  std::string_view mime;
};

// The generated configuration value.
const AppConfig& generated_config();

// The embedded page assets: the decompressed bytes and MIME type for a path such as "/index.html".
std::optional<Asset> asset_lookup(std::string_view path);
// The asset path that the pages' address "rz://localhost/<path>" names: the path exactly as it
// stands (nothing decoded, so "%2e%2e" or "%2f" never become separators), without a query or a
// fragment. None for any other address: another scheme, host or port.
std::optional<std::string_view> asset_path_of_uri(std::string_view uri);
// Every embedded path, in table order.
std::vector<std::string_view> asset_paths();
// Bytes stored for the asset table (compressed, shared copies counted once).
std::size_t asset_table_stored_size();

}  // namespace rz
