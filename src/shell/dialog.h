// Message dialogs: informational, one OK button, shown on the main thread without waiting.
#pragma once

#include <string>
#include <vector>

#include "shell/shell.h"

namespace rz {

struct MessageDialog {
  std::string title;
  std::string body;
};

// Defined by the backend that is linked in; main thread only. Returns once the dialog is up.
void present_message_dialog(App& app, const MessageDialog& dialog);

// Posts the dialog to the main thread and returns at once; the user's answer is not reported.
inline void dialog_message(App& app, MessageDialog dialog) {
  shell_run_on_main_thread(app, [&app, dialog = std::move(dialog)] { present_message_dialog(app, dialog); });
}

// The headless backend's record of the dialogs shown, oldest first.
std::vector<MessageDialog> headless_dialogs(const App& app);

}  // namespace rz
