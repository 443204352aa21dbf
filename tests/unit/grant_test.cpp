// The permission grant over every shell operation and every window label: what the grant lists
// is reachable from every page (it may still fail for its own reasons), everything else is
// refused with its name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core_fixture.h"
#include "fuzz/operations.h"
#include "shell_test_support.h"

namespace {

// The operations the pages may call, by group.
const std::vector<std::string> kGranted = {
    // events
    "event|listen", "event|unlisten", "event|emit", "event|emit_to",
    // paths
    "path|resolve_directory", "path|app_config_dir", "path|app_data_dir", "path|home_dir", "path|join",
    "path|normalize", "path|resolve", "path|basename", "path|dirname", "path|extname", "path|is_absolute",
    // window queries
    "window|inner_position", "window|outer_position", "window|inner_size", "window|outer_size",
    "window|scale_factor", "window|current_monitor", "window|primary_monitor", "window|available_monitors",
    "window|monitor_from_point", "window|cursor_position", "window|get_all_windows", "window|title",
    "window|theme", "window|is_visible", "window|is_focused", "window|is_maximized", "window|is_minimized",
    "window|is_fullscreen", "window|is_decorated", "window|is_resizable", "window|is_maximizable",
    "window|is_minimizable", "window|is_closable", "window|is_enabled", "window|is_always_on_top",
    "window|activity_name", "window|scene_identifier",
    // window actions
    "window|show", "window|hide", "window|set_focus", "window|set_position", "window|set_size",
    "window|start_dragging", "window|internal_toggle_maximize",
    // web views
    "webview|get_all_webviews", "webview|webview_position", "webview|webview_size", "webview|internal_toggle_devtools",
    // application
    "app|name", "app|version", "app|identifier", "app|shell_version", "app|bundle_type",
    "app|supports_multiple_windows", "app|register_listener", "app|remove_listener",
    // pictures and resources
    "image|new", "image|from_bytes", "image|from_path", "image|rgba", "image|size", "resources|close",
    // menus
    "menu|new", "menu|create_default", "menu|get", "menu|items", "menu|append", "menu|prepend", "menu|insert",
    "menu|remove", "menu|remove_at", "menu|text", "menu|set_text", "menu|is_enabled", "menu|set_enabled",
    "menu|is_checked", "menu|set_checked", "menu|set_accelerator", "menu|set_icon", "menu|popup",
    "menu|set_as_app_menu", "menu|set_as_window_menu", "menu|set_as_help_menu",
    // status item
    "tray|new", "tray|get_by_id", "tray|remove_by_id", "tray|set_icon", "tray|set_icon_as_template",
    "tray|set_menu", "tray|set_show_menu_on_left_click", "tray|set_title", "tray|set_tooltip",
    "tray|set_visible", "tray|set_temp_dir_path",
    // key-value store
    "store|load", "store|get_store", "store|get", "store|set", "store|has", "store|delete", "store|clear",
    "store|reset", "store|keys", "store|values", "store|entries", "store|length", "store|reload", "store|save",
    // launch at login
    "autostart|enable", "autostart|disable", "autostart|is_enabled",
    // notifications
    "notification|is_permission_granted", "notification|request_permission", "notification|permission_state",
    "notification|check_permissions", "notification|notify", "notification|show", "notification|batch",
    "notification|cancel", "notification|get_pending", "notification|get_active", "notification|remove_active",
    "notification|register_action_types", "notification|register_listener", "notification|create_channel",
    "notification|delete_channel", "notification|list_channels",
    // message dialogs
    "dialog|message", "dialog|open", "dialog|save",
};

// Declared, created at run time, and one that no window has.
const char* const kLabels[] = {"zibo", "app", "badge", "emote", "roam", "ghost"};

class Grant : public rz::testing::TempHome {
 protected:
  // The base SetUp runs first, so the desktop starts only after TempHome has prepared its part.
  void SetUp() override {
    TempHome::SetUp();
    app = rz::testing::started_desktop();
  }
  std::unique_ptr<rz::HeadlessApp> app;
};

TEST_F(Grant, ConfigurationGrantsExactlyTheListToEveryWindow) {
  const rz::PermissionGrant& grant = app->config().grant;
  // A windows value of "*" applies the list to every window label.
  EXPECT_EQ(grant.windows, "*");
  // Comparing as sets checks membership in both directions. The size check below then catches
  // duplicates, which a set would hide.
  EXPECT_EQ(std::set<std::string>(grant.allowed.begin(), grant.allowed.end()),
            std::set<std::string>(kGranted.begin(), kGranted.end()));
  EXPECT_EQ(grant.allowed.size(), kGranted.size()) << "an operation is listed twice";
  // Each operation on the fuzz refused list must be rejected by the grant check itself, before any
  // call is made.
  for (std::string_view op : rz::fuzz::kRefusedOperations)
    EXPECT_FALSE(rz::shell_grant_allows(*app, op)) << op;
}

TEST_F(Grant, EveryLabelReachesTheGrantAndNothingElse) {
  // The labels include windows created at run time and one that no window has, so the grant is
  // checked per label rather than per existing window.
  for (const char* label : kLabels) {
    for (const std::string& op : kGranted) {
      SCOPED_TRACE(std::string(label) + " calls " + op);
      const std::string cmd = "plugin:" + op;
      // An empty argument object lets a granted operation fail on its own arguments; only the
      // not-allowed message would mean the grant refused it.
      auto reply = app->call(label, cmd, rz::Json::object());
      if (!reply) {
        EXPECT_NE(reply.error(), cmd + " not allowed");
      }
    }
    for (std::string_view op : rz::fuzz::kRefusedOperations) {
      SCOPED_TRACE(std::string(label) + " calls " + std::string(op));
      const std::string cmd = "plugin:" + std::string(op);
      auto reply = app->call(label, cmd, rz::Json::object());
      // A refused operation must fail, and with exactly the refusal text naming the command.
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error(), cmd + " not allowed");
    }
  }
}

}  // namespace
