/*
 * Walks GTK's list of top-level windows and copies each mapped one's title, geometry and active
 * state into plain values.
 */
#include "support/ToolkitWindows.h"

#include <gtk/gtk.h>

namespace yoreva::testing {

std::vector<ToolkitWindow> ShownToolkitWindows() {
  std::vector<ToolkitWindow> shown;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gtk_widget_get_mapped(GTK_WIDGET(window)) || native == nullptr) continue;
    ToolkitWindow entry;
    const char* title = gtk_window_get_title(window);
    // GTK gives null for an untitled window, which std::string cannot take.
    entry.title = title ? title : "";
    gdk_window_get_origin(native, &entry.x, &entry.y);
    entry.width = gdk_window_get_width(native);
    entry.height = gdk_window_get_height(native);
    entry.active = gtk_window_is_active(window) != FALSE;
    shown.push_back(entry);
  }
  // Frees only the list's cells; the windows still belong to GTK.
  g_list_free(windows);
  return shown;
}

}  // namespace yoreva::testing
