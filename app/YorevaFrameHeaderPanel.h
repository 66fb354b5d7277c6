#pragma once
// The dark strip across the top of the main window: the logotype, the tool buttons Home, New,
// Save, Open and Setting, the view buttons Scene and Timeline and the full-screen-edit button.
// It handles no command itself: each button sends a button command with its id, which climbs to
// the main window. GUI thread only.
#include "common/ui/ywButton.h"

#include <wx/panel.h>

namespace yoreva::app {

// The buttons' window ids.
enum HeaderButtonId : int {
  kIdHome = 5122,           // wxID_HOME
  kIdNew = 5002,            // wxID_NEW
  kIdSaveAs = 5004,         // wxID_SAVEAS: the header's Save always asks for a path
  kIdOpen = 5000,           // wxID_OPEN
  kIdPreferences = 5022,    // wxID_PREFERENCES
  kIdSceneView = 6025,
  kIdTimelineView = 6026,
  kIdFullScreenEdit = 6011,
};

// A labelled tool button of the strip, 50 x 55: its picture fills it from the top-left corner
// and the label is centred in a band 15 high from 33 down.
class ToolButton : public ui::ywButton {
 public:
  ToolButton(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& label, const ui::ResIcon& picture);

  void CalcLayout(wxDC& dc, wxPoint& iconPosition, wxPoint& labelPosition) override;
};

class YorevaFrameHeaderPanel : public wxPanel {
 public:
  explicit YorevaFrameHeaderPanel(wxWindow* parent);

  // Shows or hides Home, New, Save, Open, Setting and full-screen edit; Scene and Timeline stay
  // as they are.
  void ShowButtons(bool show);

  ui::ywButton* scene_button;
  ui::ywButton* timeline_button;
  // -1 until the main window sets 0, 1 or 2.
  int view_mode = -1;
  ToolButton* home_button;
  ToolButton* new_button;
  ToolButton* save_button;
  ToolButton* open_button;
  ToolButton* setting_button;
  ui::ywButton* full_screen_edit_button;

 private:
  void OnPaint(wxPaintEvent& event);
};

}  // namespace yoreva::app
