#pragma once
// How often a scene has changed in what it plays or shows: its lists, name, loop, effects and
// shader settings, and every property of its items. A copy of the scene made ahead of time
// (the timeline's next scene) keeps the count its scene had when the copy began, and stands for
// the scene only while the count is still that.
//
// Each change is counted once it is made: under the lock that guards what changed (the item's,
// the scene's, the effect's) or after it. A copy reads the count before it copies, and copies
// under those locks, so a count read equal later means that the copy holds every change.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace yoreva::core {

class ChangeCount {
 public:
  void add() { value_.fetch_add(1, std::memory_order_acq_rel); }
  // Without a lock and without allocating (the audio thread compares it at a loop end).
  std::uint64_t value() const { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

// A part of a scene (an item, its loop, an effect, a shader setting) and the count of the scene
// that lists it: the scene sets it when it takes the part in. A copy of a part is listed by no
// scene until one takes it, so copying gives an empty link. Any thread.
class ChangeCountLink {
 public:
  ChangeCountLink() = default;
  ChangeCountLink(const ChangeCountLink&) {}
  ChangeCountLink& operator=(const ChangeCountLink&) = delete;

  void link(std::shared_ptr<ChangeCount> count) {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ = std::move(count);
  }
  // Counts a change in the linked scene; nothing without one.
  void add() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_) count_->add();
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<ChangeCount> count_;
};

}  // namespace yoreva::core
