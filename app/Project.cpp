/*
 * Implements the open document of the creator and of the player: its file identity, its undo
 * history and the session through which the engine plays it. Loading builds a project but leaves
 * the engine's session alone, which the GUI thread sets later. Transport calls share one helper
 * that reads the status and issues the command under the session's lock. The creator makes a new
 * session when the edit target or the edited scene changes, the player when another song is
 * picked, and both carry playback over. A save moves the file identity only after the write has
 * succeeded.
 */
#include "app/Project.h"

#include "app/RecentFiles.h"
#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/ModelSave.h"
#include "core/model/Scene.h"
#include "core/model/Song.h"

#include <boost/thread/lock_types.hpp>

#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>

namespace yoreva::app {

namespace {

using core::Status;

// Runs one task on the engine thread and waits for it: every task queued before it (the texture
// and effect set-up of a load) has then run. Never call it on the engine thread.
void WaitForEngine(core::Core& core) {
  // Shared with the task, so the promise still exists while set_value finishes on the engine
  // thread, even if this function has already returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ready = done->get_future();
  core.post([done] { done->set_value(); });
  ready.wait();
}

// Turns a null container into an exception, so the loaders can use the result without a test.
std::shared_ptr<core::Resource> OpenContainer(const std::wstring& path) {
  std::shared_ptr<core::Resource> container = core::load_resource(path);
  if (!container) throw std::runtime_error("failed to load file");
  return container;
}

}  // namespace

std::wstring FileStem(const std::wstring& path) { return core::wide_path(core::fs_path(path).stem()); }
std::wstring ParentFolder(const std::wstring& path) { return core::wide_path(core::fs_path(path).parent_path()); }

// Maps a step count onto a part of the whole bar. With low 30 and high 90, step 1 of 3 reports 30
// + 60 * 1 / 3 = 50. No value falls below `floor` or rises above `high`, even when `done` exceeds
// `total`; an empty `progress` gives an empty function.
core::ProgressFunction StepProgress(const ProjectProgress& progress, int floor, int low, int high) {
  if (!progress) return {};
  return [progress, floor, low, high](int done, int total) {
    // A total of 0 counts as finished and reports `high`, which also avoids the division by zero.
    // The product is taken in long long so that large step counts do not overflow an int.
    const int value = total > 0 ? low + static_cast<int>(static_cast<long long>(high - low) * done / total) : high;
    progress(std::clamp(value, floor, high));
  };
}

// --- Project ------------------------------------------------------------------------------------

Project::Project(std::shared_ptr<core::Core> engine) : core(std::move(engine)) {}

Project::~Project() = default;

void Project::Save(const std::wstring&, const ProjectProgress&) {}

std::int32_t Project::SessionStatus() const {
  // Without a session the status reads as 0.
  return session ? static_cast<std::int32_t>(session->GetStatus()) : 0;
}

namespace {

// Under the session's lock, issues the command that `next` gives for the status (none for -1).
template <class Next>
void Transport(const std::shared_ptr<core::Session>& session, Next next) {
  if (!session) return;
  // Held from reading the status to issuing the command, so the choice made by `next` still fits
  // the status when the command goes out.
  core::Session::Lock lock(*session);
  const int command = next(session->GetStatus());
  if (command >= 0) session->command(lock, command);
}

constexpr int kNoCommand = -1;

}  // namespace

// Plays from Stop or Ready; from SyncStop it only goes to SyncReady. Other statuses get no
// command, so starting a session that already plays changes nothing.
void Project::Start() {
  Transport(session, [](Status status) {
    if (status == Status::Stop || status == Status::Ready) return static_cast<int>(Status::Play);
    if (status == Status::SyncStop) return static_cast<int>(Status::SyncReady);
    return kNoCommand;
  });
}

// Goes to Ready from Play, and from Stop as well, so a stopped session can be made ready without
// playing. A session already in Ready is left there.
void Project::Pause() {
  Transport(session, [](Status status) {
    if (status == Status::Stop || status == Status::Play) return static_cast<int>(Status::Ready);
    if (status == Status::SyncStop) return static_cast<int>(Status::SyncReady);
    return kNoCommand;
  });
}

// The plain and the sync statuses each have their own stopped state, and Start picks its next
// status by which of the two it finds.
void Project::Stop() {
  Transport(session, [](Status status) {
    if (status == Status::Ready || status == Status::Play) return static_cast<int>(Status::Stop);
    if (status == Status::SyncReady || status == Status::SyncPlay) return static_cast<int>(Status::SyncStop);
    return kNoCommand;
  });
}

// Moves the last command to the redo list and reverts it, then selects what it concerned; a null
// target clears the selection. Returns null when there is nothing to undo.
std::shared_ptr<ICommand> Project::Undo() {
  if (undo_list.empty()) return nullptr;
  std::shared_ptr<ICommand> command = undo_list.back();
  undo_list.pop_back();
  redo_list.push_back(command);
  command->Undo();
  SelectCommandTarget(session, command->GetUndoTarget());
  return command;
}

std::shared_ptr<ICommand> Project::Redo() {
  if (redo_list.empty()) return nullptr;
  std::shared_ptr<ICommand> command = redo_list.back();
  redo_list.pop_back();
  undo_list.push_back(command);
  command->Redo();
  bool clear = false;
  std::shared_ptr<core::IItem> target = command->GetRedoTarget(clear);
  // Three outcomes: `clear` empties the selection, a target is selected, and a null target without
  // `clear` leaves the selection as it is, unlike in Undo.
  if (clear) {
    SelectCommandTarget(session, nullptr);
  } else if (target) {
    SelectCommandTarget(session, target);
  }
  return command;
}

// Only records the command and does not run it. The redo list is dropped, because its commands
// were undone from a state that the new command has now changed.
void Project::RecordCommand(const std::shared_ptr<ICommand>& command) {
  if (!command) return;
  undo_list.push_back(command);
  redo_list.clear();
}

void Project::SetFile(const std::wstring& new_name, const std::wstring& new_folder, const std::wstring& new_path,
                      bool new_readonly) {
  // The four fields change under one exclusive lock, so no reader sees a half-written string. Each
  // getter locks for itself and returns a copy, so two getter calls in a row may fall on either
  // side of a change.
  boost::unique_lock<boost::shared_mutex> lock(file_lock);
  name = new_name;
  folder = new_folder;
  path = new_path;
  readonly = new_readonly;
}

std::wstring Project::GetName() const {
  boost::shared_lock<boost::shared_mutex> lock(file_lock);
  return name;
}

std::wstring Project::GetFolder() const {
  boost::shared_lock<boost::shared_mutex> lock(file_lock);
  return folder;
}

std::wstring Project::GetPath() const {
  boost::shared_lock<boost::shared_mutex> lock(file_lock);
  return path;
}

bool Project::IsReadonly() const {
  boost::shared_lock<boost::shared_mutex> lock(file_lock);
  return readonly;
}

// The engine gets the new session before the status command is issued to it. A null `next` leaves
// the engine without a session, and `status` is then ignored.
void Project::ReplaceSession(const std::shared_ptr<core::Session>& next, std::int32_t status) {
  session = next;
  if (core) core->setSession(core::ui_thread_tag(), session);
  if (session) {
    core::Session::Lock lock(*session);
    session->command(lock, status);
  }
}

// Selects the item, or clears the selection for null. The selection stays untouched when its last
// item is already the wanted one, which keeps a multiple selection whole.
void SelectCommandTarget(const std::shared_ptr<core::Session>& session, const std::shared_ptr<core::IItem>& item) {
  if (!session || !session->ui_layer()) return;
  core::UILayer& layer = *session->ui_layer();
  const core::ItemSelection current = layer.selection();
  if (!current.items.empty()) {
    const std::shared_ptr<core::IItem>& last = current.items.back();
    if (last == item && item) return;
    if (auto block = std::dynamic_pointer_cast<core::Block>(item)) {
      if (auto element = std::dynamic_pointer_cast<core::BlockElement>(last)) {
        // An element of the wanted block is selected last, so the finer selection is kept and not
        // widened to the block.
        if (element->block().lock() == block) return;
      }
    }
  }
  layer.set_selection(item ? core::ItemSelection(item) : core::ItemSelection());
}

// --- CreatorProject -----------------------------------------------------------------------------

CreatorProject::CreatorProject(std::shared_ptr<core::Core> engine, std::shared_ptr<core::Model> song)
    : Project(std::move(engine)), model(std::move(song)) {}

// Makes a song with one scene, backed by a temporary folder for its resources. It has no path yet.
std::shared_ptr<CreatorProject> CreatorProject::New(const std::shared_ptr<core::Core>& core) {
  auto folder = core::TemporaryResourceDir::create(core ? core->temp_dir() : std::wstring());
  auto model = core::Model::create(core);
  model->resource = folder;
  core::Model::add_new_scene(model, nullptr, L"Scene   1");
  // Cleared after the first scene is added, so that a fresh song does not count as changed.
  model->modified = false;
  auto project = std::make_shared<CreatorProject>(core, model);
  project->SetFile(L"Untitled", L"", L"", false);
  return project;
}

std::shared_ptr<CreatorProject> CreatorProject::Load(const std::shared_ptr<core::Core>& core, const std::wstring& name,
                                                     const std::wstring& folder, const std::wstring& path,
                                                     bool readonly, const ProjectProgress& progress) {
  const std::shared_ptr<core::Resource> container = OpenContainer(path);
  auto model = core::Model::create(core);
  if (!model) throw std::runtime_error("failed to create model");
  if (progress) progress(30);
  // A container without a song set that this program reads opens nothing: an empty song in its
  // place could be saved over the file.
  if (!model->load(container, StepProgress(progress, 0, 30, 90))) {
    LOG(log::Error, "[project] no song could be read from %s", to_utf8(path));
    throw std::runtime_error("failed to load file");
  }
  // Engine tasks queued by the load have run before the project is returned. This blocks the
  // calling thread, which must not be the engine's.
  if (core) WaitForEngine(*core);
  auto project = std::make_shared<CreatorProject>(core, model);
  project->SetFile(name, folder, path, readonly);
  // Reached only when the load succeeded; a file that fails to open is not added to the recent
  // list.
  creator_recent_files.Add({name, path, readonly});
  return project;
}

void CreatorProject::Deactivate() {
  // Takes the session from the engine only; the project keeps its own pointer to it.
  if (core) core->setSession(core::ui_thread_tag(), nullptr);
}

bool CreatorProject::IsModified() const { return model && model->modified; }

void CreatorProject::Save(const std::wstring& target, const ProjectProgress& progress) {
  // The two steps share the bar: the first covers 0 to 40, the second 40 to 80. Its floor of 40
  // keeps the bar from moving back. A project without a model fails the same way as a write error.
  if (!model || !core::save_song_file(model, target, StepProgress(progress, 0, 0, 40), StepProgress(progress, 40, 40, 80))) {
    throw std::runtime_error("the song could not be written to " + to_utf8(target));
  }
  const std::wstring saved_name = FileStem(target);
  // From here on the project belongs to the file just written, so a song opened read-only becomes
  // writable under its new path.
  SetFile(saved_name, ParentFolder(target), target, false);
  creator_recent_files.Add({saved_name, target, false});
}

void CreatorProject::Stop() {
  Project::Stop();
  // A scene goes back to its beginning on each stop; a timeline session fails the cast and is not
  // moved here.
  if (auto scene_session = std::dynamic_pointer_cast<core::SceneSession>(session)) {
    core::Session::Lock lock(*scene_session);
    scene_session->seek(lock, 0);
  }
}

bool CreatorProject::CanCopy() const {
  if (edit_target == kScene) {
    return session && session->ui_layer() && session->ui_layer()->selection().HasItems();
  }
  if (edit_target == kTimeline) return !selected_cues.empty();
  return false;
}

bool CreatorProject::CanPaste() const {
  if (edit_target == kScene) return item_clipboard.HasItems();
  if (edit_target == kTimeline) return !cue_clipboard.empty();
  return false;
}

// Tells whether the last command of the list belongs to what is being edited now. Only that one is
// looked at, since commands are undone in order: one made in another scene blocks the older ones
// beneath it until that scene is current again.
bool CreatorProject::Applies(const CommandList& list) const {
  if (list.empty()) return false;
  const std::shared_ptr<ICommand>& command = list.back();
  const CommandContext context = command->GetContext();
  if (edit_target == kTimeline) return context.kind == CommandContext::kTimeline;
  if (edit_target != kScene) return false;
  // A scene command that names no scene applies whichever scene is current.
  if (context.kind == CommandContext::kScene) return !context.scene || context.scene == scene;
  if (context.kind == CommandContext::kItem) return command->GetModel() == scene;
  return false;
}

bool CreatorProject::CanUndo() const { return Applies(undo_list); }

bool CreatorProject::CanRedo() const { return Applies(redo_list); }

void CreatorProject::SetEditTarget(std::int32_t target) {
  if (edit_target == target) return;
  // Read before Stop, which changes it. The new session then receives the old status: a scene that
  // was playing hands Play to the timeline that replaces it.
  const std::int32_t status = SessionStatus();
  Stop();
  std::shared_ptr<core::Session> next;
  if (target == kScene) {
    // Without a current scene there is no session; SetScene makes one when a scene arrives.
    if (scene) next = core::SceneSession::create(core, scene);
  } else if (target == kTimeline) {
    auto timeline = core::TimelineSession::create(core, model);
    if (timeline) {
      core::Session::Lock lock(*timeline);
      timeline->seek(lock, 0);
    }
    next = timeline;
  }
  edit_target = target;
  ReplaceSession(next, status);
}

void CreatorProject::SetScene(const std::shared_ptr<core::Scene>& next) {
  if (next == scene) return;
  scene = next;
  // While the timeline is edited the scene is only remembered and playback goes on; SetEditTarget
  // builds the session from it on the way back.
  if (edit_target != kScene) return;
  const std::int32_t status = SessionStatus();
  Stop();
  ReplaceSession(scene ? core::SceneSession::create(core, scene) : nullptr, status);
}

void CreatorProject::SetClipboard(const core::ItemSelection::ItemList& items) {
  item_clipboard = core::ItemSelection::FromItems(items);
}

void CreatorProject::CopyCues() {
  // Cleared first, so copying with nothing selected leaves an empty clipboard. Copies are stored,
  // not the cues themselves, and null entries are skipped.
  cue_clipboard.clear();
  for (const auto& cue : selected_cues) {
    if (cue) cue_clipboard.push_back(cue->copy());
  }
}

// --- PlayerProject ------------------------------------------------------------------------------

PlayerProject::PlayerProject(std::shared_ptr<core::Core> engine, std::shared_ptr<core::Playlist> list)
    : Project(std::move(engine)), playlist(std::move(list)) {
  // A session on an empty model stands in while no song is chosen. `engine` has been moved into
  // the base by now, so the member `core` is used.
  idle_session = core::TimelineSession::create(core, core::Model::create(core));
  session = idle_session;
}

std::shared_ptr<PlayerProject> PlayerProject::New(const std::shared_ptr<core::Core>& core) {
  auto playlist = std::make_shared<core::Playlist>();
  playlist->container = core::TemporaryResourceDir::create(core ? core->temp_dir() : std::wstring());
  auto project = std::make_shared<PlayerProject>(core, playlist);
  // A new setlist gives the engine its session at once, so New belongs on the GUI thread; Load
  // leaves that step to PlayerUI::SetProject.
  if (core) core->setSession(core::ui_thread_tag(), project->session);
  project->SetFile(L"Untitled", L"", L"", false);
  return project;
}

std::shared_ptr<PlayerProject> PlayerProject::Load(const std::shared_ptr<core::Core>& core, const std::wstring& name,
                                                   const std::wstring& folder, const std::wstring& path, bool readonly,
                                                   const ProjectProgress& progress) {
  const std::shared_ptr<core::Resource> container = OpenContainer(path);
  if (progress) progress(30);
  auto playlist =
      std::make_shared<core::Playlist>(core::load_setlist(core, container, StepProgress(progress, 0, 30, 90)));
  // Reading the songs in is not a change by the user, so the setlist starts out unmodified.
  playlist->modified = false;
  if (core) WaitForEngine(*core);
  if (progress) progress(100);
  auto project = std::make_shared<PlayerProject>(core, playlist);
  project->SetFile(name, folder, path, readonly);
  player_recent_files.Add({name, path, readonly});
  return project;
}

void PlayerProject::Deactivate() {
  if (core) core->setSession(core::ui_thread_tag(), nullptr);
}

bool PlayerProject::IsModified() const { return playlist && playlist->modified; }

void PlayerProject::Save(const std::wstring& target, const ProjectProgress& progress) {
  // The first step fills the bar from 0 to 50, the second from 50 to 100. On failure the exception
  // leaves the modified flag and the file identity as they were.
  if (!playlist ||
      !core::save_setlist_file(*playlist, target, StepProgress(progress, 0, 0, 50), StepProgress(progress, 50, 50, 100))) {
    throw std::runtime_error("the setlist could not be written to " + to_utf8(target));
  }
  playlist->modified = false;
  const std::wstring saved_name = FileStem(target);
  SetFile(saved_name, ParentFolder(target), target, false);
  player_recent_files.Add({saved_name, target, false});
}

void PlayerProject::SetSong(const std::shared_ptr<core::Song>& next) {
  // Only Play counts as playing; a session in Ready or in a sync status is neither stopped nor
  // started again here.
  const bool playing = SessionStatus() == static_cast<std::int32_t>(Status::Play);
  if (playing) Stop();
  // Picking the current song again keeps its session; if it was playing, it is just stopped and
  // started.
  if (next != song) {
    song = next;
    std::shared_ptr<core::Session> chosen = idle_session;
    // A null song, or one without a model, falls back to the idle session.
    if (song && song->model) chosen = core::TimelineSession::create(core, song->model);
    session = chosen;
    if (core) core->setSession(core::ui_thread_tag(), session);
  }
  // Acts on the session chosen above, so playback carries on with the new song.
  if (playing) Start();
}

}  // namespace yoreva::app
