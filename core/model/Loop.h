#pragma once
// The loop track of a scene: a name, one sound that the engine plays over and over in time with
// the performance, a volume, and the loop data (beats per bar, bars, tempo) that set the scene's
// beat grid: the engine counts the loop as beats * bars beats of 24 ticks.
//
// The loop's recursive mutex guards its state: the GUI thread edits it, the loader threads and
// the rate handler set its sound under it, and the engine reads the loop data and the sound
// under it. The loop-data signal is emitted with the lock held, on the thread that changed the
// data.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "common/util/LockHolds.h"
#include "core/model/ItemImpl.h"
#include "core/model/ItemSound.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class Model;
class Resource;
class SoundResource;

class Loop : public NameItemImpl,
             public SoundItemImpl,
             public AudioVolumeItemImpl,
             public std::enable_shared_from_this<Loop> {
 public:
  class Wrapper;
  using Record = model::YorevaSoundSet::Loop;

  struct LoopData {
    std::int32_t beats = 0;  // per bar
    std::int32_t bars = 0;
    float tempo = 0.0f;  // beats per minute
  };
  using LoopDataSignal = boost::signals2::signal<void(const LoopData&)>;

  // A loop for `model` with the loop data 0, 0, 0.0; call bind_owner next.
  static std::shared_ptr<Loop> create(const std::shared_ptr<Model>& model);

  // The loop data guessed from the length of a sound of `frames` frames at `rate` Hz: 4 beats,
  // the fewest bars b (1, 2, 4, ...) that give at least 70 beats per minute, and that tempo in
  // whole beats per minute (b * rate * 240 / frames). Nothing for an empty sound or a rate of 0.
  static std::optional<LoopData> guess_loop_data(std::uint64_t frames, std::uint32_t rate);

  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;
  ~Loop() override;

  // Follows the model's output rate: each reported rate prepares the loop's sound for it. The
  // connection ends with the loop. Nothing when the model is gone.
  void bind_owner();

  // Fills the loop from `record`; its sound is requested from `sounds`. Takes the loop's lock.
  void load_record(const Record& record, const std::shared_ptr<Resource>& container,
                   ResourceLoadBatch<SoundResource>& sounds);
  // Writes the loop into `record`. The caller holds the loop's lock.
  void to_record(const ItemLock& lock, Record& record) const;

  // A copy with the name, sound, volume and loop data and a signal of its own; empty when the
  // model is gone. The caller holds this loop's lock.
  std::shared_ptr<Loop> clone(const ItemLock& lock) const;

  // Undo and redo: the other loop's state through the setters. The caller holds this loop's
  // lock; the other's is taken here.
  void assign(const ItemLock& lock, Loop& other);

  // Stores new loop data, emits the loop-data signal and notifies the owner; equal data (the
  // tempo compared as neither less nor greater) change nothing.
  void set_loop_data(const ItemLock& lock, const LoopData& data);
  boost::signals2::connection connect_loop_data_changed(const LoopDataSignal::slot_type& slot);

  // A sound file dropped on the loop: decodes it, names the loop after the file, plays the whole
  // sound and takes the loop data from the file's tempo and beats, or guesses them from its
  // length. Nothing changes when the file did not decode; without an output rate only the
  // sound and the name change. load_sound_entry (ItemSound.h) decodes the file beforehand,
  // without the loop's lock.
  void set_sound_entry(const ItemLock& lock, const ReadySound& loaded);

  void lock() override;
  void unlock() override;
  bool try_lock() override;

  const std::weak_ptr<Model>& owner() const { return NameItemImpl::owner_; }

  // Read and written under the loop's lock; there is no getter.
  LoopData loop_data;

 protected:
  explicit Loop(const std::shared_ptr<Model>& model);
  Loop(const Loop& other, const ItemLock& proof);

 private:
  void emit_loop_data();

  lock_holds::Counted<std::recursive_mutex> mutex_{"loop"};
  LoopDataSignal loop_data_changed_;
};

class Loop::Wrapper final : public Loop {
 public:
  explicit Wrapper(const std::shared_ptr<Model>& model) : Loop(model) {}
  Wrapper(const Loop& other, const ItemLock& proof) : Loop(other, proof) {}
};

bool operator==(const Loop::LoopData& a, const Loop::LoopData& b);
inline bool operator!=(const Loop::LoopData& a, const Loop::LoopData& b) { return !(a == b); }

}  // namespace yoreva::core
