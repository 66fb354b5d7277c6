/*
 * Builds a page from nothing, from its record or from another page, turns it back into a record,
 * and edits what it lists. An item enters a list through make_entry, which makes its change signal
 * take it out again and its changes count in the page's count; link_parts does the counting half
 * for the loop, shader configs and effects once they are in place. add_icon takes the scene lock,
 * while add_block, the setters and the item removals expect it held; the lock is not recursive, so
 * confusing the two blocks the thread.
 */
#include "core/model/Scene.h"

#include <algorithm>
#include <type_traits>

#include <boost/thread/lock_types.hpp>

#include "core/model/Block.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Timeline.h"
#include "core/model/VisualEffect.h"

namespace yoreva::core {

namespace {

using SharedLock = boost::shared_lock<Scene::Mutex>;
using UniqueLock = boost::unique_lock<Scene::Mutex>;

template <class T>
void remove_entries(std::vector<Scene::Entry<T>>& entries, const std::shared_ptr<T>& item) {
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Scene::Entry<T>& entry) { return entry.item == item; }),
                entries.end());
}

// Copies the pointers, so the result stays usable after the scene lock is released, whatever
// happens to the lists.
template <class T>
std::vector<std::shared_ptr<T>> items_of(const std::vector<Scene::Entry<T>>& entries) {
  std::vector<std::shared_ptr<T>> items;
  items.reserve(entries.size());
  for (const auto& entry : entries) items.push_back(entry.item);
  return items;
}

}  // namespace

Scene::Scene(const std::shared_ptr<Model>& model, std::string id, std::wstring name)
    : owner_(model), id_(std::move(id)), name_(std::move(name)) {
  // Captures the shared count rather than the scene. One emission counts as one change however
  // long the chain is, and an empty chain counts too.
  effects_connection_ = effects_changed.connect([count = change_count_](const EffectList& chain) {
    for (const auto& effect : chain) {
      if (effect) effect->change_link.link(count);
    }
    count->add();
  });
}

Scene::~Scene() = default;

std::shared_ptr<Scene> Scene::create(const std::shared_ptr<Model>& model, const std::string& id,
                                     const std::wstring& name) {
  std::shared_ptr<Scene> scene(new Scene(model, id, name));
  scene->loop = Loop::create(model);
  scene->loop->bind_owner();
  scene->make_shader_configs(model, {});
  scene->link_parts();
  return scene;
}

std::shared_ptr<Scene> Scene::from_record(const std::shared_ptr<Model>& model,
                                          const std::shared_ptr<Resource>& container, const Record& record,
                                          ResourceLoadBatch<ImageResource>& images,
                                          ResourceLoadBatch<ShaderResource>& shaders,
                                          ResourceLoadBatch<SoundResource>& sounds) {
  if (!model) return nullptr;
  std::shared_ptr<Scene> scene(new Scene(model, record.id, record.name));
  scene->loop = Loop::create(model);
  scene->loop->bind_owner();
  scene->loop->load_record(record.loop, container, sounds);

  scene->icons_.reserve(record.icons.size());
  // No scene lock around this loop: add_icon takes it for each icon. add_block does not, so the
  // blocks below are added under one hold.
  for (const auto& icon_record : record.icons) {
    scene->add_icon(Icon::create_from_record(model, container, icon_record, images, sounds));
  }
  {
    UniqueLock lock(scene->mutex);
    scene->blocks_.reserve(record.blocks.size());
    for (const auto& block_record : record.blocks) {
      scene->add_block(Block::load(model, container, block_record, images, sounds));
    }
  }
  scene->make_shader_configs(model, record.shaders);
  scene->visual_effects.reserve(record.visual_effects.size());
  for (const auto& effect_record : record.visual_effects) {
    scene->visual_effects.push_back(VisualEffect::from_record(model, container, effect_record, shaders));
  }
  scene->link_parts();
  return scene;
}

