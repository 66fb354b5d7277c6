/*
 * Answers display queries through one provider slot for the whole process and turns GDK's monitor
 * signal into `changed`. Callers share ownership of the provider, so putting in another does not
 * destroy one still held. Without a default screen the system's provider still answers queries but
 * connects to no signal.
 */
#include "app/component/Displays.h"

#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/window.h>

namespace yoreva::app {

namespace {

std::shared_ptr<DisplayProvider>& provider() {
  static std::shared_ptr<DisplayProvider> p;
  return p;
}

void on_monitors_changed(GdkScreen*, gpointer data) { static_cast<SystemDisplayProvider*>(data)->changed(); }

}  // namespace

SystemDisplayProvider::SystemDisplayProvider() {
  if (GdkScreen* screen = gdk_screen_get_default()) {
    handler_ = g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), this);
  }
}

// GDK holds a bare pointer to this object, so the handler must be disconnected before the object
// goes.
SystemDisplayProvider::~SystemDisplayProvider() {
  GdkScreen* screen = gdk_screen_get_default();
  if (handler_ != 0 && screen != nullptr) g_signal_handler_disconnect(screen, handler_);
}

std::vector<wxRect> SystemDisplayProvider::GetDisplays() {
  std::vector<wxRect> displays;
  const unsigned int count = wxDisplay::GetCount();
  for (unsigned int i = 0; i < count; ++i) displays.push_back(wxDisplay(i).GetGeometry());
  return displays;
}

int SystemDisplayProvider::GetDisplayOf(const wxWindow* window) {
  return window != nullptr ? wxDisplay::GetFromWindow(window) : -1;
}

std::shared_ptr<DisplayProvider> GetDisplayProvider() {
  if (!provider()) provider() = std::make_shared<SystemDisplayProvider>();
  return provider();
}

void SetDisplayProvider(std::shared_ptr<DisplayProvider> p) { provider() = std::move(p); }

}  // namespace yoreva::app
