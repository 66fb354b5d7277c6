/*
 * Loads, stores and rebinds the songs of a setlist. Loading reads the document, opens each entry's
 * file against the setlist's container and wraps the model in a song. Both ways of saving run
 * through save_into: it notes a song's state, lets store_song_into copy the file and rename the
 * song, and collects the new names for the document, which is written last. On failure the noted
 * state is put back. Saving to a path then writes the archive out before the songs are bound to
 * their files inside it.
 */
#include "core/model/Setlist.h"

#include <mutex>

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceLocator.h"
#include "core/io/ResourceZip.h"
#include "core/model/Model.h"
#include "core/model/ModelSave.h"
#include "core/model/yss/yss.h"

namespace yoreva::core {
namespace {

const std::wstring kSongPrefix = L"files/";

// What a save changed in the songs, to be put back when the save does not complete.
class SongChanges {
 public:
  // Called before a song is touched. A song without a model is noted with a null container, which
  // undo does not use.
  void note(const std::shared_ptr<Song>& song) {
    changes_.push_back({song, song->filename, song->model ? song->model->resource : nullptr});
  }
  void undo() {
    // Newest first, because one song may fill two slots: its second note already holds the new
    // file name, and the first note, put back last, restores the old one.
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
      it->song->filename = it->filename;
      if (it->song->model) it->song->model->set_resource(it->container);
    }
    changes_.clear();
  }

 private:
  struct Change {
    std::shared_ptr<Song> song;
    std::wstring filename;
    std::shared_ptr<Resource> container;
  };
  std::vector<Change> changes_;
};

// Stores the songs and the document; on failure the caller undoes `changes`.
bool save_into(const std::shared_ptr<Resource>& target, Playlist& playlist, const ProgressFunction& progress,
               SongChanges& changes) {
  if (!target) {
    LOG(log::Error, "[setlist] a setlist cannot be saved without a container");
    return false;
  }
  model::YorevaPlaylist::Playlist record;
  record.playlist.reserve(playlist.songs.size());
  const int slots = static_cast<int>(playlist.songs.size());
  for (int i = 0; i < slots; ++i) {
    if (const std::shared_ptr<Song>& song = playlist.songs[std::size_t(i)]) {
      changes.note(song);
      if (!store_song_into(target, *song, kSongPrefix)) {
        LOG(log::Error, "[setlist] the setlist is not saved: the song \"%s\" cannot be stored", to_utf8(song->name));
        return false;
      }
      record.playlist.push_back({song->name, song->filename, song->key_event});
    }
    // Counted from 0, so three slots report (0, 3), (1, 3) and (2, 3); the last call does not
    // reach the total.
    if (progress) progress(i, slots);
  }
  // Comes after the songs, as the record needs the names that storing gave them; 0 means success
  // here.
  return model::yss::save_playlist(target, record) == 0;
}

}  // namespace

Playlist load_setlist(const std::shared_ptr<ICore>& engine, const std::shared_ptr<Resource>& container,
                      const ProgressFunction& progress) {
  Playlist playlist;
  if (!container) return playlist;
  playlist.container = container;
  model::YorevaPlaylist::Playlist record;
  if (model::yss::load_playlist(container, record) != 0) return playlist;

  const int count = static_cast<int>(record.playlist.size());
  for (int i = 0; i < count; ++i) {
    const model::YorevaPlaylist::Song& entry = record.playlist[std::size_t(i)];
    const ResourceEntry at = ResourceLocator::instance().resolve(entry.filename, container, PathOrigin::Document);
    const std::shared_ptr<Resource> song_container = open_resource(at);
    if (!song_container) {
      LOG(log::Error, "[setlist] the song \"%s\" (%s) cannot be opened and is left out", to_utf8(entry.name),
          to_utf8(entry.filename));
      continue;
    }
    std::shared_ptr<Model> model = Model::create(engine);
    if (!model) continue;

    // This song's share of the whole: (done / total + i) / count, in percent.
    std::mutex share_mutex;
    int percent = 0;
    // Example: the third of four entries (i = 2), half loaded, gives (50 + 200) / 4 = 62. The
    // share is taken of all entries, so one that is left out makes the next report jump over its
    // part. The lambda refers to locals of this turn of the loop, so it must not be called after
    // load has returned.
    const auto share = [&, i](int done, int total) {
      std::lock_guard<std::mutex> lock(share_mutex);
      percent = (done * 100 / total + i * 100) / count;
      if (progress) progress(percent, 100);
    };
    if (!model->load(song_container, share)) {
      // Kept with its file, so that saving the setlist stores the song as it is.
      model->set_resource(song_container);
    }
    playlist.songs.push_back(Song::create(entry, std::move(model)));
  }
  return playlist;
}

bool store_song_into(const std::shared_ptr<Resource>& target, Song& song, const std::wstring& prefix) {
  if (!song.model || !song.model->resource) {
    LOG(log::Error, "[setlist] the song \"%s\" has no file", to_utf8(song.name));
    return false;
  }
  // Bound to the target already (a song listed twice), or its file lies there.
  if (song.model->resource == target) return true;
  const ResourceEntry location = song.model->resource->location();
  if (location.resource == target) return true;
  // Opened only to see that the file can be read, so that this failure gets its own message; the
  // copy is handed the location, not this stream.
  std::unique_ptr<std::istream> probe = location.get_input_stream();
  if (!probe || !*probe) {
    LOG(log::Error, "[setlist] the file of the song \"%s\" (%s) cannot be read", to_utf8(song.name),
        to_utf8(location.path));
    return false;
  }
  probe.reset();
  std::mutex additions;
  const std::optional<ResourceEntry> stored = copy_media_into(location, target, prefix, additions);
  if (!stored) return false;
  // Name and binding change together and only after the copy succeeded, so save_into can record
  // the new name at once.
  song.filename = stored->path;
  song.model->set_resource(target);
  return true;
}

bool save_setlist(const std::shared_ptr<Resource>& target, Playlist& playlist, const ProgressFunction& progress) {
  SongChanges changes;
  if (save_into(target, playlist, progress, changes)) return true;
  // Puts back the songs only; files already copied into `target` are not taken out.
  changes.undo();
  return false;
}

void relink_setlist_songs(Playlist& playlist, std::shared_ptr<Resource> container) {
  for (const auto& song : playlist.songs) {
    if (!song || !song->model) continue;
    const ResourceEntry at = ResourceLocator::instance().resolve(song->filename, container, PathOrigin::Document);
    if (const std::shared_ptr<Resource> song_container = open_resource(at)) song->model->set_resource(song_container);
  }
  // Moved last, since the loop above resolves each name against it.
  playlist.container = std::move(container);
}

bool save_setlist_file(Playlist& playlist, const std::wstring& path, const ProgressFunction& progress) {
  return save_setlist_file(playlist, path, progress, progress);
}

bool save_setlist_file(Playlist& playlist, const std::wstring& path, const ProgressFunction& fill,
                       const ProgressFunction& write) {
  auto archive = std::make_shared<ResourceZip>(nullptr, ResourceEntry(ResourceAbsolute::instance(), path),
                                               ProgressFunction());
  SongChanges changes;
  // The archive is written out only when every song and the document are in it.
  if (!save_into(archive, playlist, fill, changes) || !archive->write_out(write)) {
    LOG(log::Error, "[setlist] the setlist could not be saved as %s; the file is left as it was", to_utf8(path));
    changes.undo();
    return false;
  }
  relink_setlist_songs(playlist, archive);
  playlist.modified = false;
  return true;
}

}  // namespace yoreva::core
