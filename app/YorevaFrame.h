#pragma once
// The main window "YOREVA". For now it starts the engine when it is made and stops it when it
// closes, holds the player holder and the creator's source models, and records the calls that
// start-up makes on it in the log ("[frame] ..."): the project it takes, the view and
// full-screen modes, the page windows and the start of a performance.
#include "app/component/PlayerHolder.h"
#include "app/creator/SourceModels.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>

namespace yoreva::core {
class Core;
}

namespace yoreva::app {

class HomeDialog;
class Project;
class WelcomeDialog;

class YorevaFrame : public wxFrame {
 public:
  // Starts the engine thread and returns once it has set itself up.
  explicit YorevaFrame(const std::shared_ptr<core::Core>& core);
  ~YorevaFrame() override;

  void SetProject(const std::shared_ptr<Project>& project);
  // 0 creator scene view, 1 creator timeline view, 2 player view.
  void SetUIMode(int mode);
  // 0 off, 1 full screen, 2 full-screen edit.
  void SetFullScreenMode(int mode);
  void ShowWelcomeDialog();
  void ShowHomeDialog();
  void StartPerformance();

  PlayerHolder* GetPlayerHolder() const { return holder_; }
  ImageSourceModel& GetImageSourceModel() { return image_source_model_; }
  SoundSourceModel& GetSoundSourceModel() { return sound_source_model_; }
  const std::shared_ptr<Project>& GetProject() const { return project_; }

 private:
  // Stops the camera and the engine, then goes.
  void OnClose(wxCloseEvent& event);

  std::shared_ptr<core::Core> core_;
  std::shared_ptr<Project> project_;
  PlayerHolder* holder_;
  ImageSourceModel image_source_model_;
  SoundSourceModel sound_source_model_;
  wxWeakRef<HomeDialog> home_;
  wxWeakRef<WelcomeDialog> welcome_;
};

}  // namespace yoreva::app
