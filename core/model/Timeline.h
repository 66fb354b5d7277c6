#pragma once
// The timeline of a song: its cues in play order. A cue names a scene and how often the scene's
// loop plays before the next cue; a key or a MIDI message can jump to it. The timeline keeps
// every cue's start and end in bars, beats and nanoseconds from the start of the timeline.
//
// One recursive mutex per timeline guards the list and every cue; locking a cue locks its
// timeline. Lock order: the model's mutex, then a scene's lock and that scene's loop lock (while
// cues are built); a loop's lock, then the timeline lock (when a loop's settings change); the
// timeline lock, then a scene's lock (to_record).
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2.hpp>

#include "core/model/ItemInterfaces.h"
#include "core/model/KeyEvent.h"
#include "core/model/Loop.h"
#include "core/model/ThreadTags.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class Model;
class Scene;

class Timeline : public virtual LockableInterface, public std::enable_shared_from_this<Timeline> {
 public:
  class Wrapper;
  class Q;
  using CueList = std::vector<std::shared_ptr<Q>>;
  using ChangedSignal = boost::signals2::signal<void(ui_thread_tag, const std::shared_ptr<Timeline>&)>;

  // An empty timeline owned by `model`.
  static std::shared_ptr<Timeline> create(const std::shared_ptr<Model>& model);

  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;
  ~Timeline() override;

  // Replaces the cues by those built from `records`; records whose scene is not in the model
  // are dropped. Does not mark the model modified. Takes the timeline lock.
  void load_record(const std::vector<model::YorevaSoundSet::Q>& records);
  // The cue records in play order. Takes the timeline lock.
  std::vector<model::YorevaSoundSet::Q> to_record();

  // A new cue of `scene` bound to this timeline, not yet in the list; empty for no scene.
  // Throws std::bad_weak_ptr when the timeline is not held by a shared pointer.
  std::shared_ptr<Q> create_cue(const std::shared_ptr<Scene>& scene);

  // Replaces the cue list, recomputes the positions and notifies the owner.
  void set_cues(const ItemLock& lock, const CueList& list);

  // Recomputes every cue's positions and raises the changed signal. The caller holds the lock.
  void update_positions();

  boost::signals2::connection connect_changed(const ChangedSignal::slot_type& slot);

  void lock() override;
  void unlock() override;
  bool try_lock() override;

  const std::weak_ptr<Model>& owner() const { return owner_; }

  // The cues in play order; read under the timeline lock.
  CueList cues;

 protected:
  explicit Timeline(const std::shared_ptr<Model>& model);

 private:
  std::shared_ptr<Q> cue_from_record(const std::shared_ptr<Model>& model, const model::YorevaSoundSet::Q& record);

  std::recursive_mutex mutex_;
  std::weak_ptr<Model> owner_;
  ChangedSignal changed_;
};

class Timeline::Wrapper final : public Timeline {
 public:
  explicit Wrapper(const std::shared_ptr<Model>& model) : Timeline(model) {}
};

// One cue. Its lock is its timeline's lock; without a timeline, lock and unlock do nothing and
// try_lock fails.
class Timeline::Q : public KeyEventItemInterface,
                    public MidiEventItemInterface,
                    public std::enable_shared_from_this<Timeline::Q> {
 public:
  class Wrapper;
  using RepeatSignal = boost::signals2::signal<void(int)>;

  // A cue of `scene` in `timeline` with repeat 1, already following the scene's loop settings.
  static std::shared_ptr<Q> create(const std::shared_ptr<Timeline>& timeline, const std::shared_ptr<Scene>& scene);
  // A new cue of the same timeline and scene with this cue's repeat count and key and MIDI
  // triggers, following the scene's loop settings, not yet in the list; nothing is recomputed or
  // notified. Takes the cue's lock for the copy: the caller must not hold it.
  std::shared_ptr<Q> copy();

  Q(const Q&) = delete;
  Q& operator=(const Q&) = delete;
  ~Q() override;

  void set_key_event(const ItemLock& lock, const KeyEvent& event) override;
  KeyEvent key_event(const ItemLock& lock) const override;
  boost::signals2::connection connect_key_event(const ItemLock& lock, const KeyEventSignal::slot_type& slot) override;
  void set_midi_event(const ItemLock& lock, const MidiEvent& event) override;
  MidiEvent midi_event(const ItemLock& lock) const override;
  boost::signals2::connection connect_midi_event(const ItemLock& lock, const MidiEventSignal::slot_type& slot) override;

  // Stores the count (also an equal one), recomputes, raises the repeat signal and notifies the
  // owner. The caller holds the cue's lock.
  void set_repeat(int count);
  boost::signals2::connection connect_repeat(const RepeatSignal::slot_type& slot);

  // Copies the loop settings of the scene's loop and follows their changes from now on.
  void attach_loop();
  // The loop's new settings: when they differ, stores them, recomputes and notifies the owner.
  void on_loop_data_changed(const Loop::LoopData& data);

  void lock() override;
  void unlock() override;
  bool try_lock() override;

  struct BeatSpan {
    std::int32_t first_beat = 0;
    std::int32_t end_beat = 0;  // exclusive
  };
  struct Position {
    std::int32_t first_bar = 0;
    std::int32_t end_bar = 0;  // exclusive
    std::int32_t first_beat = 0;
    std::int32_t end_beat = 0;    // exclusive
    std::int64_t start_time = 0;  // nanoseconds
    std::int64_t end_time = 0;
  };

  // Read under the cue's lock.
  const std::shared_ptr<Scene> scene;
  const std::weak_ptr<Timeline> timeline;
  // A copy of the scene loop's settings.
  Loop::LoopData loop_data;
  // How often the scene's loop plays; 0 or below counts as one pass for the positions.
  std::int32_t repeat = 1;
  // Counted from the start of the timeline. The span holds the same beats as the position;
  // the timeline views read the one, the editor the other.
  BeatSpan span;
  Position position;

 protected:
  Q(const std::shared_ptr<Timeline>& timeline, const std::shared_ptr<Scene>& scene);

 private:
  friend class Timeline;
  // After a change of the cue: recompute under the timeline lock, raise `emit`, notify the
  // owner; without a timeline only `emit`.
  template <class Emit>
  void changed(Emit&& emit);

  KeyEvent key_event_;
  MidiEvent midi_event_ = 0;
  RepeatSignal repeat_changed_;
  KeyEventSignal key_changed_;
  MidiEventSignal midi_changed_;
  boost::signals2::scoped_connection loop_connection_;
};

class Timeline::Q::Wrapper final : public Timeline::Q {
 public:
  Wrapper(const std::shared_ptr<Timeline>& timeline, const std::shared_ptr<Scene>& scene) : Q(timeline, scene) {}
};

}  // namespace yoreva::core
