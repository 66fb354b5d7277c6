/*
 * Keeps the recent-file lists in memory and mirrors each to its own JSON file. load ties a list to
 * a file and fills it from there; Add reorders the list and then rewrites the whole file from
 * memory. FromJson and ToJson touch neither the members nor the mutex, so both can call them while
 * holding the lock, which is not recursive.
 */
#include "app/RecentFiles.h"

#include "common/logger/Logger.h"
#include "common/util/Json.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace yoreva::app {

RecentFiles creator_recent_files;
RecentFiles player_recent_files;

void JsonGetReadonly(const picojson::object& object, bool& out) {
  const auto it = object.find("readonly");
  if (it != object.end() && it->second.is<bool>()) out = it->second.get<bool>();
}

// Malformed input never fails the whole list: a missing or non-array "recent_files" gives an empty
// result, and array elements that are not objects are skipped.
std::vector<RecentFile> RecentFiles::FromJson(const picojson::object& object) {
  std::vector<RecentFile> result;
  const auto list = object.find("recent_files");
  if (list == object.end() || !list->second.is<picojson::array>()) return result;
  for (const auto& value : list->second.get<picojson::array>()) {
    if (!value.is<picojson::object>()) continue;
    const auto& entry = value.get<picojson::object>();
    RecentFile file;
    JsonGetWString(entry, file.name, "name");
    JsonGetWString(entry, file.path, "path");
    JsonGetReadonly(entry, file.readonly);
    // An entry stored without a name is shown by its file stem, so a path ending in "Intro.song"
    // is listed as "Intro".
    if (file.name.empty() && !file.path.empty()) file.name = core::wide_path(core::fs_path(file.path).stem());
    result.push_back(std::move(file));
  }
  return result;
}

picojson::object RecentFiles::ToJson(const std::vector<RecentFile>& files) {
  picojson::array list;
  for (const auto& file : files) {
    picojson::object entry;
    entry["name"] = picojson::value(to_utf8(file.name));
    entry["path"] = picojson::value(to_utf8(file.path));
    entry["readonly"] = picojson::value(file.readonly);
    list.emplace_back(std::move(entry));
  }
  picojson::object object;
  object["recent_files"] = picojson::value(std::move(list));
  return object;
}

void RecentFiles::load(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mutex);
  // Set before the early returns, so that a later Add has a file to write even when none exists
  // yet.
  file_name = path;
  if (!core::path_exists(path)) return;
  std::ifstream in(core::fs_path(path).string(), std::ios::binary);
  if (!in) return;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return;
  picojson::value document;
  const std::string error = picojson::parse(document, text);
  // picojson reports success as an empty error string.
  if (!error.empty()) {
    LOG(log::Error, "RecentFiles loading json error:%s", error);
    return;
  }
  if (!document.is<picojson::object>()) return;
  // The size limit is not applied here: a longer list in the file stays long in memory until the
  // next Add cuts it.
  files = FromJson(document.get<picojson::object>());
  files.erase(std::remove_if(files.begin(), files.end(), [](const RecentFile& f) { return !core::path_exists(f.path); }),
              files.end());
}

void RecentFiles::Add(const RecentFile& file) {
  std::lock_guard<std::mutex> lock(mutex);
  // Erasing before inserting moves a known path to the front without a duplicate: adding C to A,
  // B, C gives C, A, B.
  files.erase(std::remove_if(files.begin(), files.end(), [&](const RecentFile& f) { return f.path == file.path; }),
              files.end());
  if (core::path_exists(file.path)) files.insert(files.begin(), file);
  // With 30 entries and a new path the list is briefly 31 long, and the cut drops the last, least
  // recent one.
  if (files.size() > kMaxFiles) files.resize(kMaxFiles);
  if (file_name.empty()) return;
  const std::string text = picojson::value(ToJson(files)).serialize(true);  // ends with a line break
  core::replace_file_with(
      core::fs_path(file_name), [&text](const core::ByteSink& sink) { return sink(text.data(), text.size()); },
      true);
}

std::vector<RecentFile> RecentFiles::files_copy() const {
  std::lock_guard<std::mutex> lock(mutex);
  return files;
}

}  // namespace yoreva::app
