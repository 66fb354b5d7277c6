#pragma once
// Song files and the single-item files: each is a container (a zip archive or a folder) with one
// document at its root beside the media it names.
//
//   song set       "contents.json" (older songs "contents.xml"), record under "yoreva_sound_set"
//   icon           "icon.json",     record under "icon"
//   block          "block.json",    record under "block"
//   visual effect  "shader.json",   record under "shader"
//   setlist        "playlist.json", the record itself
//
// Every procedure returns 0 on success and 1 on failure; `load` returns 2 when the container
// holds no song-set document of a version this program reads. A failed reader leaves the
// caller's record as it was. A writer adds its document to the container it is given.
#include <memory>
#include <string>

#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {
class Block;
class Icon;
class Resource;
}  // namespace yoreva::core

namespace yoreva::core::model::yss {

int load(const std::shared_ptr<const Resource>& container, YorevaSoundSet& record);
int save(const std::shared_ptr<Resource>& container, const YorevaSoundSet& record);
// The text of the song-set document that `save` writes for `record`; empty when a value cannot
// be written.
std::string song_document(const YorevaSoundSet& record);

int load_icon(const std::shared_ptr<const Resource>& container, YorevaSoundSet::Icon& record);
int save_icon(const std::shared_ptr<Resource>& container, const YorevaSoundSet::Icon& record);

int load_block(const std::shared_ptr<const Resource>& container, YorevaSoundSet::Block& record);
int save_block(const std::shared_ptr<Resource>& container, const YorevaSoundSet::Block& record);

int load_shader(const std::shared_ptr<const Resource>& container, YorevaSoundSet::Shader& record);
int save_shader(const std::shared_ptr<Resource>& container, const YorevaSoundSet::Shader& record);

int load_playlist(const std::shared_ptr<const Resource>& container, YorevaPlaylist::Playlist& record);
int save_playlist(const std::shared_ptr<Resource>& container, const YorevaPlaylist::Playlist& record);

// A clone of the icon whose picture and sound lie in `target`: media in other containers are
// copied there under "files/" + their digest and re-bound, sharing the decoded frames and
// samples; a medium that cannot be copied stays where it was. Empty for no icon.
std::shared_ptr<Icon> copy_icon_into(const std::shared_ptr<Resource>& target, const std::shared_ptr<Icon>& icon);

// The same for a block: its picture and every cell's sound.
std::shared_ptr<Block> copy_block_into(const std::shared_ptr<Resource>& target, const std::shared_ptr<Block>& block);

}  // namespace yoreva::core::model::yss
