#pragma once
// For tests of windows as GTK shows them: what of a window shows cut, read from GTK's own layout,
// and a picture of a window as the screen shows it.
#include "support/ScreenPixels.h"

#include <gtk/gtk.h>
#include <opencv2/core.hpp>
#include <wx/window.h>

#include <string>
#include <vector>

namespace yoreva::testing {

// The width of `text` in `widget`'s font, as GTK lays it out.
inline int GtkTextWidth(GtkWidget* widget, const char* text) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  return width;
}

// The cells of `view`'s rows that are narrower than their renderers ask for: a text longer than
// its column is wide, which GTK cuts at the column's edge.
inline void FindCutCells(GtkTreeView* view, std::vector<std::string>& cut) {
  GtkTreeModel* rows = gtk_tree_view_get_model(view);
  GtkTreeIter row;
  for (gboolean more = rows && gtk_tree_model_get_iter_first(rows, &row); more;
       more = gtk_tree_model_iter_next(rows, &row)) {
    GtkTreePath* path = gtk_tree_model_get_path(rows, &row);
    for (int i = 0; GtkTreeViewColumn* column = gtk_tree_view_get_column(view, i); ++i) {
      if (!gtk_tree_view_column_get_visible(column)) continue;
      gtk_tree_view_column_cell_set_cell_data(column, rows, &row, FALSE, FALSE);
      GdkRectangle area;
      gtk_tree_view_get_cell_area(view, path, column, &area);
      int need = 0;
      std::string text;
      GList* renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
      for (GList* r = renderers; r; r = r->next) {
        auto* renderer = GTK_CELL_RENDERER(r->data);
        if (!gtk_cell_renderer_get_visible(renderer)) continue;
        int natural = 0;
        gtk_cell_renderer_get_preferred_width(renderer, GTK_WIDGET(view), nullptr, &natural);
        need += natural;
        if (GTK_IS_CELL_RENDERER_TEXT(renderer)) {
          gchar* shown = nullptr;
          g_object_get(renderer, "text", &shown, nullptr);
          if (shown) text += shown;
          g_free(shown);
        }
      }
      g_list_free(renderers);
      if (area.width < need) {
        cut.push_back("the cell \"" + text + "\" of row " + std::to_string(gtk_tree_path_get_indices(path)[0]) +
                      ", column " + std::to_string(i) + " is cut: " + std::to_string(area.width) + " of " +
                      std::to_string(need));
      }
    }
    gtk_tree_path_free(path);
  }
}

// What shows cut in the shown part of `widget` and of everything in it: a label (of a text, a
// check box, a button, a list's header) narrower than its text, a field narrower than its
// value, a list's cell narrower than its text, a widget reaching past the widget that holds it (a
// field past a page's edge, a column past its list's). One line for each.
inline void FindCutWidgets(GtkWidget* widget, std::vector<std::string>& cut) {
  if (!gtk_widget_get_mapped(widget)) return;
  GtkAllocation own;
  gtk_widget_get_allocation(widget, &own);
  if (GTK_IS_LABEL(widget)) {
    const char* text = gtk_label_get_text(GTK_LABEL(widget));
    if (own.width < GtkTextWidth(widget, text)) cut.push_back("\"" + std::string(text) + "\" is cut");
  }
  if (GTK_IS_ENTRY(widget)) {
    const char* text = gtk_entry_get_text(GTK_ENTRY(widget));
    GdkRectangle area;
    gtk_entry_get_text_area(GTK_ENTRY(widget), &area);
    if (area.width < GtkTextWidth(widget, text)) cut.push_back("the field of \"" + std::string(text) + "\" is too narrow");
  }
  if (GTK_IS_TREE_VIEW(widget)) FindCutCells(GTK_TREE_VIEW(widget), cut);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent && !GTK_IS_WINDOW(widget)) {
    GtkAllocation outer;
    gtk_widget_get_allocation(parent, &outer);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, parent, 0, 0, &x, &y);
    if (x < 0 || x + own.width > outer.width || y < 0 || y + own.height > outer.height) {
      std::string what = G_OBJECT_TYPE_NAME(widget);
      GtkWidget* child = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
      if (child && GTK_IS_LABEL(child)) what += " \"" + std::string(gtk_label_get_text(GTK_LABEL(child))) + "\"";
      cut.push_back(what + " at " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(own.width) + "x" +
                    std::to_string(own.height) + " lies outside its " + G_OBJECT_TYPE_NAME(parent) + " of " +
                    std::to_string(outer.width) + "x" + std::to_string(outer.height));
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* inner, gpointer found) { FindCutWidgets(inner, *static_cast<std::vector<std::string>*>(found)); },
        &cut);
  }
}

inline std::vector<std::string> CutWidgets(wxWindow* window) {
  std::vector<std::string> cut;
  FindCutWidgets(window->GetHandle(), cut);
  return cut;
}

// What the screen shows of `window`, RGBA, top row first; empty when it cannot be read.
inline cv::Mat4b WindowPicture(const wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  const std::vector<std::uint32_t> rgb = ScreenPixels(0, r.GetRight() + 1, r.GetBottom() + 1);
  cv::Mat4b picture;
  if (rgb.empty()) return picture;
  picture.create(r.height, r.width);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const std::uint32_t p = rgb[std::size_t(r.y + y) * std::size_t(r.GetRight() + 1) + std::size_t(r.x + x)];
      picture(y, x) = cv::Vec4b((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, 255);
    }
  return picture;
}

}  // namespace yoreva::testing
