#pragma once
// One page of a song: what the performer plays in front of the camera while the page is current.
// A scene holds icons and blocks in order, one loop track, its setting of each of the song's
// shaders and a chain of visual effects. The model keeps the scenes in order; sessions, cues,
// commands, panels and the stage share them.
//
// The scene lock (a reader-writer lock with upgradable ownership, not recursive) guards the
// lists, the loop pointer, the shader configs and the effect chain. Readers take it shared; the
// lists change only under it held exclusively. A caller may hold it upgradable while it reads the
// lists and builds new ones, and upgrade for the change. Each shader config and effect also has
// a mutex of its own for its values.
//
// Its holds are counted on their threads (LockHolds.h), as the items' are: the audio thread
// takes it shared for every tick and buffer.
//
// Lock order: the model's mutex, then the scene lock, then an item's lock. The scene listens to
// the change signal of each icon and block it lists: an item that raises it leaves the scene.
// The handler takes the scene lock exclusively on the emitting thread, so an item must never
// raise that signal on a thread that holds the scene lock in any mode.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "common/util/LockHolds.h"
#include "core/model/ChangeCount.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class Block;
class Icon;
class ImageResource;
class Loop;
class Model;
class Resource;
class ShaderResource;
class SoundResource;
class VisualEffect;

// A scene's setting of one of the song's shader slots. The engine and the shader dialogs read
// and write `on` and `params` under `mutex`; a writer counts its change in `change_link`
// before it releases the mutex.
class ShaderConfig {
 public:
  using Record = model::YorevaSoundSet::ShaderConfig;

  explicit ShaderConfig(std::weak_ptr<Model> model) : owner(std::move(model)) {}
  ShaderConfig(const ShaderConfig&) = delete;
  ShaderConfig& operator=(const ShaderConfig&) = delete;

  std::mutex mutex;
  const std::weak_ptr<Model> owner;
  bool on = false;
  std::array<std::uint8_t, 4> params{{127, 127, 127, 127}};
  // The change count of the scene whose setting this is.
  ChangeCountLink change_link;
};

class Scene : public std::enable_shared_from_this<Scene> {
 public:
  using Record = model::YorevaSoundSet::Scene;
  using IconList = std::vector<std::shared_ptr<Icon>>;
  using BlockList = std::vector<std::shared_ptr<Block>>;
  using EffectList = std::vector<std::shared_ptr<VisualEffect>>;
  using EffectsSignal = boost::signals2::signal<void(const EffectList&)>;
  // The scene lock: callers lock it through boost's lock types of this mutex.
  using Mutex = lock_holds::Counted<boost::shared_mutex>;

  // A listed item and the scene's connection to its change signal; destroying the entry
  // disconnects it.
  template <class T>
  struct Entry {
    std::shared_ptr<T> item;
    boost::signals2::scoped_connection connection;
  };

  // An empty scene with a loop whose data are 0, 0, 0.0 and one config per shader slot of the
  // model (off, parameters 127).
  static std::shared_ptr<Scene> create(const std::shared_ptr<Model>& model, const std::string& id,
                                       const std::wstring& name);
  // A scene built from its record; its media are requested from the batches and arrive when the
  // batches are drained. Items that cannot be built are left out. Empty for an empty model.
  static std::shared_ptr<Scene> from_record(const std::shared_ptr<Model>& model,
                                            const std::shared_ptr<Resource>& container, const Record& record,
                                            ResourceLoadBatch<ImageResource>& images,
                                            ResourceLoadBatch<ShaderResource>& shaders,
                                            ResourceLoadBatch<SoundResource>& sounds);

  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  // The scene's record. The caller holds the scene lock at least shared.
  Record to_record() const;
  // How a copy takes the scene's effect chain and shader settings.
  enum class Effects {
    // Copies: configs with the same values, effects sharing the source effects' shaders.
    copied,
    // The scene's own, for a copy made where their locks may not be waited for (a shader paints
    // and compiles under them): the audio thread's, at a loop end. The copy shows their later
    // edits too, and leaves counting them to this scene.
    shared,
  };
  // A deep copy with the id `new_id`: fresh icons, blocks and loop, and the effects and shader
  // settings as `effects` says. Not inserted anywhere. Empty when the model is gone. Takes the
  // scene lock shared.
  std::shared_ptr<Scene> clone(const std::string& new_id, Effects effects = Effects::copied) const;

