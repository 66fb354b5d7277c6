#pragma once
// Writing a song into a container: every medium that lives elsewhere (pictures, animations,
// effect shaders, sounds) is stored as "files/" + the SHA-1 of its bytes and re-pointed there,
// then the song-set document is written.
//
// A save either completes or changes nothing in the model: when a medium cannot be read to its
// end, the target refuses an entry, an effect cannot be packed or the document cannot be
// written, every medium is pointed back at where it was and the model keeps its container and
// its modified flag. A medium that cannot be opened at all (a file missing already when the song
// was loaded) keeps its entry and its path in the document.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/io/Resource.h"

namespace yoreva::core {

class ICore;
class Model;
class ShaderResource;

// The entry of a copy of `entry` in `target`, named `prefix` + the 40 lowercase hexadecimal
// digits of the SHA-1 of its bytes; the addition to the target is made under `mutex`. `entry`
// itself when it already lies in the target or cannot be opened. Nothing when its bytes could not
// be read to their end or the target refused the entry (both logged).
std::optional<ResourceEntry> copy_media_into(const ResourceEntry& entry, const std::shared_ptr<Resource>& target,
                              const std::wstring& prefix, std::mutex& mutex);

// The entry that the effect shader should have in `target`: an effect stored as a folder is
// first packed into one archive (its record as it is in memory, written as "shader.json", and
// its banner's bytes as "_banner.png") in the engine's temporary folder, or the system's when
// there is no engine, and that archive is copied; a
// shader stored as one file is copied as it is (see copy_media_into). The resource's entry is
// read under `mutex`; the caller re-points it. Nothing when the effect could not be packed or
// copied (logged).
std::optional<ResourceEntry> copy_effect_shader_into(const std::shared_ptr<ICore>& engine, const ShaderResource& shader,
                                      const std::shared_ptr<Resource>& target, const std::wstring& prefix,
                                      std::mutex& mutex);

// The song-set document that Model::save writes for the model as it stands now (its media where
// they are), built by the same code; empty when a value cannot be written. Takes the model's
// mutex.
std::string song_set_record(Model& model);

// Saves the song as a song file at `path`: a new archive is filled (as Model::save does) and
// written to a temporary file beside `path`, which then replaces it. Only when everything was
// written is the file replaced, the archive made the model's container and the modified flag
// cleared; otherwise the file stays as it was and so does the model, media included. `progress`
// (may be empty) sees the steps of filling the archive, then the entries as they are written,
// each with its own total.
bool save_song_file(const std::shared_ptr<Model>& model, const std::wstring& path, const ProgressFunction& progress);
// The same with the two steps reported apart: `fill` sees the filling of the archive, `write` the
// entries as they are written (either may be empty).
bool save_song_file(const std::shared_ptr<Model>& model, const std::wstring& path, const ProgressFunction& fill,
                    const ProgressFunction& write);

}  // namespace yoreva::core
