// A style rule of the toolkit's theme for one native control, for controls that the layouts make
// smaller than the theme's least size (a slider 18 pixels high, a button 18 pixels square): the
// theme's margins and paddings would leave nothing of them to draw.
#pragma once

#include <wx/window.h>

#include <map>
#include <string>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace yoreva::ui {

// Adds `css` (rules for the control's node, e.g. "button { padding: 0; }") to `window`'s native
// control; each text is parsed once. On the GUI thread.
inline void AddWidgetStyle(wxWindow* window, const char* css) {
#ifdef __WXGTK__
  static std::map<std::string, GtkCssProvider*> providers;
  GtkCssProvider*& provider = providers[css];
  if (!provider) {
    provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  }
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window->GetHandle())),
                                 GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
#else
  (void)window;
  (void)css;
#endif
}

// The rule of a slider in an 18-pixel row: a smaller knob and no margins.
constexpr const char* kCompactSliderStyle =
    "scale { margin: 0; padding: 0 6px; min-height: 0; }"
    "scale trough { margin: 0; min-height: 4px; }"
    "scale slider { margin: -5px; min-width: 14px; min-height: 14px; }";
// The rule of a button too small for the theme's padding: its label fills it. Without the theme's
// transition, which would take it there through paddings larger than the button.
constexpr const char* kCompactButtonStyle = "button { padding: 0; min-width: 0; min-height: 0; transition: none; }";
// The rule of a text field too narrow for the theme's padding: three digits fit in 30 DIP.
constexpr const char* kCompactFieldStyle = "entry { padding-left: 2px; padding-right: 2px; min-width: 0; }";

}  // namespace yoreva::ui