  // Fixed at construction: read without a lock, and without copying (the audio thread compares
  // ids at a loop end).
  const std::string& id() const { return id_; }
  // Takes the scene lock shared.
  std::wstring name() const;
  // The caller holds the scene lock exclusively.
  void set_name(std::wstring name) {
    name_ = std::move(name);
    count_change();
  }

  // How often the scene changed (ChangeCount.h): its lists, name, loop, effect chain and shader
  // settings, and every change its items, loop, effects and settings count. Without a lock;
  // never allocates.
  std::uint64_t change_count() const { return change_count_->value(); }
  // Counts a change that the scene cannot see itself; made under the lock that guards it.
  void count_change() { change_count_->add(); }

  // The caller holds the scene lock at least shared.
  IconList icons() const;
  BlockList blocks() const;
  // Calls `f` with every listed icon, respectively block, in list order, without copying the
  // list (the audio thread walks them for every buffer). The caller holds the scene lock at least
  // shared, and `f` does not change the lists.
  template <class F>
  void for_each_icon(F&& f) const {
    for (const auto& entry : icons_) f(entry.item);
  }
  template <class F>
  void for_each_block(F&& f) const {
    for (const auto& entry : blocks_) f(entry.item);
  }

  // Replace the lists; null entries are left out. The caller holds the scene lock exclusively.
  void set_icons(const IconList& list);
  void set_blocks(const BlockList& list);
  // Appends an icon; null is ignored. Takes the scene lock exclusively.
  void add_icon(const std::shared_ptr<Icon>& icon);
  // Appends a block; null is ignored. The caller holds the scene lock exclusively.
  void add_block(const std::shared_ptr<Block>& block);
  // Remove every entry of the item, keeping the order of the others. The caller holds the scene
  // lock exclusively.
  void remove_icon(const std::shared_ptr<Icon>& icon);
  void remove_block(const std::shared_ptr<Block>& block);

  // The start of a performance: every icon and block gets its starting play state; the samplers
  // keep playing. Takes the scene lock shared.
  void reset_play_state();

  // The scene-remove command: removes the scene and every cue that refers to a scene of its id
  // from the model. Nothing when the model is gone; throws std::bad_weak_ptr when the scene is
  // not held by a shared pointer.
  void remove_from_model();

  // The model the scene belongs to; fixed at construction, read without a lock.
  const std::weak_ptr<Model>& owner() const { return owner_; }

  mutable Mutex mutex{"scene"};

  // Under the scene lock. The configs number the model's shader slots; the effects are applied
  // in order. Whoever replaces the chain holds the lock exclusively and emits effects_changed
  // with the new chain before releasing it; the scene itself never emits it, but counts the
  // change on it and links the chain's effects to its change count.
  std::vector<std::shared_ptr<ShaderConfig>> shader_configs;
  EffectList visual_effects;
  EffectsSignal effects_changed;
  // Always set once the scene is built.
  std::shared_ptr<Loop> loop;

 private:
  Scene(const std::shared_ptr<Model>& model, std::string id, std::wstring name);

  // One config per shader slot of the model, taken from `records` where it has one.
  void make_shader_configs(const std::shared_ptr<Model>& model, const std::vector<ShaderConfig::Record>& records);
  // The entry of `item`, connected to its change signal and linked to the change count under
  // the item's lock.
  template <class T>
  Entry<T> make_entry(const std::shared_ptr<T>& item);
  // The loop, effects and shader configs count their changes in this scene's count.
  void link_parts();

  std::weak_ptr<Model> owner_;
  std::vector<Entry<Icon>> icons_;
  std::vector<Entry<Block>> blocks_;
  const std::string id_;
  std::wstring name_;
  const std::shared_ptr<ChangeCount> change_count_ = std::make_shared<ChangeCount>();
  boost::signals2::scoped_connection effects_connection_;
};

}  // namespace yoreva::core
