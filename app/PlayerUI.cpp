/*
 * Keeps the setlist's marked song, the timeline view and the engine's session in step with the
 * player's project. SetProject binds all three at once; a pick in the setlist reaches
 * OnSongSelect, which lets the project choose the session and then points the timeline at it.
 * LoadProject touches no panel, since it runs on a worker.
 */
#include "app/PlayerUI.h"

#include "app/FileDialogs.h"
#include "app/component/Events.h"
#include "app/component/TimelineView.h"
#include "app/player/SongSelectPanel.h"
#include "common/ui/ywButton.h"
#include "core/engine/Core.h"
#include "core/engine/TimelineSession.h"
#include "core/model/Setlist.h"
#include "core/model/Song.h"

namespace yoreva::app {

// clang-format off
wxBEGIN_EVENT_TABLE(PlayerUI, YorevaUIHandler)
  YOREVA_EVT_SONG_SELECT(wxID_ANY, PlayerUI::OnSongSelect)
wxEND_EVENT_TABLE()
// clang-format on

PlayerUI::PlayerUI(wxWindow* frame, std::shared_ptr<core::Core> engine) : YorevaUIHandler(std::move(engine)) {
  // Only the width is given here and only the height for the timeline; -1 leaves the other side
  // open.
  setlist = new SongSelectPanel(frame, frame->FromDIP(wxSize(160, -1)), "panel");
  setlist->engine = core;
  timeline_view = new TimelineView(frame, frame->FromDIP(wxSize(-1, 86)), 0, "timeline");
}

PlayerUI::~PlayerUI() { project.reset(); }

std::shared_ptr<Project> PlayerUI::NewProject() { return PlayerProject::New(core); }

std::shared_ptr<Project> PlayerUI::LoadProject(const std::wstring& name, const std::wstring& folder,
                                               const std::wstring& path, bool readonly,
                                               const ProjectProgress& progress) {
  return PlayerProject::Load(core, name, folder, path, readonly, progress);
}

void PlayerUI::SetProject(const std::shared_ptr<Project>& given) {
  // A project of another kind casts to null, which empties the setlist and the timeline. The
  // engine's session is then left as it was.
  const std::shared_ptr<PlayerProject> next = std::dynamic_pointer_cast<PlayerProject>(given);
  setlist->playlist = next ? next->playlist : nullptr;
  // The reload forgets the current song.
  setlist->Reload();
  const std::shared_ptr<core::Song> song = next ? next->song : nullptr;
  if (setlist->current_song != song) {
    setlist->current_song = song;
    setlist->LayoutRows();
    setlist->Refresh();
  }
  timeline_view->SetTimeline(next ? std::dynamic_pointer_cast<core::TimelineSession>(next->session) : nullptr);
  project = next;
  // The loader runs on a worker: the session reaches the engine here, on the GUI thread.
  if (project && core) core->setSession(core::ui_thread_tag(), project->session);
}

void PlayerUI::SetExhibition(bool on) {
  setlist->exhibition = on;
  setlist->add_button->Show(!on);
  setlist->remove_button->Show(!on);
  setlist->Layout();
}

std::wstring PlayerUI::AskSavePath(wxWindow* parent) {
  // Without a project no dialog opens and the path is empty.
  if (!project) return {};
  return SaveSetlistFileDialog(parent, project->GetFolder(), project->GetName());
}

std::wstring PlayerUI::AskOpenPath(wxWindow* parent) { return OpenSetlistFileDialog(parent); }

void PlayerUI::OnSongSelect(SongEvent& event) {
  if (!project) return;
  // Must come first: SetSong puts the song's session into the engine, and the timeline is read
  // back from there.
  project->SetSong(event.song);
  timeline_view->SetTimeline(std::dynamic_pointer_cast<core::TimelineSession>(core ? core->GetSession() : nullptr));
}

}  // namespace yoreva::app
