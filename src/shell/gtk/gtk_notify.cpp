/*
 * Sends desktop notifications through libnotify and checks asynchronously whether a D-Bus
 * notification service answers. gtk_notify sets up libnotify once under the program's name and
 * attaches the icon only when it has exactly the expected size. It returns the GError text when
 * showing fails. gtk_notification_service puts the callback on the heap and passes it through
 * g_bus_get and then the GetServerInformation call. Whichever step ends that chain hands it to
 * finish, which runs it and deletes it.
 */
#include "shell/gtk/gtk_notify.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libnotify/notify.h>

namespace rz {
namespace {

constexpr int kIconSide = 32;

using Done = std::function<void(Status)>;

// Every path of the async chain must end here exactly once; otherwise the callback either leaks or
// runs and is freed twice.
void finish(Done* done, Status status) {
  (*done)(std::move(status));
  delete done;
}

// Takes the GError and frees it. The fallback text is used only when no error was set.
Status error_status(GError* error, const char* fallback) {
  std::string text = error != nullptr ? error->message : fallback;
  g_clear_error(&error);
  return fail(text);
}

void on_server_information(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Only the fact that an answer came counts; the four strings in the reply are never read.
  if (reply == nullptr) return finish(static_cast<Done*>(data), error_status(error, "no answer"));
  g_variant_unref(reply);
  finish(static_cast<Done*>(data), ok());
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) return finish(static_cast<Done*>(data), error_status(error, "no session bus"));
  // No flags: the bus may start a service that is only activatable.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
                         G_DBUS_CALL_FLAGS_NONE, kNotificationServiceTimeoutMs, nullptr, on_server_information, data);
  g_object_unref(bus);
}

}  // namespace

Status gtk_notify(const std::string& app_name, const std::string& title, const std::string& body,
                  std::span<const uint8_t> icon_rgba) {
  if (!notify_is_initted() && !notify_init(app_name.c_str())) {
    return fail("could not set up desktop notifications");
  }
  NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  if (notification == nullptr) return fail("could not create the notification");
  // Exactly 32 * 32 * 4 = 4096 bytes. Any other size, including the empty default, sends the
  // notification without an icon.
  if (icon_rgba.size() == kIconSide * kIconSide * 4) {
    GBytes* bytes = g_bytes_new(icon_rgba.data(), icon_rgba.size());
    // Unpremultiplied RGBA with alpha, 8 bits per channel, rows of 32 * 4 = 128 bytes with no
    // padding.
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kIconSide, kIconSide, kIconSide * 4);
    g_bytes_unref(bytes);
    notify_notification_set_image_from_pixbuf(notification, icon);
    g_object_unref(icon);
  }
  GError* error = nullptr;
  gboolean shown = notify_notification_show(notification, &error);
  // The notification is released right after it is shown, so later closing or actions are not
  // followed.
  g_object_unref(notification);
  if (!shown) return error_status(error, "the notification could not be shown");
  return ok();
}

void gtk_notification_service(std::function<void(Status)> done) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, new Done(std::move(done)));
}

}  // namespace rz
