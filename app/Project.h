#pragma once
// The open document: a song in the creator (CreatorProject) or a setlist in the player
// (PlayerProject), with the engine session that plays it and the undo and redo history.
//
// The factories and Save run on the main window's worker thread while the GUI thread waits; they
// reach the engine only through Core::post and the wait for it. Transport, the editing state and
// the history are used on the GUI thread only. The file members (name, folder, path, read-only)
// are read on the GUI thread while a worker may set them: they are guarded by `file_lock`.
#include "app/component/TimelineSelection.h"
#include "app/creator/ICommand.h"
#include "core/model/ItemSelection.h"
#include "core/model/Setlist.h"

#include <boost/thread/shared_mutex.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::core {
class Core;
class IItem;
class Model;
class Scene;
class Session;
class Song;
class TimelineSession;
}  // namespace yoreva::core

namespace yoreva::app {

// A percentage 0..100 reported by a project's load or save.
using ProjectProgress = std::function<void(int percent)>;

// A step of a load or save as its share of the whole: (done, total) is reported as
// low + (high - low) * done / total, kept within [floor, high]. A step that counts no steps at all
// has nothing left to do and reports `high`. Empty for an empty `progress`.
core::ProgressFunction StepProgress(const ProjectProgress& progress, int floor, int low, int high);

// The file name without its last extension, and the folder, of a path.
std::wstring FileStem(const std::wstring& path);
std::wstring ParentFolder(const std::wstring& path);

class Project {
 public:
  using CommandList = std::vector<std::shared_ptr<ICommand>>;

  explicit Project(std::shared_ptr<core::Core> core);
  virtual ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  // Takes the project's session away from the engine.
  virtual void Deactivate() = 0;
  virtual bool IsModified() const { return false; }
  // Writes the project to `path`; throws on failure, leaving the file at the path as it was.
  virtual void Save(const std::wstring& path, const ProjectProgress& progress);

  // Transport of the session under its lock; nothing without a session.
  // Stop or Ready: play; sync stop: sync ready (wait for a MIDI start).
  virtual void Start();
  // Stop or Play: ready; sync stop: sync ready.
  virtual void Pause();
  // Ready or Play: stop; sync ready or sync play: sync stop.
  virtual void Stop();

  virtual bool CanCopyItems() const { return false; }
  virtual bool CanCopy() const { return false; }
  virtual bool CanPasteItems() const { return false; }
  virtual bool CanPaste() const { return false; }
  virtual bool CanArrangeItems() const { return false; }
  virtual bool CanExportItems() const { return false; }
  virtual bool CanImportItems() const { return false; }
  virtual bool CanUndo() const { return false; }
  // Moves the last command to the redo list, undoes it and selects its undo target; empty when
  // there is nothing to undo.
  virtual std::shared_ptr<ICommand> Undo();
  virtual bool CanRedo() const { return false; }
  // Moves the last undone command back, redoes it and selects its redo target.
  virtual std::shared_ptr<ICommand> Redo();

  // Appends an executed command to the undo list and empties the redo list.
  void RecordCommand(const std::shared_ptr<ICommand>& command);

  // Sets the four file members under `file_lock`.
  void SetFile(const std::wstring& name, const std::wstring& folder, const std::wstring& path, bool readonly);
  // Copies taken under `file_lock` held shared.
  std::wstring GetName() const;
  std::wstring GetFolder() const;
  std::wstring GetPath() const;
  bool IsReadonly() const;

  std::shared_ptr<core::Core> core;
  // The session that plays the project; may be empty.
  std::shared_ptr<core::Session> session;
  // Executed commands, oldest first; undone commands, the last undone at the end.
  CommandList undo_list;
  CommandList redo_list;

 protected:
  // Makes `next` the project's session and the engine's, and issues `status` to it.
  void ReplaceSession(const std::shared_ptr<core::Session>& next, std::int32_t status);
  // The status of the session, 0 without one.
  std::int32_t SessionStatus() const;

  mutable boost::shared_mutex file_lock;
  bool readonly = false;
  std::wstring name;    // the file name without its last extension, or "Untitled"
  std::wstring folder;  // the file's folder
  std::wstring path;    // empty while the project was never saved
};

// Selects `item` alone in the session's stage selection (an empty selection for no item), unless
// it is already the last selected item or is the block of the last selected element. Nothing
// without a session.
void SelectCommandTarget(const std::shared_ptr<core::Session>& session, const std::shared_ptr<core::IItem>& item);

class CreatorProject : public Project, public std::enable_shared_from_this<CreatorProject> {
 public:
  enum EditTarget : std::int32_t { kNone = -1, kScene = 0, kTimeline = 1 };

