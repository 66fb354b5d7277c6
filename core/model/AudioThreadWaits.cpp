#include "core/model/AudioThreadWaits.h"

#include "common/logger/Deferred.h"
#include "core/audio/AudioThread.h"

#include <atomic>

namespace yoreva::core::audio_waits {
namespace {

std::atomic<std::int64_t> g_longest{0};
std::atomic<std::int64_t> g_scene_copies{0};
// The site of the longest wait; written after the wait itself, so that a reader may see the
// site of a wait just overtaken (the benchmarks read it once the audio has stopped).
std::atomic<const char*> g_longest_site{nullptr};
std::atomic<std::int64_t> g_waits{0};
// Written after the count, like the longest wait's site.
std::atomic<const char*> g_first_wait_site{nullptr};

}  // namespace

void mark_audio_thread() {
  audio_thread::mark();
  log::defer_on_this_thread();
}

bool on_audio_thread() { return audio_thread::here(); }

void note(std::int64_t nanoseconds, const char* site) {
  std::int64_t seen = g_longest.load(std::memory_order_relaxed);
  while (nanoseconds > seen) {
    if (g_longest.compare_exchange_weak(seen, nanoseconds, std::memory_order_relaxed)) {
      g_longest_site.store(site, std::memory_order_relaxed);
      return;
    }
  }
}

std::int64_t longest() { return g_longest.load(std::memory_order_relaxed); }

const char* longest_site() { return g_longest_site.load(std::memory_order_relaxed); }

void began_wait(const char* site) {
  if (g_waits.fetch_add(1, std::memory_order_relaxed) == 0) g_first_wait_site.store(site, std::memory_order_relaxed);
}

std::int64_t waits() { return g_waits.load(std::memory_order_relaxed); }

const char* first_wait_site() { return g_first_wait_site.load(std::memory_order_relaxed); }

void note_scene_copy() { g_scene_copies.fetch_add(1, std::memory_order_relaxed); }

std::int64_t scene_copies() { return g_scene_copies.load(std::memory_order_relaxed); }

void reset() {
  g_longest.store(0, std::memory_order_relaxed);
  g_scene_copies.store(0, std::memory_order_relaxed);
  g_longest_site.store(nullptr, std::memory_order_relaxed);
  g_waits.store(0, std::memory_order_relaxed);
  g_first_wait_site.store(nullptr, std::memory_order_relaxed);
}

}  // namespace yoreva::core::audio_waits
