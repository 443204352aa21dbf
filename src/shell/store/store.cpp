#include "shell/store/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "shell/shell.h"
#include "shell/store/atomic_file.h"

namespace rz {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 13> kOps = {"load", "get",    "set",     "has",     "delete", "clear", "reset",
                                                   "keys", "values", "entries", "length", "reload", "save"};

// Pages name their files by bare name; anything that could reach outside the data folder is
// refused rather than resolved.
Status check_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return fail(fmt::format("invalid store file name '{}': expected a bare file name such as \"prefs.json\"", name));
  return ok();
}

struct ReadFile {
  Json content = Json::object();
  bool unreadable = false;
};

Result<ReadFile> read_store_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A data folder that is missing or blocked by a file holds no store file yet.
    if (errno == ENOENT || errno == ENOTDIR) return ReadFile{};
    return fail(fmt::format("could not read store file {}: {}", path.string(), std::strerror(errno)));
  }
  std::string text;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail(fmt::format("could not read store file {}: {}", path.string(), std::strerror(error)));
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  if (json_nesting_exceeds(text)) return ReadFile{.unreadable = true};
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return ReadFile{.unreadable = true};
  return ReadFile{.content = std::move(parsed)};
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &tm);
  return text.data();
}

// Moves an unreadable file aside under a name that no earlier backup has taken.
Result<fs::path> keep_aside(const fs::path& path) {
  const std::string base = path.filename().string() + ".corrupt-" + utc_stamp();
  fs::path backup = path.parent_path() / base;
  for (int n = 2; fs::exists(fs::symlink_status(backup)); ++n) backup = path.parent_path() / fmt::format("{}-{}", base, n);
  if (::rename(path.c_str(), backup.c_str()) != 0)
    return fail(fmt::format("could not keep the unreadable store file {} aside: {}", path.string(), std::strerror(errno)));
  return backup;
}

Result<std::string> string_arg(const Json& args, std::string_view op, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string())
    return fail(fmt::format("invalid args for plugin:store|{}: `{}` must be a string", op, key));
  return args[key].get<std::string>();
}

}  // namespace

Result<std::string> store_file_text(const Json& content) {
  try {
    return content.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    return fail(std::string("the store holds text that is not valid UTF-8: ") + e.what());
  }
}

StoreService::StoreService(std::function<Result<fs::path>()> data_folder) : data_folder_(std::move(data_folder)) {}

bool StoreService::handles(std::string_view op) {
  for (std::string_view known : kOps)
    if (known == op) return true;
  return false;
}

Result<StoreService::File*> StoreService::file_locked(std::string_view name) {
  if (auto it = files_.find(name); it != files_.end()) return &it->second;
  if (Status valid = check_file_name(name); !valid) return fail(valid.error());
  auto folder = data_folder_();
  if (!folder) return fail(folder.error());
  File file;
  file.path = *folder / std::string(name);
  auto read = read_store_file(file.path);
  if (!read) return fail(read.error());
  file.content = std::move(read->content);
  file.unreadable = read->unreadable;
  return &files_.emplace(std::string(name), std::move(file)).first->second;
}

Status StoreService::save_locked(File& file) {
  auto text = store_file_text(file.content);
  if (!text) return fail(text.error());
  const fs::path folder = file.path.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder))
    return fail(fmt::format("could not create the data folder {}: {}", folder.string(),
                            ec ? ec.message() : std::strerror(ENOTDIR)));
  if (file.unreadable) {
    // Never write over what we could not read: the user may want it back.
    if (fs::exists(fs::symlink_status(file.path))) {
      auto backup = keep_aside(file.path);
      if (!backup) return fail(backup.error());
      log_stderr(fmt::format("[ruvelozibo] store file {} is not valid JSON; kept it as {}", file.path.string(),
                             backup->string()));
    }
    file.unreadable = false;
  }
  return write_file_atomically(file.path, *text);
}

Status StoreService::reload(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto file = file_locked(name);
  if (!file) return fail(file.error());
  auto read = read_store_file((*file)->path);
  if (!read) return fail(read.error());
  (*file)->content = std::move(read->content);
  (*file)->unreadable = read->unreadable;
  return ok();
}

Result<Json> StoreService::call(std::string_view op, const Json& args) {
  auto name = string_arg(args, op, "path");
  if (!name) return fail(name.error());
  if (op == "reload") {
    if (Status done = reload(*name); !done) return fail(done.error());
    return Json(nullptr);
  }

  std::lock_guard lock(mutex_);
  auto found = file_locked(*name);
  if (!found) return fail(found.error());
  File& file = **found;
  Json& content = file.content;

  if (op == "load") return Json(nullptr);
  if (op == "save") {
    if (Status saved = save_locked(file); !saved) return fail(saved.error());
    return Json(nullptr);
  }
  if (op == "clear" || op == "reset") {
    // No store is declared with defaults, so resetting leaves it empty, like clearing.
    content = Json::object();
    return Json(nullptr);
  }
  if (op == "length") return Json(content.size());
  if (op == "keys" || op == "values" || op == "entries") {
    Json list = Json::array();
    for (const auto& [key, value] : content.items()) {
      if (op == "keys") list.push_back(key);
      else if (op == "values") list.push_back(value);
      else list.push_back(Json::array({key, value}));
    }
    return list;
  }

  auto key = string_arg(args, op, "key");
  if (!key) return fail(key.error());
  if (op == "get") {
    auto it = content.find(*key);
    return it == content.end() ? Json(nullptr) : *it;
  }
  if (op == "has") return Json(content.contains(*key));
  if (op == "delete") return Json(content.erase(*key) > 0);
  if (op == "set") {
    if (!args.contains("value")) return fail("invalid args for plugin:store|set: `value` is missing");
    content[*key] = args["value"];
    return Json(nullptr);
  }
  return fail(fmt::format("plugin:store|{} is not available", op));
}

}  // namespace rz
