// The program as built for the updater's end-to-end checks, never shipped: its configuration
// names a local server and a throwaway key, and this start-up trusts that server's certificate.
#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/startup.h"
#include "shell/updater/updater.h"

int main() {
  rz::AppBuilder builder = rz::assemble_builder();
  rz::shell_manage<rz::UpdaterTestEnvironment>(builder, std::string(RZ_UPDATE_TEST_CA_FILE), std::nullopt);
  // The checks tell the versions apart by this line, also after a restart into a new one. Read
  // here without installed_executable(), which keeps its first answer: the program resolves its
  // path first when it builds its updater, and so must this build, or the checks would not see a
  // restart into a path that an update deleted.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  rz::log_stderr(fmt::format("[ruvelozibo] update test build {} running from {}",
                             rz::generated_config().identity.version, ec ? ec.message() : exe.string()));
  rz::run(std::move(builder));
}
