// The page's side of a window drag. Once the window manager takes the pointer for the move, the
// web view never sees the button go up: the engine still counts the button as held, and the next
// press on the page arrives as a move, so the first click after a drag went missing.
#include "shell/gtk/gtk_app.h"

namespace rz {

void gtk_release_page_pointer(GtkWindowEntry& entry, GdkDevice* pointer, int root_x, int root_y, guint button) {
  GtkWidget* view = GTK_WIDGET(entry.view);
  GdkWindow* target = view ? gtk_widget_get_window(view) : nullptr;
  if (!target) return;
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(target, &origin_x, &origin_y);

  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  event->button.window = GDK_WINDOW(g_object_ref(target));
  event->button.send_event = TRUE;
  event->button.time = gtk_get_current_event_time();
  event->button.x = root_x - origin_x;
  event->button.y = root_y - origin_y;
  event->button.x_root = root_x;
  event->button.y_root = root_y;
  event->button.state = static_cast<GdkModifierType>(GDK_BUTTON1_MASK << (button - 1));
  event->button.button = button;
  gdk_event_set_device(event, pointer);
  gdk_event_set_source_device(event, pointer);
  gtk_widget_event(view, event);
  gdk_event_free(event);
}

}  // namespace rz
