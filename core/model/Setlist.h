#pragma once
// Setlists: the songs that a performer plays in order, each with its loaded model. A setlist
// file is a container holding "playlist.json" and, once saved, every song's own file as
// "files/" + the SHA-1 of its bytes (equal song files are stored once).
//
// The procedures run on one loading or saving thread, one at a time; the playlist has no lock.
#include <memory>
#include <string>
#include <vector>

#include "core/io/Resource.h"
#include "core/model/Song.h"

namespace yoreva::core {

class ICore;

struct Playlist {
  // The setlist's container; the songs' file names are resolved against it.
  std::shared_ptr<Resource> container;
  // In setlist order; an entry may be empty.
  std::vector<std::shared_ptr<Song>> songs;
  // The list changed since it was loaded or saved.
  bool modified = false;
};

// Loads every song of the setlist in `container`, each into a new model of `engine`, and
// returns when all are loaded. `progress` (may be empty) runs from 0 to 100 as (percent, 100),
// each entry taking an equal share; it is called on the songs' loader threads, one call at a
// time. A missing or unreadable document gives a playlist without songs; an entry whose file
// cannot be opened is left out (logged). A song that fails to load stays in the list with the
// model as far as it was loaded, still bound to its file so that saving keeps it.
Playlist load_setlist(const std::shared_ptr<ICore>& engine, const std::shared_ptr<Resource>& container,
                      const ProgressFunction& progress);

// Stores every song's file in `target` (see store_song_into) and then writes the document
// with the songs' new file names. `progress` (may be empty) is called with (i, number of song
// slots) after each slot, empty ones included. When a song's file cannot be read, or the
// document cannot be written, nothing is written for the document and every song is as it was
// before: false.
bool save_setlist(const std::shared_ptr<Resource>& target, Playlist& playlist, const ProgressFunction& progress);

// Binds each song's model to its file inside `container` (the setlist as written) and makes
// `container` the playlist's container. A song whose file cannot be opened keeps its model
// as it is.
void relink_setlist_songs(Playlist& playlist, std::shared_ptr<Resource> container);

// Copies the bytes of the song's file into `target` as `prefix` + their SHA-1, names the song
// after that entry and points its model at `target`. Nothing to do (true) when the song's file
// already lies in the target. False, with the song unchanged, when the song has no model or
// file, or its file cannot be read to its end or stored (logged).
bool store_song_into(const std::shared_ptr<Resource>& target, Song& song, const std::wstring& prefix);

// Saves the setlist as a file at `path`: a new archive is filled (as save_setlist does) and
// written to a temporary file beside `path`, which then replaces it; the songs are then bound to
// their files in it and the modified flag is cleared. On failure the file and the playlist stay
// as they were. `progress` (may be empty) sees the song slots, then the entries as they are
// written, each with its own total.
bool save_setlist_file(Playlist& playlist, const std::wstring& path, const ProgressFunction& progress);
// The same with the two steps reported apart: `fill` sees the song slots, `write` the entries as
// they are written (either may be empty).
bool save_setlist_file(Playlist& playlist, const std::wstring& path, const ProgressFunction& fill,
                       const ProgressFunction& write);

}  // namespace yoreva::core
