// What the JACK client's code does on libjack's own threads, which libjack cancels
// asynchronously when a client closes.
#include "device/audio/jack/JackClient.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace yoreva::device::audio::jack {
namespace {

// A thread cancelled as libjack cancels its own, while it runs our code: the code runs to its end
// first, and the thread ends right after it.
TEST(JackThreads, ACancellationAskedForWhileOurCodeRunsWaitsUntilItHasRun) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer's own state does not survive an asynchronous cancellation";
#endif
  struct Shared {
    std::atomic<bool> inside{false};
    std::atomic<bool> asked{false};
    std::atomic<bool> ran{false};
    std::atomic<bool> after{false};
  } shared;
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void* arg) -> void* {
                  auto* s = static_cast<Shared*>(arg);
                  pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
                  RunUncancelled([s] {
                    s->inside.store(true);
                    while (!s->asked.load()) {
                    }
                    s->ran.store(true);
                  });
                  s->after.store(true);
                  for (;;) pause();
                },
                &shared),
            0);
  while (!shared.inside.load()) usleep(100);
  ASSERT_EQ(pthread_cancel(thread), 0);
  shared.asked.store(true);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  EXPECT_TRUE(shared.ran.load()) << "cancelled in the middle of our code";
  EXPECT_FALSE(shared.after.load()) << "the cancellation was lost";
}

}  // namespace
}  // namespace yoreva::device::audio::jack