// The model's slots decide the length, not the records: with 3 slots and 1 record, slots 1 and 2
// stay off at 127; with 3 slots and 5 records, records 3 and 4 are ignored.
void Scene::make_shader_configs(const std::shared_ptr<Model>& model, const std::vector<ShaderConfig::Record>& records) {
  if (!model) return;
  std::lock_guard<std::recursive_mutex> slots(model->shader_mutex);
  shader_configs.clear();
  for (std::size_t i = 0; i < model->shaders.size(); ++i) {
    auto config = std::make_shared<ShaderConfig>(model);
    if (i < records.size()) {
      config->on = records[i].on;
      config->params = records[i].params;
    }
    shader_configs.push_back(config);
  }
}

Scene::Record Scene::to_record() const {
  Record record;
  record.id = id_;
  record.name = name_;
  if (loop) {
    ItemLock lock(*loop);
    loop->to_record(lock, record.loop);
  }
  record.icons.resize(icons_.size());
  for (std::size_t i = 0; i < icons_.size(); ++i) icons_[i].item->to_record(record.icons[i]);
  record.blocks.resize(blocks_.size());
  for (std::size_t i = 0; i < blocks_.size(); ++i) blocks_[i].item->to_record(record.blocks[i]);
  for (const auto& config : shader_configs) {
    // A null config still writes a default record: make_shader_configs matches records to slots by
    // position, so leaving one out would shift the settings of the later slots.
    ShaderConfig::Record setting;
    if (config) {
      std::lock_guard<std::mutex> lock(config->mutex);
      setting.on = config->on;
      setting.params = config->params;
    }
    record.shaders.push_back(setting);
  }
  for (const auto& effect : visual_effects) {
    VisualEffect::Record effect_record;
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    effect->to_record(effect_record);
    record.visual_effects.push_back(effect_record);
  }
  return record;
}

std::shared_ptr<Scene> Scene::clone(const std::string& new_id, Effects effects) const {
  // Before the scene's own lock, which the copy holds by design: whatever lock the caller holds
  // is held for the copy of every item.
  lock_holds::note_work("copying a scene");
  const std::shared_ptr<Model> model = owner_.lock();
  if (!model) return nullptr;
  // Held shared to the end, so that lists, configs and effects are copied from one state of the
  // scene.
  SharedLock source(mutex);
  std::shared_ptr<Scene> copy(new Scene(model, new_id, name_));
  if (loop) {
    ItemLock lock(*loop);
    copy->loop = loop->clone(lock);
  }
  for (const auto& entry : icons_) copy->add_icon(entry.item->clone());
  {
    UniqueLock lock(copy->mutex);
    for (const auto& entry : blocks_) copy->add_block(entry.item->clone());
  }
  // The early return skips link_parts, which would also link the shared configs and effects to the
  // copy's count. Only the loop, cloned in either mode, is linked here.
  if (effects == Effects::shared) {
    copy->shader_configs = shader_configs;
    copy->visual_effects = visual_effects;
    if (copy->loop) copy->loop->link_change_count(copy->change_count_);
    return copy;
  }
  for (const auto& config : shader_configs) {
    auto copied = std::make_shared<ShaderConfig>(model);
    if (config) {
      std::lock_guard<std::mutex> lock(config->mutex);
      copied->on = config->on;
      copied->params = config->params;
    }
    copy->shader_configs.push_back(copied);
  }
  for (const auto& effect : visual_effects) {
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    auto copied = VisualEffect::make(effect->owner.lock());
    copied->shader_resource = effect->shader_resource;
    copied->shader = effect->shader;
    copied->on = effect->on;
    copied->params = effect->params;
    copy->visual_effects.push_back(copied);
  }
  copy->link_parts();
  return copy;
}

// Icons and blocks are missing here because make_entry links each as it is listed. A chain
// replaced later is linked by the handler that the constructor connects.
void Scene::link_parts() {
  if (loop) loop->link_change_count(change_count_);
  for (const auto& config : shader_configs) {
    if (config) config->change_link.link(change_count_);
  }
  for (const auto& effect : visual_effects) {
    if (effect) effect->change_link.link(change_count_);
  }
}

std::wstring Scene::name() const {
  SharedLock lock(mutex);
  return name_;
}

