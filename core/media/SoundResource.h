#pragma once
// A sound file inside a container together with its decoded samples.
#include "core/io/Resource.h"
#include "core/media/AudioData.h"

#include <memory>

namespace yoreva::core {

// Always owned through a std::shared_ptr. `load` changes the object in place; the song loaders
// call it before any other thread sees the resource.
class SoundResource : public std::enable_shared_from_this<SoundResource> {
 public:
  ResourceEntry entry;
  AudioData audio;  // empty until loaded

  // Drops the current samples and decodes the entry at the file's own rate. True when samples
  // were obtained; a missing entry, a stream that is not a sound or a read error leave the audio
  // empty.
  bool load();
};

// A new resource for the entry, not loaded.
std::shared_ptr<SoundResource> make_sound_resource(const ResourceEntry& entry);

// A new resource for `entry` that shares the decoded samples of `source` (used when items are
// written into another container).
std::shared_ptr<SoundResource> make_sound_resource_at(const SoundResource& source, const ResourceEntry& entry);

}  // namespace yoreva::core
