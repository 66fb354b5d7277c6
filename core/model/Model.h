#pragma once
// One open song: its container, scenes, timeline, mixer tracks, shader slots, the output rate
// of the audio device and the flag that tells whether there are unsaved changes.
//
// Lock order: `mutex` (the scene list), then a scene's lock, then an item's lock, then a block
// element's lock; an item's lock comes before `rate_lock`.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "core/model/ItemImpl.h"

namespace yoreva::core {

struct AudioInfo;
class ICore;
class Resource;
class Scene;
class Shader;
class Timeline;

class Model;

// A mixer track of the song (master or loop): volume and pan with their own lock. The mix reads
// the balance without it; a wait of the audio thread for it is noted, as for the items
// (AudioThreadWaits.h).
class AudioVolumeItem : public AudioVolumeItemImpl {
 public:
  explicit AudioVolumeItem(std::weak_ptr<Model> owner) : AudioVolumeItemImpl(std::move(owner)) {}

  void lock() override;
  void unlock() override { mutex_.unlock(); }
  bool try_lock() override { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

class Model : public std::enable_shared_from_this<Model> {
 public:
  class Wrapper;
  using SceneList = std::vector<std::shared_ptr<Scene>>;

  // A new model following the engine's output rate; the engine may be empty.
  static std::shared_ptr<Model> create(const std::shared_ptr<ICore>& engine);

  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  ~Model();

  // Reads the song in `container` into the model: its scenes with their items, the timeline,
  // the mixer volumes and the shader slots the song names (compiled on the engine thread, so
  // never call this on the engine thread; a slot stored without texts is left uncompiled, as in
  // a new song). Each distinct medium is then loaded once by worker
  // pools (two for pictures, one for effect shaders, one per hardware thread for sounds) and
  // handed to every item that asked for it; `progress` (may be empty) is called on those
  // workers, one call at a time, with (done, total) once per distinct medium. A medium that
  // cannot be read still reaches its items, empty. Clears the modified flag. False, with the
  // model left as it was (its container included), for an empty container, a model without an
  // engine or a container without a song document that this program reads. Holds `model_lock`
  // upgradable throughout; throws std::bad_weak_ptr when the model is not held by a shared
  // pointer.
  bool load(const std::shared_ptr<Resource>& container, const std::function<void(int, int)>& progress);

  // Writes the song into `target`: every medium that lives elsewhere is stored there as
  // "files/" + the SHA-1 of its bytes by a pool of threads and re-pointed to its copy, then the
  // song-set document is written. On success the target becomes the model's container and the
  // modified flag is cleared (no signal). When a medium cannot be read to its end or stored, an
  // effect cannot be packed or the document cannot be written, every medium points where it did
  // before and the model keeps its container and its flag. `progress` (may be empty) counts
  // each copy task on the pool's threads and then each scene, against their sum. Holds `mutex`
  // throughout. A song file is best written with save_song_file (ModelSave.h), which replaces
  // the file only once all of it was written.
  bool save(const std::shared_ptr<Resource>& target, const std::function<void(int, int)>& progress);

  // Re-points every medium that lives in the current container (pictures, animations, effect
  // shaders, sounds) to `container` under the same path, then stores it. Media in other
  // containers stay. Emits nothing and leaves the modified flag. Takes `mutex`.
  void set_resource(const std::shared_ptr<Resource>& container);

  // Replaces the scene list; the caller holds `mutex`. A list equal to the current one (same
  // scenes in the same order) changes and emits nothing.
  void set_scenes(const SceneList& list);

  // A new scene with a 4/4, 4-bar, 120 bpm loop, inserted before `before` (appended when
  // `before` is empty or not listed). Empty when `model` is empty.
  static std::shared_ptr<Scene> add_new_scene(const std::shared_ptr<Model>& model, const std::shared_ptr<Scene>& before,
                                              const std::wstring& name);

  // Calls `function` with the output rate under `rate_lock` held shared (released also when
  // the function throws). Never call it from a `rate_changed` slot.
  template <class Function>
  void with_output_rate(Function&& function) const {
    boost::shared_lock<boost::shared_mutex> lock(rate_lock);
    function(output_rate);
  }

  // Sets the modified flag and emits `changed` on the calling thread.
  void mark_modified();

  // The engine's audio-format handler: stores a new output rate and emits `rate_changed` with
  // the reported rate (also when it did not change) under `rate_lock` held upgradable.
  void on_audio_format(const AudioInfo& info);

  // Held upgradable by a song load for its whole run.
  boost::shared_mutex model_lock;
  // The song's container; empty for a new model until one is given.
  std::shared_ptr<Resource> resource;
  // Guards the scene list; held for the whole of a save and by set_resource.
  std::recursive_mutex mutex;
  // True while the song has changes not yet saved.
  std::atomic<bool> modified{false};
  // Emitted right after something set the modified flag, on that thread.
  boost::signals2::signal<void()> changed;
  // Emitted with the output rate each time the engine reports an audio format, under
  // `rate_lock` held upgradable: slots must not take `rate_lock`.
  boost::signals2::signal<void(std::uint32_t)> rate_changed;
  // Guards the shader slots.
  std::recursive_mutex shader_mutex;
  // The engine given at creation; may be empty.
  std::weak_ptr<ICore> engine;
  // The scenes in order; read under `mutex`.
  SceneList scenes;
  // Emitted with the new list when the scene list changes.
  boost::signals2::signal<void(const SceneList&)> scenes_changed;
  // Volume and pan of the whole output and of the loop track.
  std::shared_ptr<AudioVolumeItem> master_track;
  std::shared_ptr<AudioVolumeItem> loop_track;
  std::shared_ptr<Timeline> timeline;
  // Always four slots once created: the song's shaders.
  std::vector<std::shared_ptr<Shader>> shaders;
  // Guards `output_rate`: written exclusively, read at least shared.
  mutable boost::shared_mutex rate_lock;
  // Sample rate of the audio output in Hz; 0 until the engine reports one.
  std::uint32_t output_rate = 0;
  // Subscription to the engine's audio-format signal; dropped with the model.
  boost::signals2::scoped_connection engine_connection;

 protected:
  Model();
};

class Model::Wrapper final : public Model {
 public:
  Wrapper() = default;
};

// Marks the owning model modified and emits its change signal; nothing when it is gone.
void notify_owner(const std::weak_ptr<Model>& owner);

}  // namespace yoreva::core
