/*
 * Copies the setlist entry into the song's base part and takes over the model pointer handed in
 * with it.
 */
#include "core/model/Song.h"

#include "core/model/Model.h"

namespace yoreva::core {

std::shared_ptr<Song> Song::create(const Entry& entry, std::shared_ptr<Model> model) {
  return std::make_shared<Song>(entry, std::move(model));
}

Song::Song(const Entry& entry, std::shared_ptr<Model> model) : Entry(entry), model(std::move(model)) {}

Song::~Song() = default;

}  // namespace yoreva::core
