#pragma once
// The songs of the Home page's library: the two built-in songs of the bundle and the songs of the
// library server's song index (or of its cached copy), how a song-list request names its
// operation, and the progress reply of a download. The functions here keep no state and touch the
// file system only to see which songs are present.
#include "app/webview/FileDownloadClient.h"

#include <cstdint>
#include <string>
#include <vector>

namespace yoreva::app {

// The song index on the library server, and its cached copy in the roaming data folder.
inline constexpr const char* kSongIndexPath = "/libraries/26/songs.json";
inline constexpr const wchar_t* kSongIndexCacheName = L"download_songs.json";

// One song of the library.
struct SongListEntry {
  platform::cef::CefRefPtr<FileDownloadClient> client;  // set only in a download record
  bool downloadable = false;                            // false for the built-in songs
  std::string id;
  std::string title;
  std::string author;
  std::string url;      // empty for the built-in songs
  std::string sha1;     // the expected digest as the index gives it; empty for the built-in songs
  std::string artwork;  // the built-in songs' picture; index songs carry theirs in their own JSON
  std::wstring path;    // where the song file lies on this computer
  bool offline = false; // the file is present
  std::int64_t filesize = 0;  // the file's size as the index gives it, 1 to kMaxSongBytes; 0 where not
};

// The folders the library works in.
struct SongListFolders {
  std::wstring data_dir;    // the roaming data folder
  std::wstring temp_dir;    // downloads arrive here first
  std::wstring bundle_dir;  // the built-in songs

  // data_dir / "yss": the downloaded songs, each named by its digest.
  std::wstring songs_dir() const;
  // data_dir / "download_songs.json": the last index fetched that was a JSON object.
  std::wstring cache_file() const;
};

// The reply to a song-list query and the entries it lists, in order.
struct SongList {
  std::vector<SongListEntry> entries;
  std::string reply;
  // The text parsed as a JSON object; a fetched one becomes the cache.
  bool is_object = false;
};

// Reads an index text (`fetched`: it came from the server; otherwise it is the cache's text or
// empty). The two built-in songs come first; then every object of the index's "list" with a
// non-empty "id" and "url" and a "sha1" of 40 hexadecimal digits, with its "offline" member set
// to whether its file is in the songs folder. Songs read from the cache are listed only when
// their file is present. A song's "filesize", where it is an integer of 1 to kMaxSongBytes,
// bounds its download; any other value is not read.
SongList ReadSongList(const std::string& text, bool fetched, const SongListFolders& folders);

// What a song-list request asks; `id` receives the text after the operation's prefix.
enum class SongListOperation { None, QuerySongList, DownloadSong, QueryDownloadProgress, OpenSong, DeleteSong };
SongListOperation ParseSongListRequest(const std::string& request, std::string& id);

// The first entry with the id, or null.
const SongListEntry* FindSongListEntry(const std::vector<SongListEntry>& entries, const std::string& id);

// The most a song's download may bring: its size in the index, else kMaxSongBytes.
std::int64_t SongDownloadBound(const SongListEntry& entry);

// {"done":true}, {"failed":true} or {"progress":P}, P the percentage of `total` (0 when the total
// is unknown).
std::string SongDownloadProgressReply(bool done, bool failed, std::int64_t current, std::int64_t total);

// Exactly 40 hexadecimal digits, of either case.
bool IsSha1Text(const std::string& text);

}  // namespace yoreva::app
