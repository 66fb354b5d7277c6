#pragma once
// The performance clock: a position on the grid of 24 ticks per beat, and the interface through
// which whatever counts the ticks (the loop tracker against the audio output, or the MIDI clock
// receiver) drives a session.
#include <cstdint>

namespace yoreva::core {

// Ticks in one beat (a quarter note); MIDI clock runs on the same grid.
inline constexpr std::int64_t kTicksPerBeat = 24;

// A position on the tick grid, copied by value. Both counters advance by one per tick.
struct TickData {
  // Ticks counted from the position's origin.
  std::int64_t global_tick = 0;
  // The tick within the current loop, 0 at the loop's start; quantize patterns are indexed with it.
  std::int64_t tick = 0;
  // Carried for the loop tracker; kept across loop ends, 0 after a seek.
  std::int32_t offset = 0;
};

inline bool operator==(const TickData& a, const TickData& b) {
  return a.global_tick == b.global_tick && a.tick == b.tick && a.offset == b.offset;
}
inline bool operator!=(const TickData& a, const TickData& b) { return !(a == b); }

// What drives a session tick by tick. The loop tracker calls it on the audio thread, the MIDI
// clock receiver on the MIDI input thread.
class LoopTrackerListener {
 public:
  virtual ~LoopTrackerListener() = default;
  // One tick has passed.
  virtual void on_tick(const TickData& tick) = 0;
  // The loop has reached its end. `input_start` is handed on unchanged to the audio layer's
  // restart (the clock receiver passes 0).
  virtual void on_loop_end(int input_start, const TickData& tick) = 0;
};

}  // namespace yoreva::core
