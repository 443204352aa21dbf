// The pages' key-value store: one JSON object per file name, shared by every page of the program,
// kept in the program's data folder. Thread-safe.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/types.h"

namespace rz {

class StoreService {
 public:
  // `data_folder` names the folder the files live in; asked when a file is first used.
  explicit StoreService(std::function<Result<std::filesystem::path>()> data_folder);

  // True for the operations `call` answers ("load", "get", "set", ...).
  static bool handles(std::string_view op);
  // One page operation with its arguments ({path, key?, value?}), answered as JSON.
  Result<Json> call(std::string_view op, const Json& args);

  // A save in two halves, so that the file work can leave the main thread (store_saver.h):
  // `prepare_save` takes what is to be written, in the order saves are asked for;
  // `write_store_file` writes it without touching the store. `problem`: why the file on disk could
  // not be read and is moved aside first; cleared once that is done.
  struct PendingSave {
    std::string file;
    std::filesystem::path path;
    Json content;
    std::string problem;
  };
  Result<PendingSave> prepare_save(std::string_view file);
  static Status write_store_file(const std::filesystem::path& path, const Json& content, std::string& problem);

 private:
  struct File {
    std::filesystem::path path;
    Json content = Json::object();
    // Why the file on disk could not be read and was not kept aside yet: no save writes over it
    // until it is.
    std::string problem;
  };

  // Reads the file into `file`; one that is not a readable JSON object is kept aside, with a log line.
  void take_file(File& file);

  Status reload(std::string_view file);
  Result<File*> file_locked(std::string_view name);
  Status save_locked(File& file);

  std::function<Result<std::filesystem::path>()> data_folder_;
  std::mutex mutex_;
  std::map<std::string, File, std::less<>> files_;
};

// The largest store file read or written, in bytes: a bigger file is kept aside, not read into memory.
inline constexpr uint64_t kStoreFileLimit = uint64_t{64} << 20;

// The text a store file holds: two-space pretty JSON, no newline after the last brace.
Result<std::string> store_file_text(const Json& content);

}  // namespace rz
