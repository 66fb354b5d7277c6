#pragma once
// The creator's scene list in the scene view: the song's scenes by name, one row each in the
// model's order, the current one highlighted. A click on a row makes that scene current through a
// queued SceneEvent (EVT_SCENE_SELECT), which the creator's handler takes. The rows and the model
// come from the creator's handler. Adding, duplicating, renaming and re-ordering scenes come with
// the full list. GUI thread only.
#include "app/creator/StandInWindow.h"

#include <memory>
#include <vector>

namespace yoreva::core {
class Model;
}

namespace yoreva::app {

class SceneSelectPanel : public StandInWindow {
 public:
  static constexpr int kWindowId = 6030;
  using Row = SceneRow;

  SceneSelectPanel(wxWindow* parent, const wxSize& size, const wxString& name);
  ~SceneSelectPanel() override;

  // Stores a scene that differs from the current one (nothing is sent) and shows it.
  void SetSelection(const std::shared_ptr<core::Scene>& scene);
  // SetSelection, then queues an EVT_SCENE_SELECT with the scene on the panel.
  void SelectAndNotify(const std::shared_ptr<core::Scene>& scene);
  // The list shows every row; nothing to scroll.
  void ScrollToSelection() {}
  // Places the rows and writes their names.
  void UpdateLayout() { ShowScenes(rows, selected); }

  std::vector<Row> rows;
  std::shared_ptr<core::Model> model;
  std::shared_ptr<core::Scene> selected;

 private:
  void OnLeftDown(wxMouseEvent& event);
};

}  // namespace yoreva::app
