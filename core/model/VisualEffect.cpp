#include "core/model/VisualEffect.h"

#include "common/logger/Logger.h"
#include "core/model/SceneMedia.h"
#include "core/model/Shader.h"

namespace yoreva::core {

std::shared_ptr<VisualEffect> VisualEffect::make(const std::shared_ptr<Model>& model) {
  return std::make_shared<VisualEffect>(model);
}

std::shared_ptr<VisualEffect> VisualEffect::from_record(const std::shared_ptr<Model>& model,
                                                        const std::shared_ptr<Resource>& container,
                                                        const Record& record, ResourceLoadBatch<ShaderResource>& shaders) {
  std::shared_ptr<VisualEffect> effect = make(model);
  request_document_medium(shaders, record.shader, container,
                          [model, effect](const std::shared_ptr<ShaderResource>& resource) {
                            std::shared_ptr<Shader> shader;
                            try {
                              shader = resource->create_shader(model);
                            } catch (const std::exception& e) {
                              // The engine stopped before it compiled the shader.
                              LOG(log::Error, "[model] the effect shader %s was not compiled: %s",
                                  to_utf8(resource->entry.path), e.what());
                            }
                            std::lock_guard<std::recursive_mutex> lock(effect->mutex);
                            effect->shader_resource = resource;
                            if (shader) effect->shader = shader;
                          });
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  effect->on = record.on;
  effect->params = record.params;
  return effect;
}

void VisualEffect::to_record(Record& record) const {
  record.shader = shader_resource ? shader_resource->entry.path : std::wstring();
  record.on = on;
  record.params = params;
}

}  // namespace yoreva::core
