// The key equivalents of a desktop application's standard menu, which this program has no menu
// bar to carry: Ctrl+Q quits the program, Ctrl+W asks to close the window (for closable windows).
#include <gdk/gdkkeysyms.h>

#include "shell/gtk/gtk_app.h"

namespace rz {

namespace {

// Connected to the toplevel, so it runs before the web view sees the key: a page cannot take
// these keys away, as it cannot take a menu's.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& entry = *static_cast<GtkWindowEntry*>(data);
  const GdkModifierType held =
      static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  if (held != GDK_CONTROL_MASK) return FALSE;
  switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_KEY_q:
      shell_quit(*entry.app);
      return TRUE;
    case GDK_KEY_w:
      if (!entry.attrs.closable) return FALSE;
      gtk_window_close(entry.window);  // a close request, as from the title bar
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void gtk_connect_key_equivalents(GtkWindowEntry& entry) {
  gulong id = g_signal_connect(entry.window, "key-press-event", G_CALLBACK(on_key_press), &entry);
  entry.signals.emplace_back(entry.window, id);
}

}  // namespace rz
