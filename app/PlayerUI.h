#pragma once
// The player's mode handler: setlists are made, opened and saved here. It makes the player's two
// panels once, as children of the main window: the setlist at the left and a timeline view above
// the stage; the main window shows them in the player's view only. A song picked in the setlist
// becomes the setlist project's current song, and the timeline view follows the session that then
// plays. GUI thread only.
#include "app/YorevaUIHandler.h"

#include <memory>

namespace yoreva::app {

class SongEvent;
class SongSelectPanel;
class TimelineView;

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
  // Binds a setlist project (anything else counts as none) to the setlist and the timeline view,
  // marking the project's current song in the setlist without telling anyone.
  void SetProject(const std::shared_ptr<Project>& project) override;
  // While on, the setlist cannot be changed: its add and remove buttons are hidden and no song is
  // dragged.
  void SetExhibition(bool on) override;
  std::wstring AskSavePath(wxWindow* parent) override;
  std::wstring AskOpenPath(wxWindow* parent) override;

  std::shared_ptr<PlayerProject> project;
  SongSelectPanel* setlist = nullptr;
  TimelineView* timeline_view = nullptr;

 private:
  void OnSongSelect(SongEvent& event);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
