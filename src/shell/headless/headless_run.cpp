// shell_build / shell_run for the headless desktop: the loop is ready at once and then waits
// for a quit.
#include <cstdlib>

#include "shell/headless/headless.h"

namespace rz {

Result<std::unique_ptr<App>> shell_build(AppBuilder builder, Context context) {
  if (!context.config) context.config = &generated_config();
  return std::unique_ptr<App>(std::make_unique<HeadlessApp>(std::move(builder), context));
}

void shell_run(std::unique_ptr<App> app, RunEventHandler handler) {
  auto* headless = dynamic_cast<HeadlessApp*>(app.get());
  if (!headless) {
    log_stderr("[ruvelozibo] the headless shell can only run a headless application");
    std::exit(1);
  }
  if (Status ready = headless->start(std::move(handler)); !ready) {
    log_stderr(ready.error());
    std::exit(1);
  }
  headless->wait_for_quit();
  std::exit(0);
}

}  // namespace rz
