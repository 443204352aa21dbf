// The generated configuration holds the values of the application configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "shell/config.h"

namespace {

// A minimal decoder for the standard alphabet: it stops at the first '=' and returns an empty
// string for any other character outside the alphabet, newlines included. Each character adds 6
// bits and a byte is emitted whenever 8 are pending, so four characters give three bytes, and two
// characters before "==" give one, with the 4 leftover bits dropped.
std::string base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const auto value = alphabet.find(c);
    if (value == std::string::npos) return {};
    // buffer keeps its old bits; unsigned shifts wrap by definition, and only the 8 bits just
    // above the pending ones are read, so bits lost off the top never matter.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

}  // namespace

TEST(Config, IdentityAndWindows) {
  const rz::AppConfig& c = rz::generated_config();
  EXPECT_EQ(c.identity.display_name, "Ruvelo Zibo");
  EXPECT_EQ(c.identity.version, "0.2.0");
  EXPECT_EQ(c.identity.bundle_identifier, "com.tarnwick.ruvelozibo");
  EXPECT_EQ(c.identity.package_name, "ruvelozibo");
  EXPECT_EQ(c.identity.description, "A pixel-art zibo that reminds you of things");
  EXPECT_TRUE(c.identity.authors.empty());

  // The mascot window comes first and the main window second.
  ASSERT_EQ(c.windows.size(), 2u);
  const rz::WindowSpec& z = c.windows[0];
  const rz::WindowSpec& a = c.windows[1];
  struct Row {
    const char* attribute;
    bool zibo, app;
  };
  // Each row pairs an attribute name with the two windows' values, and the expected map is keyed
  // by the same names, so the rows may come in any order.
  const Row rows[] = {
      {"create", z.create, a.create}, {"visible", z.visible, a.visible},
      {"center", z.center, a.center}, {"transparent", z.transparent, a.transparent},
      {"decorations", z.decorations, a.decorations}, {"shadow", z.shadow, a.shadow},
      {"always_on_top", z.always_on_top, a.always_on_top},
      {"visible_on_all_workspaces", z.visible_on_all_workspaces, a.visible_on_all_workspaces},
      {"skip_taskbar", z.skip_taskbar, a.skip_taskbar},
      {"accept_first_mouse", z.accept_first_mouse, a.accept_first_mouse},
      {"resizable", z.resizable, a.resizable}, {"maximizable", z.maximizable, a.maximizable},
      {"minimizable", z.minimizable, a.minimizable}, {"closable", z.closable, a.closable},
      {"focused", z.focused, a.focused}, {"focusable", z.focusable, a.focusable},
      {"file_drop", z.file_drop, a.file_drop}, {"fullscreen", z.fullscreen, a.fullscreen},
      {"maximized", z.maximized, a.maximized}, {"always_on_bottom", z.always_on_bottom, a.always_on_bottom},
      {"content_protected", z.content_protected, a.content_protected},
      {"hidden_title", z.hidden_title, a.hidden_title},
  };
  const std::map<std::string, std::pair<bool, bool>> expected = {
      {"create", {true, true}}, {"visible", {false, false}}, {"center", {false, true}},
      {"transparent", {true, false}}, {"decorations", {false, true}}, {"shadow", {false, true}},
      {"always_on_top", {true, false}}, {"visible_on_all_workspaces", {true, false}},
      {"skip_taskbar", {true, false}}, {"accept_first_mouse", {true, false}},
      {"resizable", {false, true}}, {"maximizable", {false, true}}, {"minimizable", {false, true}},
      {"closable", {false, true}}, {"focused", {true, true}}, {"focusable", {true, true}},
      {"file_drop", {true, true}}, {"fullscreen", {false, false}}, {"maximized", {false, false}},
      {"always_on_bottom", {false, false}}, {"content_protected", {false, false}},
      {"hidden_title", {false, false}}};
  // Equal lengths, together with at() throwing for a row name missing from the map, keep the table
  // and the map in step.
  ASSERT_EQ(std::size(rows), expected.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attribute);
    EXPECT_EQ(row.zibo, expected.at(row.attribute).first);
    EXPECT_EQ(row.app, expected.at(row.attribute).second);
  }
  EXPECT_EQ(z.label, "zibo");
  EXPECT_EQ(z.page, "index.html");
  EXPECT_EQ(z.title, "Ruvelo Zibo");
  EXPECT_EQ(std::pair(z.width, z.height), std::pair(126.0, 126.0));
  // None of these is set for the mascot window: no size limits and no fixed position.
  EXPECT_FALSE(z.min_width || z.min_height || z.max_width || z.max_height || z.x || z.y);
  EXPECT_EQ(a.label, "app");
  EXPECT_EQ(a.page, "app.html");
  EXPECT_EQ(a.title, "Ruvelo Zibo");
  EXPECT_EQ(std::pair(a.width, a.height), std::pair(880.0, 640.0));
  EXPECT_EQ(a.min_width, 680.0);
  EXPECT_EQ(a.min_height, 480.0);
  EXPECT_FALSE(a.max_width || a.max_height || a.x || a.y);
}

TEST(Config, BundleSecurityPermissionsAndUpdater) {
  const rz::AppConfig& c = rz::generated_config();
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));
  EXPECT_EQ(c.default_window_icon.size(), 4096u);
  EXPECT_FALSE(c.csp.has_value());
  EXPECT_TRUE(c.macos_private_api);

  // The grant's window pattern must be "*"; the loops below check only the operations they name,
  // some that must be in the allowed list and some that must not.
  EXPECT_EQ(c.grant.windows, "*");
  auto granted = [&](const char* op) {
    return std::find(c.grant.allowed.begin(), c.grant.allowed.end(), op) != c.grant.allowed.end();
  };
  for (const char* op : {"event|emit", "event|emit_to", "event|listen", "store|save", "store|get",
                         "window|start_dragging", "window|scale_factor", "window|set_position",
                         "path|join", "notification|notify", "autostart|enable", "dialog|message",
                         "tray|set_icon", "menu|popup", "app|version", "image|rgba"})
    EXPECT_TRUE(granted(op)) << op;
  for (const char* op : {"updater|check", "updater|download_and_install", "global-shortcut|register",
                         "window|create", "window|close", "window|destroy", "window|minimize",
                         "window|maximize", "window|set_fullscreen", "window|set_always_on_top",
                         "webview|create_webview", "process|exit", "process|restart"})
    EXPECT_FALSE(granted(op)) << op;

  // Exactly one update endpoint is configured, and its address must be complete: https, the
  // latest.json path and no unfilled braces.
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  const std::string& endpoint = c.updater.endpoints[0];
  // rfind at position 0 is a starts-with test.
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_TRUE(endpoint.ends_with("/updates/latest.json"));
  EXPECT_EQ(endpoint.find('{'), std::string::npos);  // no placeholders
  // The key is stored in base64; decoded, it is a key file whose first line is a comment and whose
  // second line holds the key.
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  const std::string key_file = base64_decode(c.updater.pubkey);
  EXPECT_EQ(key_file.rfind("untrusted comment: minisign public key ", 0), 0u);
  const auto newline = key_file.find('\n');
  // Without a newline there is no key line to check, so the test stops here.
  ASSERT_NE(newline, std::string::npos);
  EXPECT_EQ(key_file.substr(newline + 1, 2), "RW");  // an Ed25519 minisign key line
}
