#pragma once
// The window of the current scene's visual effects with their parameters. It keeps the song model
// and the scene; the effect panels come with the full dialog. GUI thread only.
#include <wx/dialog.h>

#include <memory>

namespace yoreva::core {
class Model;
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

class VisualEffectDialog : public wxDialog {
 public:
  // Builds the window; it is not shown.
  explicit VisualEffectDialog(wxWindow* parent);
  ~VisualEffectDialog() override;

  void SetModel(const std::shared_ptr<core::Model>& song) { model = song; }
  // The scene (may be empty) whose effects are shown.
  void SetScene(const std::shared_ptr<core::Scene>& shown) { scene = shown; }

  std::shared_ptr<core::Model> model;
  std::shared_ptr<core::Scene> scene;
};

}  // namespace yoreva::app
