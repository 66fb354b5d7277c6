#pragma once
// One song of a setlist: its entry (name, file name, key) with the song's loaded model.
#include <memory>

#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class Model;

class Song : public model::YorevaPlaylist::Song {
 public:
  using Entry = model::YorevaPlaylist::Song;

  // A song of the entry's three fields and `model`, made with its shared pointer at once.
  static std::shared_ptr<Song> create(const Entry& entry, std::shared_ptr<Model> model);

  Song(const Entry& entry, std::shared_ptr<Model> model);
  virtual ~Song();

  std::shared_ptr<Model> model;
};

}  // namespace yoreva::core
