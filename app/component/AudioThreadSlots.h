#pragma once
// What the slots on signals that may come on the audio thread leave for the GUI thread.
//
// A session emits its scene, status, tempo, position, tick and end signals at loop ends, ticks and
// buffers, on the audio thread among others, where nothing may allocate, free or wait for another
// thread. A slot there only stores the value it was given (StoredValue) or notes that its signal
// came (SlotStamp), in lock-free atomics of its owner, and returns. A GuiPoll timer of the owner
// takes what changed, on the GUI thread, in the order the slots ran, and does there what a slot
// may not: post the toolkit's events, read the session, repaint.
//
// The GUI thread polls, rather than the engine thread after each frame: a change that no frame
// follows (the last frame of a stop may be drawn before the new status is stored; a clock or
// device change while stopped) would wait there for a frame that may not come, whereas the poll
// takes every change the same way, from whichever thread it came. It looks every kGuiPollMs,
// less than one frame at 60 frames a second.
//
// A slot holds its owner by plain pointer. Those signals are real-time signals (RealTimeSignal.h):
// an emission takes no lock and frees nothing, and a disconnect returns once no call of its slot
// runs, nor will, so that the owner's members may go. The session emits its signals with its mutex
// held: an owner that disconnects under that mutex (DisconnectUnder) finds no call under way, and
// one that connects and reads the session's state under it misses no change between the two.
#include "common/util/RealTimeSignal.h"

#include <wx/timer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <numeric>
#include <utility>

namespace yoreva::app {

constexpr int kGuiPollMs = 10;

// The stamps of one owner's stores, in the order they were made.
class SlotOrder {
 public:
  // Any thread; never 0.
  std::uint32_t Next() {
    std::uint32_t stamp = next_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (stamp == 0) stamp = next_.fetch_add(1, std::memory_order_relaxed) + 1;
    return stamp;
  }

 private:
  std::atomic<std::uint32_t> next_{0};
};

// That a signal came, with the stamp of its last coming. Note on any thread; Pending and Take on
// the GUI thread.
class SlotStamp {
 public:
  explicit SlotStamp(SlotOrder& order) : order_(order) {}
  SlotStamp(const SlotStamp&) = delete;
  SlotStamp& operator=(const SlotStamp&) = delete;

  void Note() { stamp_.store(order_.Next(), std::memory_order_release); }
  // The stamp of a coming not taken yet; 0 for none.
  std::uint32_t Pending() const {
    const std::uint32_t stamp = stamp_.load(std::memory_order_acquire);
    return stamp != taken_ ? stamp : 0;
  }
  // Every coming so far is taken.
  void Take() { taken_ = stamp_.load(std::memory_order_acquire); }

 private:
  SlotOrder& order_;
  std::atomic<std::uint32_t> stamp_{0};
  std::uint32_t taken_ = 0;
};

// The value a slot stored last. Store on any thread, by one thread at a time (the session's slots
// run under its mutex); Load on any thread; Pending and Take on the GUI thread. Take may give a
// value stored after the stamp that Pending answered: its own stamp then brings it once more.
template <class T>
class StoredValue {
  static_assert(std::atomic<T>::is_always_lock_free, "a store on the audio thread may not lock");

 public:
  StoredValue(SlotOrder& order, T initial) : stamp_(order), value_(initial) {}

  void Store(T value) {
    value_.store(value, std::memory_order_relaxed);
    stamp_.Note();
  }
  T Load() const { return value_.load(std::memory_order_acquire); }
  std::uint32_t Pending() const { return stamp_.Pending(); }
  T Take() {
    stamp_.Take();
    return value_.load(std::memory_order_relaxed);
  }

 private:
  SlotStamp stamp_;
  std::atomic<T> value_;
};

// Calls `run(i)` for each index of `stamps` whose stamp is not 0, the oldest stamp first (the
// stamps may have wrapped around).
template <std::size_t N, class F>
void InStampOrder(const std::array<std::uint32_t, N>& stamps, F&& run) {
  std::array<std::size_t, N> order;
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&stamps](std::size_t a, std::size_t b) {
    return static_cast<std::int32_t>(stamps[a] - stamps[b]) < 0;
  });
  for (const std::size_t i : order) {
    if (stamps[i] != 0) run(i);
  }
}

// Disconnects slots of a session's signals under the session's mutex (without a session, only
// disconnects): once it returns, no call of theirs runs, nor will. Not on a thread that emits them.
template <class Session, class... Connections>
void DisconnectUnder(Session* session, Connections&... connections) {
  std::unique_lock<Session> lock;
  if (session) lock = std::unique_lock<Session>(*session);
  (connections.disconnect(), ...);
}

// Calls `poll` on the GUI thread every kGuiPollMs from construction on, until destroyed. Make it
// the owner's last member, so that it stops before anything it polls goes.
class GuiPoll : public wxTimer {
 public:
  explicit GuiPoll(std::function<void()> poll) : poll_(std::move(poll)) { Start(kGuiPollMs); }
  void Notify() override { poll_(); }

 private:
  std::function<void()> poll_;
};

}  // namespace yoreva::app
