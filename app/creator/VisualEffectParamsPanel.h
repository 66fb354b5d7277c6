#pragma once
// One effect of the scene's effect chain in the chain editor: its banner and name, a remove
// button (id 6001, handled by the chain editor), an on/off toggle, an "Edit" button (id 6002)
// with the experimental effect editor, and one slider per parameter the effect's shader declares,
// in columns of at most four. A slider maps 0..255 onto the parameter byte; the bytes change live
// while a slider moves and the gesture becomes one undoable command when it ends. The panel drags
// itself (VisualEffectParamsPanelDataObject) to another place of the chain. GUI thread only; lock
// order: the effect's lock, then its shader's.
#include "common/ui/CairoRenderer.h"

#include <boost/signals2/connection.hpp>
#include <opencv2/core.hpp>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/weakref.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace yoreva::core {
class Scene;
class VisualEffect;
}  // namespace yoreva::core

namespace yoreva::ui {
class StaticImage;
class ywButton;
class ywStaticText;
}  // namespace yoreva::ui

namespace yoreva::app {

class ICommand;
class ShaderEditorDialog;

class VisualEffectParamsPanel : public wxPanel {
 public:
  static constexpr int kIdRemove = 6001;
  static constexpr int kIdEdit = 6002;

  VisualEffectParamsPanel(wxWindow* parent, std::shared_ptr<core::VisualEffect> effect,
                          std::shared_ptr<core::Scene> scene);
  ~VisualEffectParamsPanel() override;

  // Makes name, banner and parameter rows anew from the effect's compiled shader.
  void BuildParams();
  // Shows the effect's on flag and parameter bytes; bytes missing for declared parameters are
  // added as 0 and stored.
  void UpdateValues();
  // Writes parameter byte `index` live, opening the gesture's command at its first change.
  void SetParam(std::size_t index, int value);

  const std::shared_ptr<core::VisualEffect>& effect() const { return effect_; }

  ui::ywStaticText* name_label = nullptr;
  ui::StaticImage* banner_view = nullptr;
  ui::ywButton* on_off = nullptr;
  ui::ywButton* remove = nullptr;
  ui::ywButton* edit = nullptr;  // null without the experimental effect editor
  std::vector<std::pair<ui::ywStaticText*, wxSlider*>> rows;
  wxWeakRef<ShaderEditorDialog> editor;

 private:
  void OnMotion(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnOnOff(wxCommandEvent& event);
  void OnEdit(wxCommandEvent& event);
  void OnSliderScroll(wxScrollEvent& event, std::size_t index);
  void OnSliderChanged(wxScrollEvent& event, std::size_t index);
  // The picture under the pointer while the panel is dragged: banner and name on black.
  wxBitmap DragPicture();

  std::shared_ptr<core::VisualEffect> effect_;
  std::shared_ptr<core::Scene> scene_;
  boost::signals2::scoped_connection shader_connection_;
  boost::signals2::scoped_connection on_connection_;
  boost::signals2::scoped_connection params_connection_;
  std::wstring name_;
  cv::Mat4b banner_;
  bool drag_armed_ = false;
  bool dragging_ = false;
  std::shared_ptr<ICommand> pending_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
