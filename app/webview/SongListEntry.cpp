/*
 * Turns the song index text into two matching results, the entries the program works with and the
 * JSON reply the page shows, and interprets the page's song-list requests. ReadSongList puts the
 * built-in songs first, then checks each index song and looks for its file on disk. The ids it
 * collects are what ParseSongListRequest extracts from later requests and FindSongListEntry looks
 * up, and SongDownloadBound turns the size it read into a download limit.
 */
#include "app/webview/SongListEntry.h"

#include "app/webview/ClientHandler.h"
#include "common/util/Json.h"
#include "common/util/Utf.h"
#include "core/io/EntryNames.h"
#include "core/io/FileStreams.h"

#include <picojson.h>

#include <algorithm>
#include <exception>
#include <limits>

namespace yoreva::app {

namespace {

// Assigning through operator[] replaces a member that is already there.
void SetJsonString(picojson::object& object, const std::string& value, const char* key) {
  object[key] = picojson::value(value);
}

void SetJsonBool(picojson::object& object, bool value, const char* key) { object[key] = picojson::value(value); }

picojson::value built_in_song(const SongListEntry& entry) {
  picojson::object object;
  SetJsonString(object, entry.id, "id");
  SetJsonString(object, entry.title, "title");
  SetJsonString(object, entry.author, "author");
  SetJsonString(object, entry.url, "url");
  SetJsonString(object, entry.sha1, "sha1");
  SetJsonString(object, entry.artwork, "artwork");
  SetJsonBool(object, entry.offline, "offline");
  // Built-in entries keep `downloadable` at its default of false, so the page receives "readonly"
  // as true for them.
  SetJsonBool(object, !entry.downloadable, "readonly");
  return picojson::value(object);
}

SongListEntry built_in(const char* id, const char* title, const char* author, const char* artwork,
                       const wchar_t* file, const SongListFolders& folders) {
  SongListEntry entry;
  entry.id = id;
  entry.title = title;
  entry.author = author;
  entry.artwork = std::string(kInternalOrigin) + artwork;
  entry.path = core::join_path(folders.bundle_dir, file);
  // Taken as given, without looking at the disk, unlike the index songs.
  entry.offline = true;
  return entry;
}

}  // namespace

std::wstring SongListFolders::songs_dir() const { return core::join_path(data_dir, L"yss"); }

std::wstring SongListFolders::cache_file() const { return core::join_path(data_dir, kSongIndexCacheName); }

// Index text that passes becomes a file name in the songs folder, and 40 hexadecimal digits leave
// no room for a separator, a dot or a drive letter.
bool IsSha1Text(const std::string& text) {
  return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

SongList ReadSongList(const std::string& text, bool fetched, const SongListFolders& folders) {
  SongList list;
  picojson::array candidates;
  picojson::value document;
  bool parsed = false;
  try {
    // parse returns an empty string on success. If it throws, `parsed` stays false and the
    // half-built document is ignored.
    parsed = picojson::parse(document, text).empty();
  } catch (const std::exception&) {
    // A number beyond the range of a double raises, with the document half built.
  }
  if (parsed && document.is<picojson::object>()) {
    list.is_object = true;
    const picojson::object& root = document.get<picojson::object>();
    const auto songs = root.find("list");
    // Copied out of the document because the loop below edits the objects and then moves them into
    // the reply.
    if (songs != root.end() && songs->second.is<picojson::array>()) candidates = songs->second.get<picojson::array>();
  }

  picojson::array reply;
  // Added whatever the text held, so an empty or broken index still yields a list of two. Being
  // first also means that an index song reusing one of these ids cannot displace it, since
  // FindSongListEntry returns the first match.
  list.entries.push_back(built_in("__demo1__", "Tutorial Song", "BRENNIX DESIGN, Inc.", "/bundle/Demo1.jpg",
                                  L"Tutorial Song (by BRENNIX DESIGN).yss", folders));
  reply.push_back(built_in_song(list.entries.back()));
  list.entries.push_back(
      built_in("__demo2__", "Demo Song", "Dravelko", "/bundle/Demo2.jpg", L"Demo Song (by Dravelko).yss", folders));
  reply.push_back(built_in_song(list.entries.back()));

  const std::wstring songs_dir = folders.songs_dir();
  for (picojson::value& candidate : candidates) {
    if (!candidate.is<picojson::object>()) continue;
    picojson::object& object = candidate.get<picojson::object>();
    SongListEntry entry;
    JsonGetString(object, entry.id, "id");
    JsonGetString(object, entry.title, "title");
    JsonGetString(object, entry.author, "author");
    JsonGetString(object, entry.url, "url");
    JsonGetString(object, entry.sha1, "sha1");
    // The digest names a file in the songs folder.
    if (entry.id.empty() || entry.url.empty() || !IsSha1Text(entry.sha1)) continue;
    const auto size = object.find("filesize");
    // A "filesize" of 5000000 is kept; 0, -1 or 1073741825 (one past 1 GiB) leaves the field at 0,
    // and the song stays listed with the general bound.
    if (size != object.end() && size->second.is<std::int64_t>()) {
      const std::int64_t given = size->second.get<std::int64_t>();
      if (given > 0 && given <= FileDownloadClient::kMaxSongBytes) entry.filesize = given;
    }
    entry.downloadable = true;
    entry.path = core::join_path(songs_dir, from_utf8(entry.sha1));
    entry.offline = core::path_exists(entry.path);
    // A cached index cannot offer new downloads, so a song without its file is dropped here; in a
    // fetched index it stays, with "offline" false.
    if (!entry.offline && !fetched) continue;
    // Overwrites any "offline" the index itself carried. The object's other members, such as its
    // artwork, reach the page unchanged.
    SetJsonBool(object, entry.offline, "offline");
    list.entries.push_back(std::move(entry));
    reply.push_back(std::move(candidate));
  }
  list.reply = picojson::value(reply).serialize();
  return list;
}

// `id` is written only when a prefix matches; for the plain list query and for None it keeps the
// caller's value.
SongListOperation ParseSongListRequest(const std::string& request, std::string& id) {
  if (request == "song_list/query_song_list") return SongListOperation::QuerySongList;
  static const struct {
    const char* prefix;
    SongListOperation operation;
  } kPrefixed[] = {
      {"song_list/download_song:", SongListOperation::DownloadSong},
      {"song_list/query_download_progress:", SongListOperation::QueryDownloadProgress},
      {"song_list/open_song:", SongListOperation::OpenSong},
      {"song_list/delete_song:", SongListOperation::DeleteSong},
  };
  for (const auto& p : kPrefixed) {
    const std::size_t length = std::char_traits<char>::length(p.prefix);
    // compare stops at the end of a shorter request, so no length check is needed.
    // "song_list/open_song:abc" matches a prefix of 20 characters and gives the id "abc"; with
    // nothing after the colon the id is empty, which no listed entry has.
    if (request.compare(0, length, p.prefix) == 0) {
      id = request.substr(length);
      return p.operation;
    }
  }
  return SongListOperation::None;
}

// The pointer leads into `entries` and holds only until that vector is changed or destroyed.
const SongListEntry* FindSongListEntry(const std::vector<SongListEntry>& entries, const std::string& id) {
  const auto it = std::find_if(entries.begin(), entries.end(), [&id](const SongListEntry& e) { return e.id == id; });
  return it == entries.end() ? nullptr : &*it;
}

std::int64_t SongDownloadBound(const SongListEntry& entry) {
  return entry.filesize > 0 ? entry.filesize : FileDownloadClient::kMaxSongBytes;
}

// `done` wins over `failed`, and the counts matter only while neither is set.
std::string SongDownloadProgressReply(bool done, bool failed, std::int64_t current, std::int64_t total) {
  picojson::object reply;
  if (done) {
    SetJsonBool(reply, true, "done");
  } else if (failed) {
    SetJsonBool(reply, true, "failed");
  } else {
    std::int64_t percent = 0;
    // Handling current >= total first keeps the result from passing 100 when more arrives than
    // announced. Otherwise it rounds down: 999 of 1000 gives 99. A total of 0 or -1 gives 0, which
    // also avoids dividing by zero.
    if (total > 0 && current >= total) {
      percent = 100;
    } else if (total > 0 && current > 0) {
      // Below 100 here; counts beyond any real download go through a wider type.
      percent = current <= std::numeric_limits<std::int64_t>::max() / 100
                    ? current * 100 / total
                    : static_cast<std::int64_t>(static_cast<long double>(current) * 100 / total);
    }
    reply["progress"] = picojson::value(percent);
  }
  return picojson::value(reply).serialize();
}

}  // namespace yoreva::app
