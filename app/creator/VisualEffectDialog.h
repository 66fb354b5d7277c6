#pragma once
// The window of the current scene's visual effects, one panel per effect with its name, an "X"
// that removes it, an "on" box and one row per parameter (label, slider and number field, the
// parameter byte 0 to 255). "+" adds an effect from a file the user picks; ".yvfx" files dropped
// on the window are added too. These are direct edits of the song, without undo entries. It
// follows the scene's chain through the scene's signal. GUI thread only.
#include <boost/signals2/connection.hpp>
#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

class wxButton;
class wxCheckBox;
class wxScrolledWindow;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace yoreva::core {
class Model;
class Scene;
class VisualEffect;
}  // namespace yoreva::core

namespace yoreva::app {

class VisualEffectConfigPanel;

class VisualEffectDialog : public wxDialog {
 public:
  // Takes file lists; the answer is a copy while a regular ".yvfx" file or a folder is among them
  // (for the files of another program, whose names come only with the drop: any file list).
  class DropTarget : public wxDropTarget {
   public:
    explicit DropTarget(VisualEffectDialog* dialog);
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
    // Adds every regular ".yvfx" file in order, at the end of the chain.
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;

   private:
    VisualEffectDialog* dialog_;
    wxFileDataObject* files_;
  };

  // Builds the window; it is not shown.
  explicit VisualEffectDialog(wxWindow* parent);
  ~VisualEffectDialog() override;

  void SetModel(const std::shared_ptr<core::Model>& song);
  // The scene (may be empty) whose effects are shown; rebuilds even for the same scene.
  void SetScene(const std::shared_ptr<core::Scene>& shown);
  // Makes the panels match the copy of the chain, keeping each effect's panel.
  void Rebuild();
  // Copies the scene's chain again and rebuilds.
  void RefreshFromScene();
  // Appends the effect of the file at `path`, compiled and at its declared defaults; nothing
  // without a song and a scene, or when the file does not load.
  void AddVisualEffect(const std::wstring& path);
  // Takes every entry of the effect out of the chain.
  void RemoveEffect(const std::shared_ptr<core::VisualEffect>& effect);

  wxButton* add_button = nullptr;
  wxScrolledWindow* scrolled = nullptr;
  std::vector<VisualEffectConfigPanel*> panels;
  std::shared_ptr<core::Model> model;
  std::shared_ptr<core::Scene> scene;
  std::vector<std::shared_ptr<core::VisualEffect>> effects;
  boost::signals2::scoped_connection scene_connection;

 private:
  void OnAdd(wxCommandEvent& event);
  void OnUpdateAdd(wxUpdateUIEvent& event);

  wxDECLARE_EVENT_TABLE();
};

class VisualEffectConfigPanel : public wxPanel {
 public:
  struct Row {
    wxStaticText* label = nullptr;
    wxSlider* slider = nullptr;
    wxTextCtrl* field = nullptr;
  };

  VisualEffectConfigPanel(wxWindow* parent, std::shared_ptr<core::VisualEffect> effect,
                          std::shared_ptr<core::Scene> scene);
  ~VisualEffectConfigPanel() override;

  // Copies the effect's state into the controls.
  void UpdateValues();
  // A number typed into row i's field: truncated toward zero and clamped to 0..255 into field,
  // slider and effect; any other text gets the slider's value back.
  void SetParamText(std::size_t index, const wxString& text);
  // Stores byte i of the effect's parameters.
  void SetParam(std::size_t index, int value);

  wxStaticText* name_label = nullptr;
  wxCheckBox* on_box = nullptr;
  wxButton* remove_button = nullptr;
  std::vector<Row> rows;
  std::shared_ptr<core::VisualEffect> effect;
  std::shared_ptr<core::Scene> scene;

 private:
  void OnCheck(wxCommandEvent& event);
  void OnSlider(wxScrollEvent& event, std::size_t index);
  void OnTextEnter(wxCommandEvent& event, std::size_t index);
  void OnTextKillFocus(wxFocusEvent& event, std::size_t index);
};

}  // namespace yoreva::app
