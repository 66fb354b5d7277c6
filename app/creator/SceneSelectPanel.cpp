#include "app/creator/SceneSelectPanel.h"

#include "app/component/Events.h"

#include <wx/intl.h>

namespace yoreva::app {

SceneSelectPanel::SceneSelectPanel(wxWindow* parent, const wxSize& size, const wxString& name)
    : StandInWindow(parent, kWindowId, size, name, _("Scene list")) {
  Bind(wxEVT_LEFT_DOWN, &SceneSelectPanel::OnLeftDown, this);
  Bind(wxEVT_RIGHT_DOWN, &SceneSelectPanel::OnLeftDown, this);
}

SceneSelectPanel::~SceneSelectPanel() = default;

void SceneSelectPanel::SetSelection(const std::shared_ptr<core::Scene>& scene) {
  if (scene == selected) return;
  selected = scene;
  ScrollToSelection();
  UpdateLayout();
}

void SceneSelectPanel::SelectAndNotify(const std::shared_ptr<core::Scene>& scene) {
  SetSelection(scene);
  SceneEvent event(EVT_SCENE_SELECT, GetId(), scene);
  event.SetEventObject(this);
  GetEventHandler()->AddPendingEvent(event);
}

void SceneSelectPanel::OnLeftDown(wxMouseEvent& event) {
  const int row = RowAt(event.GetPosition());
  if (row >= 0 && static_cast<std::size_t>(row) < rows.size()) SelectAndNotify(rows[static_cast<std::size_t>(row)].scene);
  event.Skip();
}

}  // namespace yoreva::app
