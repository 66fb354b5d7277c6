#pragma once
// One input of the song-list fuzzer: the bytes up to the first NUL are a song index, read both as
// fetched and as cached; each line after it is a page request. Every listing must start with the
// two built-in songs, parse back as a JSON array of objects with one entry per listed song, and
// keep every downloaded song's path inside the songs folder; every request must route to one
// operation, and a progress reply stays a percentage.
#include "app/webview/SongListEntry.h"

#include <picojson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace yoreva::app::fuzz {

inline void song_list_one_input(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\0');
  const std::string index = bytes.substr(0, split);
  const std::string requests = split == std::string::npos ? std::string() : bytes.substr(split + 1);
  // No folder of these exists: nothing is present, nothing is written.
  const SongListFolders folders{L"/nonexistent/yoreva-fuzz/data", L"/nonexistent/yoreva-fuzz/temp",
                                L"/nonexistent/yoreva-fuzz/bundle"};
  const std::wstring songs = folders.songs_dir() + L"/";
  for (const bool fetched : {true, false}) {
    const SongList list = ReadSongList(index, fetched, folders);
    picojson::value reply;
    if (!picojson::parse(reply, list.reply).empty() || !reply.is<picojson::array>()) std::abort();
    const picojson::array& songs_reply = reply.get<picojson::array>();
    if (songs_reply.size() != list.entries.size() || list.entries.size() < 2) std::abort();
    if (list.entries[0].id != "__demo1__" || list.entries[1].id != "__demo2__") std::abort();
    // Read from the cache, nothing is listed when no song file is present.
    if (!fetched && list.entries.size() != 2) std::abort();
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      const SongListEntry& entry = list.entries[i];
      if (!songs_reply[i].is<picojson::object>()) std::abort();
      const picojson::object& object = songs_reply[i].get<picojson::object>();
      const auto offline = object.find("offline");
      if (offline == object.end() || !offline->second.is<bool>() || offline->second.get<bool>() != entry.offline) {
        std::abort();
      }
      if (i < 2) continue;
      if (entry.id.empty() || entry.url.empty() || !IsSha1Text(entry.sha1) || !entry.downloadable) std::abort();
      if (entry.path.compare(0, songs.size(), songs) != 0 || entry.path.find(L'/', songs.size()) != std::wstring::npos) {
        std::abort();
      }
    }

    std::istringstream lines(requests);
    for (std::string request; std::getline(lines, request);) {
      std::string id;
      const SongListOperation operation = ParseSongListRequest(request, id);
      if (operation == SongListOperation::None) {
        if (!id.empty()) std::abort();
        continue;
      }
      if (request.compare(0, 10, "song_list/") != 0 || request.size() < id.size()) std::abort();
      if (request.compare(request.size() - id.size(), id.size(), id) != 0) std::abort();
      const SongListEntry* entry = FindSongListEntry(list.entries, id);
      if (entry && entry->id != id) std::abort();
    }
  }

  // Progress from counts taken from the input.
  std::int64_t counts[2] = {0, 0};
  for (std::size_t i = 0; i < size && i < 16; ++i) counts[i / 8] = (counts[i / 8] << 8) | data[i];
  const std::string progress = SongDownloadProgressReply(false, false, counts[0], counts[1]);
  picojson::value value;
  if (!picojson::parse(value, progress).empty() || !value.is<picojson::object>()) std::abort();
  const picojson::value& percent = value.get("progress");
  if (!percent.is<std::int64_t>() || percent.get<std::int64_t>() < 0 || percent.get<std::int64_t>() > 100) {
    std::abort();
  }
}

}  // namespace yoreva::app::fuzz
