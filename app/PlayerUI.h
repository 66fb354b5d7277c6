#pragma once
// The player's mode handler: setlists are made, opened and saved here. The setlist panel and the
// timeline view join it as they are built. GUI thread only.
#include "app/YorevaUIHandler.h"

#include <memory>

namespace yoreva::app {

class PlayerUI : public YorevaUIHandler {
 public:
  PlayerUI(wxWindow* frame, std::shared_ptr<core::Core> core);
  ~PlayerUI() override;

  bool CanNew() override { return true; }
  bool CanSave() override { return true; }
  bool CanOpen() override { return true; }
  std::shared_ptr<Project> NewProject() override;
  std::shared_ptr<Project> LoadProject(const std::wstring& name, const std::wstring& folder, const std::wstring& path,
                                       bool readonly, const ProjectProgress& progress) override;
  // Keeps a setlist project (anything else counts as none) and hands its session to the engine.
  void SetProject(const std::shared_ptr<Project>& project) override;
  // While on, the setlist cannot be changed (its add and remove buttons are hidden).
  void SetExhibition(bool on) override { exhibition = on; }
  std::wstring AskSavePath(wxWindow* parent) override;
  std::wstring AskOpenPath(wxWindow* parent) override;

  wxWindow* frame;
  bool exhibition = false;
  std::shared_ptr<PlayerProject> project;
};

}  // namespace yoreva::app
