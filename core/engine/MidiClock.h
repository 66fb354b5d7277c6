#pragma once
// MIDI clock for a session: the sender puts Timing Clock, Start, Continue, Stop and Song
// Position Pointer on the MIDI output; the receiver turns the real-time messages of other gear
// into the session's ticks, loop ends and transport changes. Clock runs at 24 messages per
// quarter note, the session's own tick grid.
#include "core/function/TickData.h"
#include "core/stream/Stream.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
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

// Where the frames of the audio output fall in steady time, worked out from the frames counted
// buffer after buffer rather than from when each buffer's callback happened to run. A callback
// can come late but never before its time, so the earliest buffer start seen over the last half
// second of audio stands for the audio position; it follows a device clock that runs a little
// slower or faster than the steady clock, and frames lost to an overrun, within half a second.
// A buffer that comes more than 50 ms after its time is a break in the audio (a stream
// restarted, a session made current again): the count starts anew there. Audio thread only.
class AudioTimeline {
 public:
  // A buffer of `frames` at `rate` frames a second begins; `now` is the steady clock in
  // nanoseconds. A rate of 0 forgets the position.
  void begin_buffer(std::int64_t now, std::uint32_t frames, std::uint32_t rate);
  // The steady time (nanoseconds) at which the frame `offset` into the last buffer begun is
  // played: the device plays a buffer one period after its time at the earliest, so its frames
  // are taken to play one buffer later. False before the first buffer.
  bool play_time(std::int32_t offset, std::int64_t& at) const;

 private:
  std::int64_t time_of(std::int64_t frame) const;

  std::uint32_t rate_ = 0;
  std::uint32_t frames_ = 0;      // of the last buffer
  std::int64_t position_ = 0;     // the last buffer's first frame, counted from the start
  std::int64_t start_ = 0;        // the steady time of frame 0
  std::int64_t block_frames_ = 0;  // frames counted into the current half of the window
  std::int64_t block_min_ = 0;     // the earliest start of frame 0 seen in the current half
  std::int64_t last_block_min_ = 0;  // the same for the half before it
};

// Every message goes out under the sender's mutex, so clock messages from the audio thread, the
// GUI thread, the MIDI input thread and the sender's own thread never interleave. Without an
// output nothing is sent.
//
// Timing Clock for a tick of the audio output is not sent while its buffer is computed (that
// would put every tick of a buffer at the buffer's start, a whole period of jitter) but queued
// with the time its frame plays (AudioTimeline), and the sender's thread sends it then. Every
// other message first sends the clocks still queued, so the order of the messages is kept.
//
// Lock order: the session's mutex before the sender's mutex, and that before the queue's mutex.
// The audio thread takes only the queue's mutex, for a few instructions.
class MidiClockSender {
 public:
  MidiClockSender() = default;
  ~MidiClockSender();
  MidiClockSender(const MidiClockSender&) = delete;
  MidiClockSender& operator=(const MidiClockSender&) = delete;

  // The stream messages go to (not owned); null for none. The first output starts the sender's
  // thread. Queued clocks go to whatever output is set when they come due.
  void set_output(device::midi::MidiStream* output);

  void start();   // Start
  void resume();  // Continue
  void stop();    // Stop
  // One Timing Clock, at once. Allocates nothing.
  void clock();
  // A Song Position Pointer for `global_tick`: 0xF2, q mod 128, (q / 128) mod 128 with
  // q = global_tick / 6.
  void song_position(std::int64_t global_tick);

  // Audio thread: a buffer of the audio output begins (see AudioTimeline::begin_buffer).
  void begin_audio_buffer(std::int64_t now, std::uint32_t frames, std::uint32_t rate);
  // Audio thread: one Timing Clock for the tick `offset` frames into the buffer begun last, sent
  // when that frame plays; at once before the first buffer or when the queue is full. Allocates
  // nothing.
  void clock_in_buffer(std::int32_t offset);

  // The clocks queued and not yet sent.
  std::size_t queued() const;

 private:
  void send(const std::vector<unsigned char>& message);
  // With the sender's mutex held: sends the queued clocks due at `until` (all of them for the
  // largest time).
  void send_queued(std::int64_t until);
  void run();

  std::mutex mutex_;
  device::midi::MidiStream* output_ = nullptr;
  std::vector<unsigned char> song_position_ = std::vector<unsigned char>(3);

  AudioTimeline timeline_;  // audio thread only

  // Due times of the queued clocks, oldest first, in a ring.
  static constexpr std::size_t kQueueSize = 256;
  mutable std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::array<std::int64_t, kQueueSize> queue_{};
  std::size_t queue_head_ = 0;
  std::size_t queue_count_ = 0;
  bool running_ = false;  // the thread runs
  bool stopping_ = false;
  std::thread thread_;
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
