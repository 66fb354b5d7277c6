/*
 * Gives the generic drain loop one loader each for pictures, effect shaders and sounds. Each makes
 * the resource from its entry, loads it, logs a failure and returns it all the same, so the
 * waiting callbacks still get an object.
 */
#include "core/model/ResourceLoadBatch.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/media/SoundResource.h"
#include "core/model/ImageResource.h"
#include "core/model/VisualEffect.h"

namespace yoreva::core {

// `work` is shared by every load of this drain and no lock guards it, so two threads must not pass
// the same vector.
void load_image_requests(ResourceLoadBatch<ImageResource>& batch, std::vector<std::uint8_t>& work,
                         const std::shared_ptr<ITextureManager>& textures, const std::function<void()>& progress) {
  load_requests(
      batch,
      [&](const ResourceEntry& entry) {
        std::shared_ptr<ImageResource> image = ImageResource::make(entry);
        if (!image->load(work, textures)) LOG(log::Error, "[model] cannot load the picture %s", to_utf8(entry.path));
        return image;
      },
      progress);
}

void load_shader_requests(ResourceLoadBatch<ShaderResource>& batch, const std::shared_ptr<Model>& model,
                          const std::function<void()>& progress) {
  // The callbacks run inside load_requests, so this copy lasts until the last one returns, even if
  // the caller's pointer is reset meanwhile.
  const std::shared_ptr<Model> keep = model;
  load_requests(
      batch,
      [](const ResourceEntry& entry) {
        std::shared_ptr<ShaderResource> shader = ShaderResource::make(entry);
        if (!shader->load()) LOG(log::Error, "[model] cannot load the effect shader %s", to_utf8(entry.path));
        return shader;
      },
      progress);
}

void load_sound_requests(ResourceLoadBatch<SoundResource>& batch, const std::function<void()>& progress) {
  load_requests(
      batch,
      [](const ResourceEntry& entry) {
        std::shared_ptr<SoundResource> sound = make_sound_resource(entry);
        if (!sound->load()) LOG(log::Error, "[model] cannot load the sound %s", to_utf8(entry.path));
        return sound;
      },
      progress);
}

}  // namespace yoreva::core
