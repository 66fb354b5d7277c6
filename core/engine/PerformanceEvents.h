#pragma once
// What a performance tells the world outside while it plays, for a sender thread of its own (the
// OSC output): plain events of fixed size from whatever thread made them (the audio thread's hits
// and beats, the session's scene, tempo and transport changes) in a lock-free queue of fixed size,
// and the motion level of every item of the scene playing, once per engine frame.
//
// Nothing is reported while no sender takes the events (`enabled` is off). A full queue refuses
// the event and counts it; the sender tells of the drops.
#include "common/util/BoundedQueue.h"
#include "core/engine/MidiClock.h"
#include "core/model/ThreadTags.h"

#include "common/util/RealTimeSignal.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace yoreva::core {

class Model;
class Session;

struct PerformanceEvent {
  enum class Kind : std::uint8_t { Hit, Beat, Scene, Tempo, State };
  // Room for a scene id (the program's ids are GUIDs of 38 characters); a longer one is cut.
  static constexpr std::size_t kIdBytes = 64;

  Kind kind = Kind::Hit;
  // The steady clock (ns) at which the event is heard; 0: at once.
  std::int64_t heard = 0;
  // Hit: the item's index in its scene (the icons in order, then the blocks). Beat: bar and beat,
  // counted from 1.
  std::int32_t first = 0;
  std::int32_t second = 0;
  // Tempo: beats per minute. State: 1 playing, 0 stopped.
  float value = 0;
  // Hit and Scene: the id of the scene; empty for none.
  char scene_id[kIdBytes] = {};

  // Copies the id (cut to what fits); allocates nothing.
  void set_scene_id(std::string_view id) noexcept;
  std::string_view scene() const noexcept;
};

// The levels of the items of one scene at one frame, from 0 to 1, in item order.
struct ItemLevels {
  std::string scene_id;
  std::vector<float> levels;
};

class PerformanceEvents {
 public:
  static constexpr std::size_t kCells = 1024;

  PerformanceEvents() = default;
  PerformanceEvents(const PerformanceEvents&) = delete;
  PerformanceEvents& operator=(const PerformanceEvents&) = delete;

  void set_enabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

  // Any thread, the real-time ones included: allocates, formats, locks and waits for nothing.
  // False, counted, when the queue is full or reporting is off.
  bool push(const PerformanceEvent& event) noexcept;
  // The sender's side.
  bool pop(PerformanceEvent& event) noexcept;
  // Events refused by a full queue, counted from the start.
  std::int64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  // Audio thread: a buffer of `frames` of the output at `rate` begins at the steady time `now`.
  void begin_output_buffer(std::int64_t now, std::uint32_t frames, std::uint32_t rate) noexcept;
  // Audio thread: the steady time at which the frame `offset` into the buffer begun last is
  // heard; 0 before the first buffer.
  std::int64_t heard_at(std::int32_t offset) const noexcept;
  // The frames the output holds once a buffer has been handed to it (0: unknown, and a buffer's
  // frames are taken to play one buffer later). Set before the stream calls the engine.
  void set_output_latency(std::uint32_t frames) { latency_.store(frames, std::memory_order_relaxed); }

  // Engine thread: the levels of one frame. The sender takes the newest; a frame it had not
  // taken yet is replaced.
  void put_levels(ItemLevels& levels);
  bool take_levels(ItemLevels& levels);

  // The sender waits for levels (and for `wake`) until `deadline_ns` on the steady clock; the
  // real-time threads never wake it, so it also looks into the queue at its own pace.
  void wait(std::int64_t deadline_ns);
  void wake();

  // The song the scene ids of the events belong to: the current session's. GUI thread sets.
  void set_model(const std::weak_ptr<Model>& model);
  std::shared_ptr<Model> model() const;

 private:
  std::atomic<bool> enabled_{false};
  BoundedQueue<PerformanceEvent, kCells> queue_;
  std::atomic<std::int64_t> dropped_{0};

  AudioTimeline timeline_;  // audio thread only
  std::uint32_t last_frames_ = 0;
  std::uint32_t last_rate_ = 0;
  std::atomic<std::uint32_t> latency_{0};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
  bool levels_waiting_ = false;
  ItemLevels levels_;
  std::weak_ptr<Model> model_;
};

// The items' levels of the session's current scene while it plays, into `events`: each icon's
// motion level and each block's highest cell level, over the level at which an item is hit (1).
// Engine thread, after the frame that measured them.
void report_item_levels(core_thread_tag, PerformanceEvents& events, Session& session);

// Follows the current session's scene, transport and tempo signals into `events`; the slots
// only copy numbers and ids into the queue, so they may run on the audio thread. GUI thread.
class SessionReports {
 public:
  explicit SessionReports(std::shared_ptr<PerformanceEvents> events) : events_(std::move(events)) {}
  ~SessionReports() { follow(ui_thread_tag{}, nullptr); }
  SessionReports(const SessionReports&) = delete;
  SessionReports& operator=(const SessionReports&) = delete;

  // Leaves the session followed so far, under its mutex, and follows `session` (none: null).
  void follow(ui_thread_tag, const std::shared_ptr<Session>& session);

 private:
  std::shared_ptr<PerformanceEvents> events_;
  std::weak_ptr<Session> session_;
  realtime::Connection scene_, status_, tempo_;
};

}  // namespace yoreva::core