Scene::IconList Scene::icons() const { return items_of(icons_); }
Scene::BlockList Scene::blocks() const { return items_of(blocks_); }

template <class T>
Scene::Entry<T> Scene::make_entry(const std::shared_ptr<T>& item) {
  // The handler holds the item until its connection ends, and runs only while the scene lists
  // the item: destroying the entry disconnects it.
  Scene* scene = this;
  // `scene` is a raw pointer because the scene owns the entry and the entry its connection: a
  // shared pointer in the handler would keep the scene alive through its own lists.
  auto leave = [scene, item]() {
    UniqueLock lock(scene->mutex);
    if constexpr (std::is_same_v<T, Icon>) {
      scene->remove_icon(item);
    } else {
      scene->remove_block(item);
    }
  };
  ItemLock lock(*item);
  item->link_change_count(change_count_);
  return Entry<T>{item, boost::signals2::scoped_connection(item->connect(lock, leave))};
}

void Scene::set_icons(const IconList& list) {
  // Ends the old connections first, so an icon in both the old and the new list is left with one
  // connection per entry. `list` holds its own pointers, so its icons survive the clearing.
  icons_.clear();
  icons_.reserve(list.size());
  for (const auto& icon : list) {
    if (icon) icons_.push_back(make_entry(icon));
  }
  count_change();
}

void Scene::set_blocks(const BlockList& list) {
  blocks_.clear();
  blocks_.reserve(list.size());
  for (const auto& block : list) {
    if (block) blocks_.push_back(make_entry(block));
  }
  count_change();
}

void Scene::add_icon(const std::shared_ptr<Icon>& icon) {
  if (!icon) return;
  UniqueLock lock(mutex);
  icons_.push_back(make_entry(icon));
  count_change();
}

void Scene::add_block(const std::shared_ptr<Block>& block) {
  if (!block) return;
  blocks_.push_back(make_entry(block));
  count_change();
}

// Counts a change even when the icon was not listed.
void Scene::remove_icon(const std::shared_ptr<Icon>& icon) {
  remove_entries(icons_, icon);
  count_change();
}

void Scene::remove_block(const std::shared_ptr<Block>& block) {
  remove_entries(blocks_, block);
  count_change();
}

void Scene::reset_play_state() {
  SharedLock lock(mutex);
  for (const auto& entry : icons_) {
    ItemLock icon_lock(*entry.item);
    entry.item->reset_play_state(icon_lock);
  }
  for (const auto& entry : blocks_) entry.item->reset_play_state();
}

void Scene::remove_from_model() {
  const std::shared_ptr<Model> model = owner_.lock();
  if (!model) return;
  // Taken before anything changes, so the throw for a scene without a shared owner leaves the
  // model as it was. It also keeps this scene alive once the model drops its pointer.
  const std::shared_ptr<Scene> self = shared_from_this();

  // Cues go first, so they do not outlast the scene's place in the model's list. The timeline's
  // lock ends with this block because the lock order puts the model's mutex, taken next, before
  // any item's lock.
  if (const std::shared_ptr<Timeline> timeline = model->timeline) {
    const std::string scene_id = id();
    ItemLock lock(*timeline);
    Timeline::CueList cues = timeline->cues;
    // Matches by id, not by pointer, and works on a copy: cues of scenes a, b, a become b when a
    // is removed. Null cues stay, and set_cues is called only if something went.
    const auto kept = std::remove_if(cues.begin(), cues.end(), [&](const std::shared_ptr<Timeline::Q>& cue) {
      return cue && cue->scene && cue->scene->id() == scene_id;
    });
    if (kept != cues.end()) {
      cues.erase(kept, cues.end());
      timeline->set_cues(lock, cues);
    }
  }
  {
    std::lock_guard<std::recursive_mutex> lock(model->mutex);
    Model::SceneList scenes = model->scenes;
    scenes.erase(std::remove(scenes.begin(), scenes.end(), self), scenes.end());
    model->set_scenes(scenes);
  }
  model->mark_modified();
}

}  // namespace yoreva::core
