#include "core/model/AudioThreadWaits.h"

#include <atomic>

namespace yoreva::core::audio_waits {
namespace {

thread_local bool t_audio_thread = false;
std::atomic<std::int64_t> g_longest{0};

}  // namespace

void mark_audio_thread() { t_audio_thread = true; }

bool on_audio_thread() { return t_audio_thread; }

void note(std::int64_t nanoseconds) {
  std::int64_t seen = g_longest.load(std::memory_order_relaxed);
  while (nanoseconds > seen && !g_longest.compare_exchange_weak(seen, nanoseconds, std::memory_order_relaxed)) {
  }
}

std::int64_t longest() { return g_longest.load(std::memory_order_relaxed); }

void reset() { g_longest.store(0, std::memory_order_relaxed); }

}  // namespace yoreva::core::audio_waits
