#pragma once
// The window of the song's four shader slots and the current scene's setting of each. It keeps
// the engine, the song model and the scene it shows, and its title; the slot rows come with the
// full dialog. GUI thread only.
#include <wx/dialog.h>

#include <memory>
#include <string>

namespace yoreva::core {
class Core;
class Model;
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

class ShaderSettingDialog : public wxDialog {
 public:
  // Builds the window; it is neither shown nor loaded.
  ShaderSettingDialog(wxWindow* parent, std::shared_ptr<core::Core> core);
  ~ShaderSettingDialog() override;

  // The two parts of the title: the project's name and the scene's.
  void UpdateTitle(const std::wstring& project, const std::wstring& scene);
  // The song model (may be empty).
  void Load(std::shared_ptr<core::Model> song) { model = std::move(song); }
  // The scene whose settings are shown (may be empty).
  void UpdateControls(std::shared_ptr<core::Scene> shown) { scene = std::move(shown); }

  std::wstring project_title;
  std::wstring scene_title;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<core::Model> model;
  std::shared_ptr<core::Scene> scene;
};

}  // namespace yoreva::app
