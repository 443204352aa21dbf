// A data folder of its own for each store test, and a store on any folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "shell/store/store.h"
#include "shell_test_support.h"

namespace rz::testing {

class StoreFolder : public ::testing::Test {
 protected:
  void SetUp() override { root = make_temp_dir(); }
  void TearDown() override {
    // Some tests take rights away from folders: give them back so that everything can go.
    namespace fs = std::filesystem;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_directory() && !entry.is_symlink())
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }

  static StoreService service(const std::filesystem::path& folder) {
    return StoreService([folder] { return Result<std::filesystem::path>(folder); });
  }
  // `op` on prefs.json.
  static Result<Json> call(StoreService& store, std::string_view op, Json args = Json::object()) {
    args["path"] = "prefs.json";
    return store.call(op, args);
  }

  std::filesystem::path root;
};

}  // namespace rz::testing
