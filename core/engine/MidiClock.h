#pragma once
// MIDI clock for a session: the sender puts Timing Clock, Start, Continue, Stop and Song
// Position Pointer on the MIDI output; the receiver turns the real-time messages of other gear
// into the session's ticks, loop ends and transport changes. Clock runs at 24 messages per
// quarter note, the session's own tick grid.
#include "core/function/TickData.h"
#include "core/stream/Stream.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::core {

class Session;

namespace midi_clock {
inline constexpr unsigned char kTimingClock = 0xF8;
inline constexpr unsigned char kStart = 0xFA;
inline constexpr unsigned char kContinue = 0xFB;
inline constexpr unsigned char kStop = 0xFC;
inline constexpr unsigned char kSongPosition = 0xF2;
// Ticks in one song-position unit (a sixteenth note).
inline constexpr std::int64_t kTicksPerSongPosition = 6;
}  // namespace midi_clock

// Every message goes out under the sender's mutex, so clock messages from the audio thread, the
// GUI thread and the MIDI input thread never interleave. Without an output nothing is sent.
// Lock order: the session's mutex before the sender's mutex.
class MidiClockSender {
 public:
  MidiClockSender() = default;
  MidiClockSender(const MidiClockSender&) = delete;
  MidiClockSender& operator=(const MidiClockSender&) = delete;

  // The stream messages go to (not owned); null for none.
  void set_output(device::midi::MidiStream* output);

  void start();   // Start
  void resume();  // Continue
  void stop();    // Stop
  // One Timing Clock. Called on every tick; allocates nothing.
  void clock();
  // A Song Position Pointer for `global_tick`: 0xF2, q mod 128, (q / 128) mod 128 with
  // q = global_tick / 6.
  void song_position(std::int64_t global_tick);

 private:
  void send(const std::vector<unsigned char>& message);

  std::mutex mutex_;
  device::midi::MidiStream* output_ = nullptr;
  std::vector<unsigned char> song_position_ = std::vector<unsigned char>(3);
};

// Follows received clock for its session. Everything runs under the session's mutex: the
// session copies its own position into the receiver whenever it moves while following clock,
// and the engine hands received messages on with the session's mutex held.
class MidiClockReceiver {
 public:
  explicit MidiClockReceiver(std::weak_ptr<Session> session);

  // One received message. In sync ready, Start or Continue starts sync play and a Song
  // Position Pointer seeks; in sync play, Timing Clock counts a tick (ending the loop first
  // when the count has reached the loop's length) and Stop goes back to sync ready. Anything
  // else is ignored.
  void midi_in_callback(const std::vector<unsigned char>& message);

  // The position of the received clock.
  const TickData& tick_data() const { return tick_data_; }
  void set_tick_data(const TickData& tick) { tick_data_ = tick; }

 private:
  void on_clock(Session& session);
  void on_stop(Session& session);

  std::weak_ptr<Session> session_;
  TickData tick_data_;
};

}  // namespace yoreva::core
