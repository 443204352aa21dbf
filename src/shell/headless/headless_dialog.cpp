// The headless twin of the dialog service: records every dialog instead of showing it.
#include <mutex>

#include "shell/dialog.h"
#include "shell/headless/headless.h"

namespace rz {
namespace {

struct DialogLog {
  std::mutex mutex;
  std::vector<MessageDialog> shown;
};

std::mutex registration;

DialogLog& log_of(const App& app) {
  std::lock_guard lock(registration);
  if (auto* log = app.states().try_get<DialogLog>()) return *log;
  return app.states().manage<DialogLog>();
}

}  // namespace

void present_message_dialog(App& app, const MessageDialog& dialog) {
  DialogLog& log = log_of(app);
  std::lock_guard lock(log.mutex);
  log.shown.push_back(dialog);
}

std::vector<MessageDialog> headless_dialogs(const App& app) {
  DialogLog& log = log_of(app);
  std::lock_guard lock(log.mutex);
  return log.shown;
}

}  // namespace rz
