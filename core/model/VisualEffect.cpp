#include "core/model/VisualEffect.h"

#include "core/model/SceneMedia.h"

namespace yoreva::core {

std::shared_ptr<ShaderResource> ShaderResource::make(const ResourceEntry& entry) {
  auto resource = std::make_shared<ShaderResource>();
  resource->entry = entry;
  return resource;
}

std::shared_ptr<VisualEffect> VisualEffect::make(const std::shared_ptr<Model>& model) {
  return std::make_shared<VisualEffect>(model);
}

std::shared_ptr<VisualEffect> VisualEffect::from_record(const std::shared_ptr<Model>& model,
                                                        const std::shared_ptr<Resource>& container,
                                                        const Record& record, ResourceLoadBatch<ShaderResource>& shaders) {
  std::shared_ptr<VisualEffect> effect = make(model);
  request_document_medium(shaders, record.shader, container, [effect](const std::shared_ptr<ShaderResource>& resource) {
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    effect->shader_resource = resource;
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
