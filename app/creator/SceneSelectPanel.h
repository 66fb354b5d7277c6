#pragma once
// The creator's scene list in the scene view: a vertically scrolled, cairo-drawn column of the
// song's scenes under a "Scene list" header with an add and a remove button, one row each in the
// model's order, the current one highlighted and wider. A left or right press on a row makes its
// scene current through a queued SceneEvent (EVT_SCENE_SELECT), which the creator's handler
// takes; a double click renames a scene in place; the buttons and the context menu add, duplicate
// and remove scenes through the undoable scene commands; the current row dragged to another place
// re-orders the list. Re-ordering and renaming write the model directly (no undo entry) and mark
// the song modified. The rows and the model come from the creator's handler. GUI thread only.
#include "common/ui/ScrolledWindow.h"

#include <wx/dnd.h>

#include <memory>
#include <vector>

class wxTextCtrl;

namespace yoreva::core {
class Model;
class Scene;
}  // namespace yoreva::core

namespace yoreva::ui {
class ywButton;
}

namespace yoreva::app {

template <class T>
class SharedPtrDataObject;

class SceneSelectPanel : public ui::ScrolledWindow {
 public:
  static constexpr int kWindowId = 6030;
  using ScenePtr = std::shared_ptr<core::Scene>;
  class DropTarget;

  struct Row {
    ScenePtr scene;
    wxRect rect;  // DIP, content coordinates
  };

  SceneSelectPanel(wxWindow* parent, const wxSize& size, const wxString& name);
  ~SceneSelectPanel() override;

  // Stores a scene that differs from the current one (nothing is sent) and shows it.
  void SetSelection(const ScenePtr& scene);
  // SetSelection, then queues an EVT_SCENE_SELECT with the scene on the panel.
  void SelectAndNotify(const ScenePtr& scene);
  // Scrolls the current row into the view.
  void ScrollToSelection();
  // Places the rows (the current one wider), sets the content size and repaints.
  void UpdateLayout();
  // The row holding a content point (DIP); null off the rows.
  const Row* RowAt(const wxPoint& point) const;
  // A window point as a content point in DIP; (-1, -1) outside the view.
  wxPoint ContentPoint(const wxPoint& point) const;
  // Row `index` in window pixels as it is scrolled now.
  wxRect RowRect(int index) const;
  bool CanRemove() const { return rows.size() >= 2; }

  // The scene commands, run as undoable edits; each new scene becomes current.
  void AddScene(const ScenePtr& reference, const ScenePtr& insert_after);
  void DuplicateScene(const ScenePtr& scene);
  void RemoveScene(const ScenePtr& scene);
  // Stores the name field's text as the renamed scene's name and closes the field.
  void EndRename();

  void DrawBackground(cairo_t* context, const wxSize& size) override;
  void DrawContents(cairo_t* context, const wxSize& contentSize) override;

  ui::ywButton* add_button = nullptr;
  ui::ywButton* remove_button = nullptr;
  std::vector<Row> rows;
  std::shared_ptr<core::Model> model;
  ScenePtr selected;
  ScenePtr pressed;
  ScenePtr hovered;
  ScenePtr dragged;
  ScenePtr insert_before;
  wxTextCtrl* name_field = nullptr;
  ScenePtr rename_scene;

 private:
  void OnAdd(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  void OnUpdateRemove(wxUpdateUIEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void OnScroll(wxScrollEvent& event);

  wxBitmap RenderRow(const ScenePtr& scene, const wxSize& size, const wxColour& fill, int text_x);
  void DrawRow(cairo_t* context, const ScenePtr& scene, const wxRect& at, const wxColour& fill);

  wxDECLARE_EVENT_TABLE();
};

class SceneSelectPanel::DropTarget : public wxDropTarget {
 public:
  explicit DropTarget(SceneSelectPanel* panel);
  ~DropTarget() override;

  // The scene before which `scene` would land at content point `point`: the scene itself for no
  // move, empty for the end.
  ScenePtr FindInsertBefore(const ScenePtr& scene, const wxPoint& point) const;

  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
  void OnLeave() override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

 protected:
  SharedPtrDataObject<core::Scene>* data_ = nullptr;  // owned by the target

 private:
  SceneSelectPanel* panel_;
};

}  // namespace yoreva::app
