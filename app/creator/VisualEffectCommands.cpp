/*
 * Edits a scene's chain of visual effects, or one effect's on state and parameters, so that the
 * edit can be undone, and builds new effects from shader resources. The add and remove commands
 * copy the chain when constructed, work out the changed one and later write either of them back
 * whole through StoreVisualEffects, which also announces the change. The on and parameter commands
 * work on the effect itself, under its own mutex. The parameter command has its own order of
 * calls: construct it, change the effect, then call Execute. The factories test for null, which
 * the on and parameter constructors rely on.
 */
#include "app/creator/VisualEffectCommands.h"

#include "common/logger/Logger.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Model.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/ShaderResource.h"
#include "core/model/VisualEffect.h"

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <exception>
#include <mutex>

namespace yoreva::app {

namespace {

SelectionChange ShowEffect(const std::shared_ptr<core::VisualEffect>& effect) {
  return SelectionChange{SelectionChange::kSet, effect};
}

}  // namespace

VisualEffectCommand::VisualEffectCommand(std::shared_ptr<core::Scene> scene_) : scene(std::move(scene_)) {}

VisualEffectsCommand::VisualEffectsCommand(std::shared_ptr<core::Scene> scene_)
    : VisualEffectCommand(std::move(scene_)) {}

bool VisualEffectsCommand::Execute() {
  // Write does not test the scene, so this check also guards Redo and Undo, which are meant for a
  // command whose Execute returned true.
  if (!scene || before == after) return false;
  Write(after);
  return true;
}

void VisualEffectsCommand::Redo() { Write(after); }

void VisualEffectsCommand::Undo() { Write(before); }

void VisualEffectsCommand::Write(const List& chain) { StoreVisualEffects(scene, chain); }

// Needs a scene. The chain is replaced, announced and reported to the owner under one exclusive
// lock, so whatever these calls run directly runs with the scene locked and must not wait for a
// thread that needs the same mutex.
void StoreVisualEffects(const std::shared_ptr<core::Scene>& scene,
                        const std::vector<std::shared_ptr<core::VisualEffect>>& chain) {
  boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
  scene->visual_effects = chain;
  scene->effects_changed(scene->visual_effects);
  core::notify_owner(scene->owner());
}

VisualEffectAddCommand::VisualEffectAddCommand(std::shared_ptr<core::Scene> scene_,
                                               std::shared_ptr<core::VisualEffect> effect_,
                                               const std::shared_ptr<core::VisualEffect>& insert_before)
    : VisualEffectsCommand(std::move(scene_)), effect(std::move(effect_)) {
  // Without a scene both chains stay empty and Execute returns false.
  if (!scene) return;
  {
    // A shared lock is enough for reading; it is released before the new chain is worked out on
    // the copy.
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    before = scene->visual_effects;
  }
  after = before;
  // The search runs in `after`, because insert needs an iterator of that same vector. [A, B] with
  // C before B becomes [A, C, B]; a null or unlisted `insert_before` gives end() and appends.
  auto at = insert_before ? std::find(after.begin(), after.end(), insert_before) : after.end();
  after.insert(at, effect);
}

SelectionChange VisualEffectAddCommand::GetRedoSelection() const { return ShowEffect(effect); }

VisualEffectRemoveCommand::VisualEffectRemoveCommand(std::shared_ptr<core::Scene> scene_,
                                                     std::shared_ptr<core::VisualEffect> effect_)
    : VisualEffectsCommand(std::move(scene_)), effect(std::move(effect_)) {
  if (!scene) return;
  boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
  before = scene->visual_effects;
  after.clear();
  // Compares with the member, as `effect_` has been moved from. [A, B, C] without B becomes [A,
  // C]; an effect that is not in the chain leaves both chains equal, so Execute reports no change.
  for (const auto& entry : before)
    if (entry != effect) after.push_back(entry);
}

SelectionChange VisualEffectRemoveCommand::GetUndoSelection() const { return ShowEffect(effect); }

VisualEffectOnCommand::VisualEffectOnCommand(std::shared_ptr<core::Scene> scene_,
                                             std::shared_ptr<core::VisualEffect> effect_, bool on)
    : VisualEffectCommand(std::move(scene_)), effect(std::move(effect_)), new_on(on ? 1 : 0) {
  // Locks the effect without a null test, so the caller must pass one.
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  old_on = effect->on ? 1 : 0;
}

void VisualEffectOnCommand::Store(std::uint8_t on) {
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  // The flag is brought to 0 or 1 to be comparable with `on`; when they agree the setter is not
  // called.
  if ((effect->on ? 1 : 0) != on) effect->set_on(on != 0);
}

bool VisualEffectOnCommand::Execute() {
  if (new_on == old_on) return false;
  Store(new_on);
  return true;
}

void VisualEffectOnCommand::Redo() { Store(new_on); }
void VisualEffectOnCommand::Undo() { Store(old_on); }
SelectionChange VisualEffectOnCommand::GetRedoSelection() const { return ShowEffect(effect); }
SelectionChange VisualEffectOnCommand::GetUndoSelection() const { return ShowEffect(effect); }

VisualEffectParamCommand::VisualEffectParamCommand(std::shared_ptr<core::Scene> scene_,
                                                   std::shared_ptr<core::VisualEffect> effect_)
    : VisualEffectCommand(std::move(scene_)), effect(std::move(effect_)) {
  // Has to run before the parameters are changed, since this copy is what Undo restores.
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  old_params = effect->params;
}

// Writes nothing: the effect already has its new values, and this records them for Redo. Built at
// [10, 20] and executed after the second value became 35, the command keeps [10, 35] and returns
// true. Before Execute `new_params` is not filled in, so Redo must come later.
bool VisualEffectParamCommand::Execute() {
  {
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    new_params = effect->params;
  }
  return new_params != old_params;
}

void VisualEffectParamCommand::Store(const std::vector<std::uint8_t>& params) {
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  effect->set_params(params);
}

void VisualEffectParamCommand::Redo() { Store(new_params); }
void VisualEffectParamCommand::Undo() { Store(old_params); }
SelectionChange VisualEffectParamCommand::GetRedoSelection() const { return ShowEffect(effect); }
SelectionChange VisualEffectParamCommand::GetUndoSelection() const { return ShowEffect(effect); }

std::shared_ptr<core::VisualEffect> CreateVisualEffect(const std::shared_ptr<core::Scene>& scene,
                                                      const core::ResourceEntry& entry) {
  if (!scene) return nullptr;
  const std::shared_ptr<core::Model> model = scene->owner().lock();
  // The model may be gone while the scene still exists; an entry that cannot be opened is dropped
  // here, before loading starts.
  if (!model || !core::open_resource(entry)) return nullptr;

  std::shared_ptr<core::ShaderResource> resource;
  core::ResourceLoadBatch<core::ShaderResource> batch;
  // The callback writes to a local by reference, so it must not run after this function has
  // returned. The result is read right after load_shader_requests, and a resource still empty by
  // then counts as a failure.
  batch.request(entry, [&resource](std::shared_ptr<core::ShaderResource> loaded) { resource = std::move(loaded); });
  core::load_shader_requests(batch, model, {});
  if (!resource) return nullptr;
  std::shared_ptr<core::Shader> shader;
  // An exception from building the shader is logged and becomes a null result, so callers have one
  // kind of failure to handle.
  try {
    shader = resource->create_shader(model);
  } catch (const std::exception& e) {
    LOG(log::Error, "[visualeffect] the effect's shader was not built: %s", e.what());
    return nullptr;
  }
  if (!shader) return nullptr;
  const std::shared_ptr<core::VisualEffect> effect = core::VisualEffect::make(model);
  if (!effect) return nullptr;
  {
    // Held over the three setters, so another thread that takes this mutex sees resource, shader
    // and parameters together. The mutex is recursive, so locking it again on this thread does not
    // block.
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    effect->set_shader_resource(resource);
    effect->set_shader(shader);
    std::vector<std::uint8_t> defaults;
    {
      // Taken inside the effect's lock and released before set_params. Code that needs both
      // mutexes should keep this order, effect first, to avoid a deadlock.
      std::lock_guard<std::mutex> shader_lock(shader->mutex);
      // Gives one byte per shader parameter, in the shader's order; a shader without parameters
      // gives an empty list.
      for (const core::Shader::Param& param : shader->params) defaults.push_back(param.value);
    }
    effect->set_params(defaults);
  }
  return effect;
}

std::shared_ptr<VisualEffectAddCommand> CreateVisualEffectAddCommand(
    const std::shared_ptr<core::Scene>& scene, const core::ResourceEntry& entry,
    const std::shared_ptr<core::VisualEffect>& insert_before) {
  const std::shared_ptr<core::VisualEffect> effect = CreateVisualEffect(scene, entry);
  // Covers a null scene too, for which CreateVisualEffect returns null.
  if (!effect) return nullptr;
  return std::make_shared<VisualEffectAddCommand>(scene, effect, insert_before);
}

std::shared_ptr<VisualEffectRemoveCommand> CreateVisualEffectRemoveCommand(
    const std::shared_ptr<core::Scene>& scene, const std::shared_ptr<core::VisualEffect>& effect) {
  if (!scene || !effect) return nullptr;
  return std::make_shared<VisualEffectRemoveCommand>(scene, effect);
}

std::shared_ptr<VisualEffectOnCommand> CreateVisualEffectOnCommand(const std::shared_ptr<core::Scene>& scene,
                                                                   const std::shared_ptr<core::VisualEffect>& effect,
                                                                   bool on) {
  // Null has to stop here, because the constructor locks the effect's mutex straight away.
  if (!scene || !effect) return nullptr;
  return std::make_shared<VisualEffectOnCommand>(scene, effect, on);
}

}  // namespace yoreva::app
