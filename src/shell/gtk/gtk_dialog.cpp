// Message dialogs on the desktop: a GtkMessageDialog that closes itself on any answer.
#include <gtk/gtk.h>

#include "shell/dialog.h"

namespace rz {

void present_message_dialog(App& /*app*/, const MessageDialog& dialog) {
  GtkWidget* widget = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK, "%s", dialog.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", dialog.body.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
  g_signal_connect_swapped(widget, "response", G_CALLBACK(gtk_widget_destroy), widget);
  gtk_widget_show(widget);
}

}  // namespace rz
