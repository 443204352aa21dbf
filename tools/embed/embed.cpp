// Build-time helper. Two modes:
//   embed config CONFIG.json OUT.cpp      the generated configuration and the page asset table
//   embed blobs NAME OUT.cpp FILE...      raw files as a lookup function NAME(stem)
// Assets are brotli-compressed; files with identical bytes share one stored copy.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The build must not go on with a half-written file: a failed write or close is an error, and
// what was written is removed so the next build tries again.
int write_output(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.close();
  if (!out) {
    std::error_code ignored;
    if (fs::is_regular_file(path, ignored)) fs::remove(path, ignored);
    throw std::runtime_error("could not write " + path.string());
  }
  return 0;
}

std::string compress(const std::string& bytes) {
  size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

void write_array(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(8) const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n ";
    out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

std::string quoted(const std::string& text) { return ordered_json(text).dump(); }

std::string mime_for(const fs::path& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},    {".png", "image/png"},      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},  {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"}};
  auto it = types.find(path.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string opt_number(const ordered_json& object, const char* key) {
  if (!object.contains(key) || object[key].is_null()) return "std::nullopt";
  return std::to_string(object[key].get<double>());
}

void write_windows(std::ostream& out, const ordered_json& windows) {
  for (const auto& w : windows) {
    auto flag = [&](const char* key, bool fallback) { return w.value(key, fallback) ? "true" : "false"; };
    out << "  {\n    WindowSpec w;\n"
        << "    w.label = " << quoted(w.at("label").get<std::string>()) << ";\n"
        << "    w.page = " << quoted(w.at("url").get<std::string>()) << ";\n"
        << "    w.title = " << quoted(w.value("title", std::string())) << ";\n"
        << "    w.create = " << flag("create", true) << ";\n"
        << "    w.visible = " << flag("visible", true) << ";\n"
        << "    w.width = " << w.value("width", 800.0) << ";\n"
        << "    w.height = " << w.value("height", 600.0) << ";\n"
        << "    w.min_width = " << opt_number(w, "minWidth") << ";\n"
        << "    w.min_height = " << opt_number(w, "minHeight") << ";\n"
        << "    w.max_width = " << opt_number(w, "maxWidth") << ";\n"
        << "    w.max_height = " << opt_number(w, "maxHeight") << ";\n"
        << "    w.x = " << opt_number(w, "x") << ";\n"
        << "    w.y = " << opt_number(w, "y") << ";\n"
        << "    w.center = " << flag("center", false) << ";\n"
        << "    w.transparent = " << flag("transparent", false) << ";\n"
        << "    w.decorations = " << flag("decorations", true) << ";\n"
        << "    w.shadow = " << flag("shadow", true) << ";\n"
        << "    w.always_on_top = " << flag("alwaysOnTop", false) << ";\n"
        << "    w.always_on_bottom = " << flag("alwaysOnBottom", false) << ";\n"
        << "    w.visible_on_all_workspaces = " << flag("visibleOnAllWorkspaces", false) << ";\n"
        << "    w.skip_taskbar = " << flag("skipTaskbar", false) << ";\n"
        << "    w.accept_first_mouse = " << flag("acceptFirstMouse", false) << ";\n"
        << "    w.resizable = " << flag("resizable", true) << ";\n"
        << "    w.maximizable = " << flag("maximizable", true) << ";\n"
        << "    w.minimizable = " << flag("minimizable", true) << ";\n"
        << "    w.closable = " << flag("closable", true) << ";\n"
        << "    w.focused = " << flag("focus", true) << ";\n"
        << "    w.focusable = " << flag("focusable", true) << ";\n"
        << "    w.file_drop = " << flag("dragDropEnabled", true) << ";\n"
        << "    w.fullscreen = " << flag("fullscreen", false) << ";\n"
        << "    w.maximized = " << flag("maximized", false) << ";\n"
        << "    w.content_protected = " << flag("contentProtected", false) << ";\n"
        << "    w.hidden_title = " << flag("hiddenTitle", false) << ";\n"
        << "    c.windows.push_back(std::move(w));\n  }\n";
  }
}

int config_mode(const fs::path& config_path, const fs::path& out_path) {
  const fs::path base = config_path.parent_path();
  const ordered_json config = ordered_json::parse(read_file(config_path));
  const fs::path dist = fs::weakly_canonical(base / config.at("build").at("frontendDist").get<std::string>());

  std::vector<std::pair<std::string, fs::path>> files;  // "/path" -> file
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    files.emplace_back("/" + fs::relative(entry.path(), dist).generic_string(), entry.path());
  }
  std::sort(files.begin(), files.end());

  std::ostringstream out;
  out << "// Generated by tools/embed from config/ and web/dist. Do not edit.\n"
      << "#include \"shell/assets_table.h\"\n#include \"shell/config.h\"\n\nnamespace rz {\nnamespace {\n";
  std::map<std::string, size_t> blob_of_bytes;
  std::vector<std::tuple<std::string, size_t, size_t, std::string>> entries;
  std::vector<size_t> blob_sizes;
  for (const auto& [path, file] : files) {
    const std::string bytes = read_file(file);
    auto [it, inserted] = blob_of_bytes.emplace(bytes, blob_of_bytes.size());
    if (inserted) {
      const std::string packed = compress(bytes);
      write_array(out, "blob" + std::to_string(it->second), packed);
      blob_sizes.push_back(packed.size());
    }
    entries.emplace_back(path, it->second, bytes.size(), mime_for(file));
  }
  const std::string icon = read_file(base / config.at("app").at("defaultWindowIcon").get<std::string>());
  write_array(out, "window_icon", icon);
  out << "}  // namespace\n\nconst AssetBlob kAssetBlobs[] = {\n";
  for (size_t i = 0; i < blob_sizes.size(); ++i)
    out << "  {blob" << i << ", sizeof blob" << i << "},\n";
  out << "};\nconst AssetEntry kAssetEntries[] = {\n";
  for (const auto& [path, blob, size, mime] : entries)
    out << "  {" << quoted(path) << ", " << blob << ", " << size << ", " << quoted(mime) << "},\n";
  out << "};\nconst std::size_t kAssetBlobCount = " << blob_sizes.size() << ";\n"
      << "const std::size_t kAssetEntryCount = " << entries.size() << ";\n\n";

  const auto& identity = config.at("identity");
  out << "const AppConfig& generated_config() {\n  static const AppConfig config = [] {\n    AppConfig c;\n"
      << "    c.identity.display_name = " << quoted(identity.at("productName").get<std::string>()) << ";\n"
      << "    c.identity.version = " << quoted(identity.at("version").get<std::string>()) << ";\n"
      << "    c.identity.bundle_identifier = " << quoted(identity.at("identifier").get<std::string>()) << ";\n"
      << "    c.identity.package_name = " << quoted(identity.at("packageName").get<std::string>()) << ";\n"
      << "    c.identity.description = " << quoted(identity.at("description").get<std::string>()) << ";\n";
  for (const auto& author : identity.at("authors"))
    out << "    c.identity.authors.push_back(" << quoted(author.get<std::string>()) << ");\n";
  write_windows(out, config.at("app").at("windows"));
  out << "    c.frontend_dist = " << quoted(config.at("build").at("frontendDist").get<std::string>()) << ";\n";
  for (const auto& icon_path : config.at("bundle").at("icon"))
    out << "    c.bundle_icons.push_back(" << quoted(icon_path.get<std::string>()) << ");\n";
  out << "    c.default_window_icon = std::span<const uint8_t>(window_icon, sizeof window_icon);\n";
  const auto& security = config.at("app").at("security");
  if (security.contains("csp") && !security["csp"].is_null())
    out << "    c.csp = " << quoted(security["csp"].get<std::string>()) << ";\n";
  out << "    c.macos_private_api = " << (config.at("app").value("macOSPrivateApi", false) ? "true" : "false")
      << ";\n";
  const auto& grants = config.at("permissions");
  if (grants.size() != 1) throw std::runtime_error("exactly one permission grant expected");
  out << "    c.grant.windows = " << quoted(grants[0].at("windows").get<std::string>()) << ";\n";
  for (const auto& allowed : grants[0].at("allow"))
    out << "    c.grant.allowed.push_back(" << quoted(allowed.get<std::string>()) << ");\n";
  const auto& updater = config.at("plugins").at("updater");
  for (const auto& endpoint : updater.at("endpoints"))
    out << "    c.updater.endpoints.push_back(" << quoted(endpoint.get<std::string>()) << ");\n";
  out << "    c.updater.pubkey = " << quoted(updater.at("pubkey").get<std::string>()) << ";\n"
      << "    return c;\n  }();\n  return config;\n}\n\n}  // namespace rz\n";

  return write_output(out_path, out.str());
}

int blobs_mode(const std::string& name, const fs::path& out_path, const std::vector<fs::path>& inputs) {
  std::ostringstream out;
  out << "// Generated by tools/embed. Do not edit.\n#include <cstdint>\n#include <optional>\n"
      << "#include <span>\n#include <string_view>\n\nnamespace rz {\nnamespace {\n";
  for (size_t i = 0; i < inputs.size(); ++i) write_array(out, "file" + std::to_string(i), read_file(inputs[i]));
  out << "}  // namespace\n\nstd::optional<std::span<const uint8_t>> " << name << "(std::string_view stem) {\n";
  for (size_t i = 0; i < inputs.size(); ++i)
    out << "  if (stem == " << quoted(inputs[i].stem().string()) << ") return std::span<const uint8_t>(file" << i
        << ", sizeof file" << i << ");\n";
  out << "  return std::nullopt;\n}\n\n}  // namespace rz\n";
  return write_output(out_path, out.str());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "config") {
      fs::create_directories(fs::path(args[2]).parent_path());
      return config_mode(args[1], args[2]);
    }
    if (args.size() >= 3 && args[0] == "blobs") {
      fs::create_directories(fs::path(args[2]).parent_path());
      std::vector<fs::path> inputs(args.begin() + 3, args.end());
      std::sort(inputs.begin(), inputs.end());
      return blobs_mode(args[1], args[2], inputs);
    }
    std::cerr << "usage: embed config CONFIG.json OUT.cpp | embed blobs NAME OUT.cpp FILE...\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "embed: " << error.what() << "\n";
    return 1;
  }
}
