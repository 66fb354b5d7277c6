#pragma once
// An entry of a scene's effect chain: the stored shader it names, the compiled shader that
// paints it, its on flag and one parameter byte per parameter the shader declares. Everything
// is read and changed under the effect's recursive mutex, which comes before its shader's.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "core/io/Resource.h"
#include "core/model/ChangeCount.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/Shader.h"
#include "core/model/ShaderResource.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class Model;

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

  // The setters below expect the caller to hold `mutex`; their signals are emitted on the
  // caller's thread with it held.

  // Replaces the stored shader (no signal, the song stays unmodified); nothing once the model
  // is gone.
  void set_shader_resource(const std::shared_ptr<ShaderResource>& resource);
  // Replaces the compiled shader, adds a 0 for every parameter it declares beyond the current
  // values (the values never shrink) and emits shader_signal. The same shader again does
  // nothing. Takes the shader's mutex.
  void set_shader(const std::shared_ptr<Shader>& shader);
  // Stores the flag, emits on_signal and marks the song modified, also for the current value.
  void set_on(bool on);
  // Replaces the parameter values, emits params_signal and marks the song modified; values
  // equal to the current ones change nothing.
  void set_params(const std::vector<std::uint8_t>& values);
  // Paints the effect with its shader; nothing before a shader arrived. Engine thread, the
  // caller holds `mutex` (and has checked the on flag).
  void paint(const Shader::Data& data);

  boost::signals2::signal<void(const std::shared_ptr<Shader>&)> shader_signal;
  boost::signals2::signal<void(bool)> on_signal;
  boost::signals2::signal<void(const std::vector<std::uint8_t>&)> params_signal;

  // The change count of the scene whose chain holds the effect; every setter counts in it.
  ChangeCountLink change_link;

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
