// The program as built for the updater's end-to-end checks, never shipped: its configuration
// names a local server and a throwaway key, and this start-up trusts that server's certificate.
#include <fmt/format.h>

#include <optional>
#include <string>

#include "app/startup.h"
#include "shell/updater/bundle.h"
#include "shell/updater/updater.h"

int main() {
  rz::AppBuilder builder = rz::assemble_builder();
  rz::shell_manage<rz::UpdaterTestEnvironment>(builder, std::string(RZ_UPDATE_TEST_CA_FILE), std::nullopt);
  // The checks tell the versions apart by this line, also after a restart into a new one.
  auto exe = rz::installed_executable();
  rz::log_stderr(fmt::format("[ruvelozibo] update test build {} running from {}",
                             rz::generated_config().identity.version, exe ? exe->string() : exe.error()));
  rz::run(std::move(builder));
}
