// Launch at login: a per-user XDG autostart entry that starts the running executable.
#include <fstream>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/shell.h"
#include "shell/store/atomic_file.h"
#include "shell/updater/bundle.h"

namespace rz {
namespace {

namespace fs = std::filesystem;

Result<Path> autostart_file(const App& app) {
  Path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    auto home = path_home_dir();
    if (!home) return fail(home.error());
    config = *home / ".config";
  }
  return config / "autostart" / (app.config().identity.bundle_identifier + ".desktop");
}

// Quotes one Exec argument as desktop entries want it: double quotes with `"`, `` ` ``,
// `$` and `\` escaped, `%` doubled (field codes), then the string-value escapes of the file.
std::string exec_value(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value.push_back(c);
    }
  }
  return value;
}

}  // namespace

Status autostart_enable(App& app) {
  auto file = autostart_file(app);
  if (!file) return fail(file.error());
  auto exe = installed_executable();  // the path an update installs to, not the old binary
  if (!exe) return fail(exe.error());
  if (Status folder = fs_create_dir_all(file->parent_path()); !folder) return folder;
  const std::string entry = fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Ruvelo Zibo\n"
      "Comment={}\n"
      "Exec={}\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      app.config().identity.description, exec_value(exe->string()));
  return write_file_atomically(*file, entry);
}

Status autostart_disable(App& app) {
  auto file = autostart_file(app);
  if (!file) return fail(file.error());
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*file, ec))) return ok();
  return fs_remove_file(*file);
}

Result<bool> autostart_is_enabled(App& app) {
  auto file = autostart_file(app);
  if (!file) return fail(file.error());
  if (!fs_is_file(*file)) return false;
  std::ifstream in(*file);
  if (!in) return fail(fmt::format("could not read {}", file->string()));
  // Hidden=true in the [Desktop Entry] group means the entry is deleted.
  bool in_entry = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[')) {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "Hidden" && value == "true") return false;
  }
  return true;
}

}  // namespace rz
