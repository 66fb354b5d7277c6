/*
 * Builds the song object and handles its smaller state changes: the device's output rate, the
 * container its media point to and the scene list. create() ties the engine's audio-format signal
 * to on_audio_format(), which stores the rate and passes it on through rate_changed. A change of
 * the scene list runs through set_scenes() to mark_modified(), which notify_owner() reaches for
 * code that holds just a weak pointer to the song. set_resource() nests the locks from the song's
 * mutex down to a block element's, and new code that takes several of them must keep that order.
 */
#include "core/model/Model.h"

#include "core/model/Shader.h"

#include <algorithm>

#include <boost/thread/locks.hpp>

#include "common/util/Guid.h"
#include "core/audio/AudioInfo.h"
#include "core/media/SoundResource.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/ICore.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Loop.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"
#include "core/model/VisualEffect.h"

namespace yoreva::core {

void AudioVolumeItem::lock() { audio_waits::lock(mutex_, "mixer volume"); }

namespace {

// Moves an entry of `from` to the same path in `to`; entries of other containers stay.
void repoint(ResourceEntry& entry, const std::shared_ptr<Resource>& from, const std::shared_ptr<Resource>& to) {
  if (entry.resource == from) entry.resource = to;
}

// The entry is changed in place, so all holders of a shared medium see the new container at once.
// A second visit to the same medium then no longer matches `from` and changes nothing.
template <class Pointer>
void repoint_medium(const Pointer& medium, const std::shared_ptr<Resource>& from, const std::shared_ptr<Resource>& to) {
  if (medium) repoint(*medium, from, to);
}

void repoint_sound(const std::shared_ptr<SoundResource>& sound, const std::shared_ptr<Resource>& from,
                   const std::shared_ptr<Resource>& to) {
  if (sound) repoint(sound->entry, from, to);
}

}  // namespace

Model::Model() = default;
Model::~Model() = default;

std::shared_ptr<Model> Model::create(const std::shared_ptr<ICore>& engine) {
  // The constructor is protected, which std::make_shared cannot call; the derived class opens it.
  std::shared_ptr<Model> model = std::make_shared<Model::Wrapper>();
  model->engine = engine;
  if (engine) {
    // The slot holds the model only while it runs, so a dying model is never called.
    Model* raw = model.get();
    // A raw pointer is captured because a shared one, kept inside the engine's signal, would stop
    // the model from ever being destroyed.
    ICore::AudioInfoSignal::slot_type follower([raw](const AudioInfo& info) { raw->on_audio_format(info); });
    follower.track_foreign(std::weak_ptr<Model>(model));
    model->engine_connection = engine->ConnectWithCurrent(follower);
  }
  // The tracks and the timeline need a pointer to their owner, so they are made here, once a
  // shared pointer holds the model, and not in the constructor.
  model->master_track = std::make_shared<AudioVolumeItem>(model);
  model->loop_track = std::make_shared<AudioVolumeItem>(model);
  model->timeline = Timeline::create(model);
  model->shaders.resize(4);
  for (auto& slot : model->shaders) slot = Shader::make(model);
  return model;
}

void Model::mark_modified() {
  modified = true;
  changed();
}

void notify_owner(const std::weak_ptr<Model>& owner) {
  if (auto model = owner.lock()) model->mark_modified();
}

void Model::on_audio_format(const AudioInfo& info) {
  const auto rate = static_cast<std::uint32_t>(info.output_sample_rate);
  boost::upgrade_lock<boost::shared_mutex> lock(rate_lock);
  if (rate != output_rate) {
    // Waits for the shared readers to leave. It ends with this block, so the signal below runs
    // while others can read the rate again.
    boost::upgrade_to_unique_lock<boost::shared_mutex> write(lock);
    output_rate = rate;
  }
  rate_changed(rate);
}

void Model::set_resource(const std::shared_ptr<Resource>& container) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  const std::shared_ptr<Resource> old = resource;
  // An empty container was never the home of a medium: nothing to move.
  if (old) {
    for (const auto& scene : scenes) {
      if (!scene) continue;
      boost::shared_lock<Scene::Mutex> scene_lock(scene->mutex);
      for (const auto& icon : scene->icons()) {
        ItemLock lock(*icon);
        repoint_medium(icon->image(lock), old, container);
        repoint_sound(icon->sound(lock), old, container);
      }
      for (const auto& block : scene->blocks()) {
        ItemLock lock(*block);
        repoint_medium(block->image(lock), old, container);
        repoint_medium(block->animation(lock), old, container);
        for (const auto& element : block->elements) {
          if (!element) continue;
          ItemLock element_lock(*element);
          repoint_sound(element->sound(element_lock), old, container);
        }
      }
      for (const auto& effect : scene->visual_effects) {
        if (!effect) continue;
        std::lock_guard<std::recursive_mutex> effect_lock(effect->mutex);
        if (effect->shader_resource) repoint(effect->shader_resource->entry, old, container);
      }
      if (scene->loop) {
        ItemLock lock(*scene->loop);
        repoint_sound(scene->loop->sound(lock), old, container);
      }
    }
  }
  resource = container;
}

std::shared_ptr<Scene> Model::add_new_scene(const std::shared_ptr<Model>& model, const std::shared_ptr<Scene>& before,
                                            const std::wstring& name) {
  if (!model) return nullptr;
  auto scene = Scene::create(model, make_guid_string(), name);
  {
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, {4, 4, 120.0f});
  }
  {
    std::lock_guard<std::recursive_mutex> hold(model->mutex);
    // The change is made on a copy: set_scenes() compares its argument with `scenes`, and a list
    // edited in place would look equal and emit nothing. With [A, B] and `before` = B the result
    // is [A, new, B].
    SceneList list = model->scenes;
    auto at = before ? std::find(list.begin(), list.end(), before) : list.end();
    list.insert(at, scene);
    model->set_scenes(list);
  }
  model->mark_modified();
  return scene;
}

void Model::set_scenes(const SceneList& list) {
  if (list == scenes) return;
  scenes = list;
  // The member is replaced before the signal, so a slot that reads `scenes` finds the new list.
  scenes_changed(scenes);
  mark_modified();
}

}  // namespace yoreva::core
