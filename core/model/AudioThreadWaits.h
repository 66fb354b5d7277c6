#pragma once
// How long the audio thread waited for a lock that another thread held: the items' own locks
// (which the engine's frames take to measure and animate the items) and the scenes' locks; and
// how often it copied a scene itself. The engine's audio callback marks its thread; those locks
// are taken through lock() below, which tries the lock first and reads the clock only on the
// marked thread and only when it has to wait, so an uncontended lock costs what it did. The
// benchmarks print the longest wait and the copies.
#include <chrono>
#include <cstdint>

namespace yoreva::core::audio_waits {

// The calling thread is the audio thread from now on; its log records are deferred.
void mark_audio_thread();
bool on_audio_thread();
// A wait of the audio thread, in nanoseconds, for the lock of `site` (a static text naming the
// kind of lock: "icon", "scene"...; may be null).
void note(std::int64_t nanoseconds, const char* site = nullptr);
// The longest wait noted since the last reset (0 for none), in nanoseconds, and the site of its
// lock (null for none or an unnamed one).
std::int64_t longest();
const char* longest_site();
// A scene that the audio thread copied itself at a loop end, for want of a copy made ahead of
// time that still matched its scene (TimelineSession.h); the count since the last reset.
void note_scene_copy();
std::int64_t scene_copies();
// The waits the audio thread began since the last reset, and the site of the first (null for
// none or an unnamed one). A wait counts as it begins, so a test sees the audio thread waiting
// while it still waits.
void began_wait(const char* site);
std::int64_t waits();
const char* first_wait_site();
// Clears the longest wait, the waits begun and the count of copies.
void reset();

// Locks `lockable` (a mutex, or a lock object that owns none yet), noting the wait on the audio
// thread with the lock's site.
template <class Lockable>
void lock(Lockable& lockable, const char* site = nullptr) {
  if (lockable.try_lock()) return;
  if (!on_audio_thread()) {
    lockable.lock();
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  began_wait(site);
  lockable.lock();
  note(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count(), site);
}

}  // namespace yoreva::core::audio_waits