  // A song with one scene "Scene   1" in a new temporary folder, named "Untitled", unmodified,
  // without a session until an edit target is set.
  static std::shared_ptr<CreatorProject> New(const std::shared_ptr<core::Core>& core);
  // Loads the song at `path` (an archive or a folder). Throws std::runtime_error "failed to load
  // file" when the path is no container or holds no song this program reads; the model's own
  // errors reach the caller unchanged. Adds the song to the creator's recent files.
  static std::shared_ptr<CreatorProject> Load(const std::shared_ptr<core::Core>& core, const std::wstring& name,
                                              const std::wstring& folder, const std::wstring& path, bool readonly,
                                              const ProjectProgress& progress);

  CreatorProject(std::shared_ptr<core::Core> core, std::shared_ptr<core::Model> model);

  void Deactivate() override;
  bool IsModified() const override;
  // Writes the song file through a temporary file beside `path` renamed over it; throws
  // std::runtime_error when anything could not be written (the file, the project's file members
  // and the recent list then stay as they were).
  void Save(const std::wstring& path, const ProjectProgress& progress) override;
  // The base stop, then a scene session goes back to its start.
  void Stop() override;

  bool CanCopyItems() const override { return edit_target == kScene; }
  bool CanCopy() const override;
  bool CanPasteItems() const override { return edit_target == kScene; }
  bool CanPaste() const override;
  bool CanArrangeItems() const override { return edit_target == kScene; }
  bool CanExportItems() const override { return edit_target == kScene; }
  bool CanImportItems() const override { return edit_target == kScene; }
  bool CanUndo() const override;
  bool CanRedo() const override;

  // 0 scene, 1 timeline, anything else none: the engine gets the session of the new target,
  // playing on when the old one played. The current target again changes nothing.
  void SetEditTarget(std::int32_t target);
  // The scene to edit (may be empty); in scene mode it gets a session of its own.
  void SetScene(const std::shared_ptr<core::Scene>& scene);
  // The item clipboard becomes the selection of these items.
  void SetClipboard(const core::ItemSelection::ItemList& items);
  // The cue clipboard becomes copies of the selected cues, in order.
  void CopyCues();

  std::shared_ptr<core::Model> model;
  std::int32_t edit_target = kNone;
  std::shared_ptr<core::Scene> scene;
  core::ItemSelection item_clipboard;
  std::vector<std::shared_ptr<core::Timeline::Q>> selected_cues;
  std::vector<std::shared_ptr<core::Timeline::Q>> cue_clipboard;

 private:
  // Whether the last command of `list` may be undone or redone in the current edit target.
  bool Applies(const CommandList& list) const;
};

class PlayerProject : public Project, public std::enable_shared_from_this<PlayerProject> {
 public:
  // An empty setlist in a new temporary folder, named "Untitled", its idle session handed to the
  // engine.
  static std::shared_ptr<PlayerProject> New(const std::shared_ptr<core::Core>& core);
  // Loads the setlist at `path` and every song in it. Throws std::runtime_error "failed to load
  // file" when the path is no container. Adds the setlist to the player's recent files. The idle
  // session is handed to the engine when the project is bound (on the GUI thread).
  static std::shared_ptr<PlayerProject> Load(const std::shared_ptr<core::Core>& core, const std::wstring& name,
                                             const std::wstring& folder, const std::wstring& path, bool readonly,
                                             const ProjectProgress& progress);

  PlayerProject(std::shared_ptr<core::Core> core, std::shared_ptr<core::Playlist> playlist);

  void Deactivate() override;
  bool IsModified() const override;
  // As CreatorProject::Save, for the setlist and the songs inside it.
  void Save(const std::wstring& path, const ProjectProgress& progress) override;

  // The song to play (may be empty): its timeline session, or the idle one for none. A playing
  // performance starts again on the new session.
  void SetSong(const std::shared_ptr<core::Song>& song);

  std::shared_ptr<core::Playlist> playlist;
  std::shared_ptr<core::Song> song;
  // A timeline session over an empty model, played whenever no song with a model is chosen.
  std::shared_ptr<core::TimelineSession> idle_session;
};

}  // namespace yoreva::app
