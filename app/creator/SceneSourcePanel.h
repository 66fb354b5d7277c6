#pragma once
// The creator's scene palette in the timeline view: the song's scenes by name, one row each in
// the model's order. The rows and the model come from the creator's handler; dragging a scene onto
// the timeline comes with the full palette. GUI thread only.
#include "app/creator/StandInWindow.h"

#include <memory>
#include <vector>

namespace yoreva::core {
class Model;
}

namespace yoreva::app {

class SceneSourcePanel : public StandInWindow {
 public:
  static constexpr int kWindowId = 6035;
  using Row = SceneRow;

  SceneSourcePanel(wxWindow* parent, const wxSize& size, const wxString& name);
  ~SceneSourcePanel() override;

  // Places the rows and writes their names.
  void UpdateLayout() { ShowScenes(rows, nullptr); }

  std::vector<Row> rows;
  std::shared_ptr<core::Model> model;
};

}  // namespace yoreva::app
