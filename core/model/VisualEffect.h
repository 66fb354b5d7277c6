#pragma once
// The live effects of a scene's effect chain and the stored effect shaders they run. This is the
// part that scenes and song files need: an effect's shader resource, its compiled shader, its on
// flag and its parameter bytes, read and written under the effect's recursive mutex. Compiling,
// the effect signals and the effect editors build on it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/io/Resource.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/ShaderResource.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class Model;
class Shader;

class VisualEffect : public std::enable_shared_from_this<VisualEffect> {
 public:
  using Record = model::YorevaSoundSet::VisualEffect;

  // A new effect of `model`: on, without shader and parameters.
  static std::shared_ptr<VisualEffect> make(const std::shared_ptr<Model>& model);
  // An effect built from its record: on flag and parameters at once; when `shaders` delivers the
  // resource (on a loader thread), its shader is built and compiled and both are installed. A
  // path that leaves the song is not requested.
  static std::shared_ptr<VisualEffect> from_record(const std::shared_ptr<Model>& model,
                                                   const std::shared_ptr<Resource>& container, const Record& record,
                                                   ResourceLoadBatch<ShaderResource>& shaders);

  explicit VisualEffect(const std::shared_ptr<Model>& model) : owner(model) {}
  VisualEffect(const VisualEffect&) = delete;
  VisualEffect& operator=(const VisualEffect&) = delete;

  // Writes the effect into `record`. The caller holds `mutex`.
  void to_record(Record& record) const;

  // Guards everything below but the owner, which never changes.
  std::recursive_mutex mutex;
  const std::weak_ptr<Model> owner;
  std::shared_ptr<ShaderResource> shader_resource;
  std::shared_ptr<Shader> shader;
  bool on = true;
  // One per parameter that the shader declares.
  std::vector<std::uint8_t> params;
};

}  // namespace yoreva::core
