// Helpers for the shell's tests: a private temporary folder that stands in for the user's home
// and XDG folders, with the environment put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace rz::testing {

// mkdtemp fills in the XXXXXX in place and creates the folder, so each call gets a new one; a
// std::string's data() is writable for this.
inline std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rz-shell-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Reads the whole file as binary; a missing file gives an empty string, not an error.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates so earlier contents are replaced; failures go unreported.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME inside a fresh temporary folder.
class TempHome : public ::testing::Test {
 protected:
  // HOME lives under root so TearDown's remove_all also deletes everything tests write there.
  void SetUp() override {
    root = make_temp_dir();
    home = root / "home";
    std::filesystem::create_directories(home);
    set_env("HOME", home.string());
    set_env("XDG_DATA_HOME", (home / "data").string());
    set_env("XDG_CONFIG_HOME", (home / "config").string());
  }
  void TearDown() override {
    // Puts each variable back as it was before its first set_env, unsetting those that were
    // absent.
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    std::error_code ec;
    // The error_code overload keeps a cleanup failure from throwing out of TearDown.
    std::filesystem::remove_all(root, ec);
  }
  void set_env(const std::string& name, std::optional<std::string> value) {
    // Only the first change of a name saves the old value, so later changes in the same test still
    // restore the original.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

  std::filesystem::path root, home;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace rz::testing
