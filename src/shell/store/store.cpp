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
  // Why the file on disk cannot be the store's content ("is not valid JSON", ...); empty when it can.
  std::string problem;
};

ReadFile unreadable(std::string problem) { return ReadFile{.content = Json::object(), .problem = std::move(problem)}; }

// Reads a store file without following a symbolic link, without blocking on a pipe and without
// taking more than the size limit into memory. Only a missing file or folder is an error-free empty
// store; anything else that is not a readable JSON object comes back with its problem.
ReadFile read_store_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // A data folder that is missing or blocked by a file holds no store file yet.
    if (errno == ENOENT || errno == ENOTDIR) return ReadFile{};
    if (errno == ELOOP) return unreadable("is a symbolic link");
    return unreadable(fmt::format("could not be read ({})", std::strerror(errno)));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unreadable(fmt::format("could not be read ({})", std::strerror(errno)));
  if (S_ISDIR(info.st_mode)) return unreadable("is a folder");
  if (!S_ISREG(info.st_mode)) return unreadable("is not a regular file");
  const auto too_large = [] { return unreadable(fmt::format("is larger than {} MiB", kStoreFileLimit >> 20)); };
  if (static_cast<uint64_t>(info.st_size) > kStoreFileLimit) return too_large();
  std::string text;
  text.reserve(static_cast<size_t>(info.st_size));
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(fmt::format("could not be read ({})", std::strerror(errno)));
    if (n == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<size_t>(n) > kStoreFileLimit) return too_large();
    text.append(buffer.data(), static_cast<size_t>(n));
  }
  // Deeper than the rest of the program can copy or write without exhausting the stack.
  if (json_nesting_exceeds(text)) return unreadable("is nested too deeply");
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return unreadable("is not valid JSON");
  if (!parsed.is_object()) return unreadable("is not a JSON object");
  return ReadFile{.content = std::move(parsed), .problem = {}};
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
Result<fs::path> keep_aside_file(const fs::path& path) {
  const std::string base = path.filename().string() + ".corrupt-" + utc_stamp();
  fs::path backup = path.parent_path() / base;
  for (int n = 2; fs::exists(fs::symlink_status(backup)); ++n) backup = path.parent_path() / fmt::format("{}-{}", base, n);
  if (::rename(path.c_str(), backup.c_str()) != 0)
    return fail(std::strerror(errno));
  return backup;
}

void log_kept_aside(const fs::path& path, std::string_view problem, const fs::path& backup) {
  log_stderr(fmt::format("[ruvelozibo] store file {} {}; kept it as {}", path.string(), problem, backup.string()));
}

std::string not_kept_aside(const fs::path& path, std::string_view problem, std::string_view error) {
  return fmt::format("store file {} {} and could not be kept aside ({}); it is not written over", path.string(),
                     problem, error);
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
  take_file(file);
  return &files_.emplace(std::string(name), std::move(file)).first->second;
}

void StoreService::take_file(File& file) {
  ReadFile read = read_store_file(file.path);
  file.content = std::move(read.content);
  file.problem = std::move(read.problem);
  if (file.problem.empty()) return;
  // Never write over what we could not read: the user may want it back. Moving it aside at once
  // leaves the name free for the store's own file and tells the user when it happens.
  auto backup = keep_aside_file(file.path);
  if (!backup) {
    log_stderr("[ruvelozibo] " + not_kept_aside(file.path, file.problem, backup.error()));
    return;
  }
  log_kept_aside(file.path, file.problem, *backup);
  file.problem.clear();
}

Status StoreService::save_locked(File& file) { return write_store_file(file.path, file.content, file.problem); }

Status StoreService::write_store_file(const fs::path& path, const Json& content, std::string& problem) {
  auto text = store_file_text(content);
  if (!text) return fail(text.error());
  // What is written must read back at the next start.
  if (text->size() > kStoreFileLimit)
    return fail(fmt::format("could not write {}: the store would be larger than {} MiB", path.string(),
                            kStoreFileLimit >> 20));
  const fs::path folder = path.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder))
    return fail(fmt::format("could not create the data folder {}: {}", folder.string(),
                            ec ? ec.message() : std::strerror(ENOTDIR)));
  if (!problem.empty()) {
    // The file could not be kept aside when it was read; try once more before writing.
    if (fs::exists(fs::symlink_status(path))) {
      auto backup = keep_aside_file(path);
      if (!backup) return fail(not_kept_aside(path, problem, backup.error()));
      log_kept_aside(path, problem, *backup);
    }
    problem.clear();
  }
  return write_file_atomically(path, *text);
}

Result<StoreService::PendingSave> StoreService::prepare_save(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto file = file_locked(name);
  if (!file) return fail(file.error());
  PendingSave save{std::string(name), (*file)->path, (*file)->content, (*file)->problem};
  // The save that moves the file aside is the one queued now; the ones after it write over.
  (*file)->problem.clear();
  return save;
}

Status StoreService::reload(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto file = file_locked(name);
  if (!file) return fail(file.error());
  take_file(**file);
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
