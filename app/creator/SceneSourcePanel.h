#pragma once
// The creator's scene palette in the timeline view: a vertically scrolled, cairo-drawn column of
// the song's scenes under a "Scene list" header, one outlined row with a grip each, in the model's
// order. A press on a row drags its scene at once ("SceneDataObject"); the timeline view turns a
// dropped scene into a new cue. The palette changes nothing itself. The rows come from the
// creator's handler. GUI thread only.
#include "common/ui/ScrolledWindow.h"

#include <memory>
#include <vector>

namespace yoreva::core {
class Model;
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

class SceneSourcePanel : public ui::ScrolledWindow {
 public:
  static constexpr int kWindowId = 6035;

  struct Row {
    std::shared_ptr<core::Scene> scene;
    wxRect rect;  // DIP, content coordinates
  };

  SceneSourcePanel(wxWindow* parent, const wxSize& size, const wxString& name);
  ~SceneSourcePanel() override;

  // Places the rows one under the other over the view width and sets the content size; no repaint.
  void UpdateLayout();
  // The row holding a window point; null off the rows.
  const Row* RowAtWindowPoint(const wxPoint& point) const;
  // Row `index` in window pixels as it is scrolled now.
  wxRect RowRect(int index) const;
  // Draws a row's picture (outline, fill, name) over the whole of `dc`.
  void DrawRow(wxDC& dc, const std::shared_ptr<core::Scene>& scene, bool hovered);

  void DrawBackground(cairo_t* context, const wxSize& size) override;
  void DrawContents(cairo_t* context, const wxSize& contentSize) override;

  std::weak_ptr<core::Scene> hovered;
  std::vector<Row> rows;
  std::shared_ptr<core::Model> model;

 private:
  void OnSize(wxSizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);

  wxBitmap RenderRow(const std::shared_ptr<core::Scene>& scene, const wxSize& size, bool hovered);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
