/*
 * Builds an effect from its record and turns each later change into a count on the change link
 * and, where one exists, a signal to listeners. The on flag and the parameter bytes of a record
 * are installed by the calling thread, while the shader comes in through the batch's callback;
 * both sides take the effect's mutex first. Only the flag and the parameters also notify the
 * owning model.
 */
#include "core/model/VisualEffect.h"

#include "common/logger/Logger.h"
#include "core/model/Model.h"
#include "core/model/SceneMedia.h"

namespace yoreva::core {

std::shared_ptr<VisualEffect> VisualEffect::make(const std::shared_ptr<Model>& model) {
  return std::make_shared<VisualEffect>(model);
}

std::shared_ptr<VisualEffect> VisualEffect::from_record(const std::shared_ptr<Model>& model,
                                                        const std::shared_ptr<Resource>& container,
                                                        const Record& record, ResourceLoadBatch<ShaderResource>& shaders) {
  std::shared_ptr<VisualEffect> effect = make(model);
  // The callback holds shared pointers to the model and the effect, so both stay alive until the
  // batch lets go of it.
  request_document_medium(shaders, record.shader, container,
                          [model, effect](const std::shared_ptr<ShaderResource>& resource) {
                            std::shared_ptr<Shader> shader;
                            try {
                              // Built before the effect's mutex is taken, so a slow build does not
                              // block users of the effect. After an exception the resource is
                              // still installed and to_record keeps the path.
                              shader = resource->create_shader(model);
                            } catch (const std::exception& e) {
                              // The engine stopped before it compiled the shader.
                              LOG(log::Error, "[model] the effect shader %s was not compiled: %s",
                                  to_utf8(resource->entry.path), e.what());
                            }
                            std::lock_guard<std::recursive_mutex> lock(effect->mutex);
                            effect->set_shader_resource(resource);
                            if (shader) effect->set_shader(shader);
                          });
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  // set_on notifies the owner even for an equal value, so a record that matches the default makes
  // no call.
  if (record.on != effect->on) effect->set_on(record.on);
  effect->set_params(record.params);
  return effect;
}

void VisualEffect::to_record(Record& record) const {
  record.shader = shader_resource ? shader_resource->entry.path : std::wstring();
  record.on = on;
  record.params = params;
}

void VisualEffect::set_shader_resource(const std::shared_ptr<ShaderResource>& resource) {
  if (owner.expired()) return;
  if (resource == shader_resource) return;
  shader_resource = resource;
  change_link.add();
}

void VisualEffect::set_shader(const std::shared_ptr<Shader>& compiled) {
  if (compiled == shader) return;
  shader = compiled;
  if (shader) {
    std::lock_guard<std::mutex> lock(shader->mutex);
    // Two values and a shader with four parameters give four values, the last two 0. The block
    // ends before the signal, so listeners may lock the shader's mutex, which is not recursive.
    if (params.size() < shader->params.size()) params.resize(shader->params.size(), 0);
  }
  change_link.add();
  shader_signal(shader);
}

void VisualEffect::set_on(bool value) {
  on = value;
  change_link.add();
  on_signal(on);
  notify_owner(owner);
}

void VisualEffect::set_params(const std::vector<std::uint8_t>& values) {
  if (values == params) return;
  params = values;
  change_link.add();
  params_signal(params);
  notify_owner(owner);
}

void VisualEffect::paint(const Shader::Data& data) {
  if (!shader) return;
  Shader::Lock lock(shader->mutex);
  shader->Paint(lock, data, params);
}

}  // namespace yoreva::core
