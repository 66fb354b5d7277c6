/*
 * Chooses the popup at each call; an App whose popup_menu_function is unset also falls through to
 * the toolkit's.
 */
#include "app/component/ContextMenu.h"

#include "app/App.h"

namespace yoreva::app {

int PopupContextMenu(wxWindow* window, wxMenu* menu) {
  auto* app = dynamic_cast<App*>(wxApp::GetInstance());
  if (app && app->popup_menu_function) return app->popup_menu_function(window, menu, wxDefaultPosition);
  return window->GetPopupMenuSelectionFromUser(*menu);
}

}  // namespace yoreva::app
