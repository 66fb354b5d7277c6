/*
 * Decodes a container entry into samples that resources can share: loading empties the old audio
 * first, so a failed decode leaves none, and a copy for another entry reuses the source's audio
 * without decoding again.
 */
#include "core/media/SoundResource.h"

namespace yoreva::core {

bool SoundResource::load() {
  audio = AudioData{};
  if (std::unique_ptr<std::istream> stream = entry.get_input_stream()) audio = load_audio_data(*stream, 0, nullptr);
  return audio.samples != nullptr;
}

std::shared_ptr<SoundResource> make_sound_resource(const ResourceEntry& entry) {
  auto sound = std::make_shared<SoundResource>();
  sound->entry = entry;
  return sound;
}

std::shared_ptr<SoundResource> make_sound_resource_at(const SoundResource& source, const ResourceEntry& entry) {
  auto sound = make_sound_resource(entry);
  sound->audio = source.audio;
  return sound;
}

}  // namespace yoreva::core
