#include "core/midi/SendingThread.h"

#include "common/logger/Deferred.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

namespace yoreva::core::midi_send {

Wakeup::Wakeup() { sem_init(&semaphore_, 0, 0); }

Wakeup::~Wakeup() { sem_destroy(&semaphore_); }

void Wakeup::post() noexcept { sem_post(&semaphore_); }

void Wakeup::take_posts() noexcept {
  while (sem_trywait(&semaphore_) == 0) {
  }
}

void Wakeup::wait_until(std::int64_t until) noexcept {
  int result = 0;
  if (until == kNever) {
    do {
      result = sem_wait(&semaphore_);
    } while (result != 0 && errno == EINTR);
  } else {
    // The steady clock is CLOCK_MONOTONIC.
    timespec deadline{};
    deadline.tv_sec = static_cast<std::time_t>(until / 1000000000);
    deadline.tv_nsec = static_cast<long>(until % 1000000000);
    do {
      result = sem_clockwait(&semaphore_, CLOCK_MONOTONIC, &deadline);
    } while (result != 0 && errno == EINTR);
  }
  take_posts();
}

void FlushMarks::wait_for_room() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

void FlushMarks::reached(std::uint64_t mark) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reached_ = mark;
  }
  changed_.notify_all();
}

void FlushMarks::wait_for(std::uint64_t mark) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return reached_ >= mark; });
}

void become_sending_thread() {
  log::defer_on_this_thread();
  // Wake-ups as close to the due time as the kernel allows (the default slack is 50 us), and
  // ahead of ordinary threads where real-time scheduling is allowed, below the audio thread's
  // priority (40).
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sched_param priority{};
  priority.sched_priority = 35;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
}

}  // namespace yoreva::core::midi_send
