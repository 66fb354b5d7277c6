#pragma once
// Context menus of the program's windows. GUI thread.
#include <wx/menu.h>
#include <wx/window.h>

namespace yoreva::app {

// Pops `menu` up over `window` at the pointer through the application's popup_menu_function and
// answers the chosen id (wxID_NONE when dismissed); a window hosted without the program's
// application object gets the toolkit's own popup.
int PopupContextMenu(wxWindow* window, wxMenu* menu);

}  // namespace yoreva::app
