#pragma once
// The songs and the setlists last opened or saved, most recent first, each kind in a list of its
// own with a JSON file of its own: {"recent_files": [{"name", "path", "readonly"}]}.
//
// Projects add to the lists on their loading and saving threads while the home page reads the
// creator's list: every access to a list holds its mutex, and the file is written while it is
// held, so two writers never interleave in it.
#include <picojson.h>

#include <mutex>
#include <string>
#include <vector>

namespace yoreva::app {

struct RecentFile {
  std::wstring name;  // display name
  std::wstring path;  // full path of the file
  bool readonly = false;
};

class RecentFiles {
 public:
  static constexpr std::size_t kMaxFiles = 30;

  // Remembers `file_name` as the list's file and replaces the list with its content. A missing
  // or unreadable file leaves the list as it is; a file that is not JSON is logged. Entries whose
  // path no longer exists are dropped (the file keeps them until the next Add).
  void load(const std::wstring& file_name);
  // Puts the entry at the front, replacing an entry of the same path (compared exactly), keeps
  // at most 30 entries and rewrites the file. An entry whose path does not exist is only removed.
  // The file is written to a temporary file renamed over the old one; a failed write is logged
  // and leaves the old file whole, and the next Add tries again.
  void Add(const RecentFile& file);

  // A copy of the list, taken under its mutex.
  std::vector<RecentFile> files_copy() const;

  static std::vector<RecentFile> FromJson(const picojson::object& object);
  static picojson::object ToJson(const std::vector<RecentFile>& files);

  mutable std::mutex mutex;
  std::wstring file_name;         // empty until load; nothing is written while it is empty
  std::vector<RecentFile> files;  // most recent first
};

// Stores the member "readonly" in `out` when it is a boolean; otherwise `out` keeps its value.
void JsonGetReadonly(const picojson::object& object, bool& out);

// The songs of the creator ("creator_recent_files.json") and the setlists of the player
// ("player_recent_files.json"), both in app_data_dir.
extern RecentFiles creator_recent_files;
extern RecentFiles player_recent_files;

}  // namespace yoreva::app
