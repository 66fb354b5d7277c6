#pragma once
// The creator's mode handler: songs are made, opened and saved here, and the song's editing state
// (scene or timeline, the scene being edited, copying) is kept in step with the main window's view.
// The creator's panels join it as they are built; until then the scene view is the stage holder
// alone. GUI thread only.
#include "app/YorevaUIHandler.h"
#include "app/component/PlayerHolder.h"
#include "app/creator/SourceModels.h"

#include <wx/sizer.h>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>

namespace yoreva::core {
class Scene;
}

namespace yoreva::app {

class CreatorUI : public YorevaUIHandler {
 public:
  // `frame` is the main window (parent of dialogs, target of executed commands); `holder` the
  // stage holder.
  CreatorUI(wxWindow* frame, PlayerHolder* holder, std::shared_ptr<core::Core> core);
  ~CreatorUI() override;

  bool CanNew() override { return true; }
  bool CanSave() override { return project != nullptr; }
  bool CanOpen() override { return true; }
  // Scene mode: the stage's selected items go to the clipboard; timeline mode: the selected cues.
  void Copy() override;
  // Timeline mode: the copied cues are added as one edit. Items wait for the command that adds
  // copies of items.
  void Paste() override;
  std::shared_ptr<Project> NewProject() override;
  std::shared_ptr<Project> LoadProject(const std::wstring& name, const std::wstring& folder, const std::wstring& path,
                                       bool readonly, const ProjectProgress& progress) override;
  // Keeps a song project (anything else counts as none), gives it the handler's edit target and
  // makes its first scene the edited one, so that the song plays.
  void SetProject(const std::shared_ptr<Project>& project) override;
  void ApplySelection(const SelectionChange& change) override;
  std::wstring AskSavePath(wxWindow* parent) override;
  std::wstring AskOpenPath(wxWindow* parent) override;

  // The layout of the scene view around the stage holder, built anew on every call.
  wxBoxSizer* BuildLayout(wxWindow* frame, wxWindow* holder);
  // 0 scene, 1 timeline, anything else neither (the player's view); the holder shows the
  // position and time in the timeline only.
  void SetEditTarget(std::int32_t mode);
  // Makes the scene (may be empty) the project's edited scene.
  void SelectScene(const std::shared_ptr<core::Scene>& scene);
  // New cues made from the cue clipboard, inserted as one edit through the main window.
  void PasteCues();

  wxWindow* frame;
  PlayerHolder* holder;
  std::int32_t edit_target = -1;
  std::shared_ptr<CreatorProject> project;
  // The image and sound libraries of the palettes.
  ImageSourceModel image_source_model;
  SoundSourceModel sound_source_model;
};

}  // namespace yoreva::app
