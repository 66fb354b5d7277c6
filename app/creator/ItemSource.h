#pragma once
// The common part of the creator's image and sound libraries: a model holding the ordered list of
// groups behind a recursive lock, and the group, which is an imported pack (a container file
// copied into the model's library folder under the SHA-1 of its bytes) or a watched folder of
// the user's.
//
// Every change of the list takes the lock, works on a copy and hands it to SetGroups, which fires
// the groups-changed signal with the lock held, on the changing thread. ImportFile, AddFolder,
// Remove, the folder watching and the pack download's additions all run on the GUI thread, where
// groups are made and released.
#include "common/util/Digest.h"

#include <boost/signals2/signal.hpp>
#include <boost/thread/lockable_adapter.hpp>
#include <boost/thread/strict_lock.hpp>
#include <wx/fswatcher.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class wxWindow;

namespace yoreva::app {

class ItemSourceModel;

// The 40 lowercase hexadecimal digits of a SHA-1 digest, high nibble first; packs are named so.
std::wstring digest_to_hex(const Sha1Digest& digest);

struct ItemSourceGroup : std::enable_shared_from_this<ItemSourceGroup> {
  // The group kinds, as the list files store them.
  enum Kind : int {
    None = 0,
    Application = 1,  // accepted in list files, never made
    Library = 2,      // an imported pack in the library folder
    User = 3,         // a watched folder of the user's
  };

  ItemSourceGroup();
  ItemSourceGroup(const ItemSourceGroup&) = delete;
  ItemSourceGroup& operator=(const ItemSourceGroup&) = delete;
  // Removes the watcher's watches, then deletes it.
  virtual ~ItemSourceGroup();

  // Forgets what the group has listed, so that the next look lists it again.
  virtual void Invalidate();

  std::weak_ptr<ItemSourceModel> model;
  int kind = None;
  // Absolute, with "/": the pack file for a library group, the folder for a user group.
  std::wstring path;
  // The pack's digest in 40 lowercase hexadecimal digits; empty for a user group.
  std::string hash;
  // The pack's display name; empty for a user group.
  std::wstring name;
  // Watches a user group's folder; made on the GUI thread once watching starts.
  std::unique_ptr<wxFileSystemWatcher> watcher;
};

using ItemSourceGroups = std::vector<std::shared_ptr<ItemSourceGroup>>;

class ItemSourceModel : public boost::basic_lockable_adapter<std::recursive_mutex> {
 public:
  // Proves that the caller holds the model's lock.
  using Lock = boost::strict_lock<ItemSourceModel>;
  using GroupsChanged = boost::signals2::signal<void(const ItemSourceGroups&)>;

  ItemSourceModel();
  virtual ~ItemSourceModel();
  ItemSourceModel(const ItemSourceModel&) = delete;
  ItemSourceModel& operator=(const ItemSourceModel&) = delete;

  virtual std::wstring GetLibraryDir() = 0;
  virtual std::wstring GetConfigFile() = 0;
  virtual void Load(const Lock& lock) = 0;
  virtual void Save(const Lock& lock) = 0;
  // A new library group over the pack at `path`; null when the pack cannot be opened.
  virtual std::shared_ptr<ItemSourceGroup> CreateLibraryGroup(const std::wstring& path, const std::wstring& name,
                                                              const std::string& hash) = 0;
  // A new user group over the folder, scheduled for watching; null when it cannot be opened.
  virtual std::shared_ptr<ItemSourceGroup> CreateUserGroup(const std::wstring& path) = 0;
  // Stores the list (unless it is the model's own) and fires the signal with it.
  virtual void SetGroups(const Lock& lock, const ItemSourceGroups& groups);
  virtual const ItemSourceGroups& GetGroups(const Lock& lock);
  virtual boost::signals2::connection ConnectGroupsChanged(const GroupsChanged::slot_type& slot);

  // Copies a pack file into the library folder under its digest and adds its group; a pack that
  // is already there (same digest) is refused with a message. Files that are no pack are ignored.
  void ImportFile(wxWindow* parent, const std::wstring& file);
  // Adds a user group; a folder that is already a group is refused with a message.
  void AddFolder(wxWindow* parent, const std::wstring& folder);
  // Removes a group; a pack's file is deleted once the user agreed. A user folder is never touched.
  void Remove(wxWindow* parent, const std::shared_ptr<ItemSourceGroup>& group);
  // Begins, on the GUI thread, to watch a user group's folder tree. Nothing without an
  // application object.
  void StartWatching(const std::shared_ptr<ItemSourceGroup>& group);

 private:
  ItemSourceGroups groups_;
  GroupsChanged groups_changed_;
};

}  // namespace yoreva::app
