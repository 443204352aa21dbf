#include "shell/gtk/gtk_notify.h"

#include <libnotify/notify.h>

namespace rz {

Status gtk_notify(const std::string& app_name, const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init(app_name.c_str())) {
    return fail("could not set up desktop notifications");
  }
  NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  if (notification == nullptr) return fail("could not create the notification");
  GError* error = nullptr;
  gboolean shown = notify_notification_show(notification, &error);
  g_object_unref(notification);
  if (!shown) {
    std::string text = error != nullptr ? error->message : "the notification could not be shown";
    g_clear_error(&error);
    return fail(text);
  }
  return ok();
}

}  // namespace rz
