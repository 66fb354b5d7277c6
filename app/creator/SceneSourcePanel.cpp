#include "app/creator/SceneSourcePanel.h"

#include <wx/intl.h>

namespace yoreva::app {

SceneSourcePanel::SceneSourcePanel(wxWindow* parent, const wxSize& size, const wxString& name)
    : StandInWindow(parent, kWindowId, size, name, _("Scene list")) {}

SceneSourcePanel::~SceneSourcePanel() = default;

}  // namespace yoreva::app
