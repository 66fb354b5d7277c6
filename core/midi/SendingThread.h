#pragma once
// What the two threads that write MIDI for the engine share: the MIDI tracker's and the clock
// sender's. The audio thread, the MIDI input thread and the GUI queue their messages in fixed
// lock-free queues; each of these threads writes them to the port.
//
// - Wakeup: the producers' way to wake the thread. A post is an atomic add on a POSIX semaphore,
//   and only while the thread sleeps in wait_until a futex wake, a system call that waits for
//   nothing. std::condition_variable::notify_one asks no mutex of its caller either, but glibc's
//   condition variable serialises signallers and waiters through a lock word of its own, which
//   a preempted waiter can hold: the audio thread could wait there.
// - FlushMarks: a thread other than the real-time ones (the GUI, a test) puts a mark into the
//   queue and waits until the sending thread has reached it, so that it knows that everything it
//   queued before has been handled.
// - become_sending_thread: the first thing such a thread does.
#include <semaphore.h>

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

namespace yoreva::core::midi_send {

inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Any thread, the audio thread included: wakes the thread, or makes its next wait return at
  // once. Takes no lock and allocates nothing.
  void post() noexcept;
  // The sending thread: sleeps until a post or until `until` (steady clock, nanoseconds; kNever
  // for no deadline), then takes every post made so far, so that one wake-up serves them all.
  void wait_until(std::int64_t until) noexcept;

 private:
  void take_posts() noexcept;

  sem_t semaphore_;
};

class FlushMarks {
 public:
  // Not on the sending thread: puts a new mark into the queue with `push` (a callable taking the
  // mark, false when the queue is full: it is tried again shortly), then waits until the
  // sending thread has reached it. Marks of several callers go into the queue in the order of
  // their numbers.
  template <class Push>
  void flush(Push&& push) {
    std::lock_guard<std::mutex> order(push_mutex_);
    const std::uint64_t mark = ++last_mark_;
    while (!push(mark)) wait_for_room();
    wait_for(mark);
  }
  // The sending thread: it has handled everything queued before `mark`.
  void reached(std::uint64_t mark);

 private:
  static void wait_for_room();
  void wait_for(std::uint64_t mark);

  std::mutex push_mutex_;
  std::uint64_t last_mark_ = 0;  // under push_mutex_
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t reached_ = 0;  // under mutex_
};

// Defers the calling thread's records (common/logger/Deferred.h), asks for real-time scheduling
// below the audio thread's priority where that is allowed, so that a message leaves within a
// millisecond of the buffer that made it on a busy machine too, and makes timed waits wake as
// close to their deadline as the kernel allows.
void become_sending_thread();

}  // namespace yoreva::core::midi_send
