#pragma once
// MIDI clock for a session: the sender puts Timing Clock, Start, Continue, Stop and Song
// Position Pointer on the MIDI output; the receiver turns the real-time messages of other gear
// into the session's ticks, loop ends and transport changes. Clock runs at 24 messages per
// quarter note, the session's own tick grid.
#include "common/util/BoundedQueue.h"
#include "core/function/TickData.h"
#include "core/midi/SendingThread.h"
#include "core/stream/Stream.h"

#include <array>
#include <atomic>
#include <cstddef>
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

// Every message is queued in a fixed lock-free queue (common/util/BoundedQueue.h), in the order
// of the calls, and only the sender's thread writes to the output: the calls of the audio
// thread, the GUI thread and the MIDI input thread take no lock, allocate nothing and wait for
// nothing (their wake-up of the thread is a semaphore post, see core/midi/SendingThread.h).
// Without an output nothing is sent.
//
// Timing Clock for a tick of the audio output is not sent while its buffer is computed (that
// would put every tick of a buffer at the buffer's start, a whole period of jitter) but queued
// with the time its frame plays (AudioTimeline), and the sender's thread sends it then. Every
// other message first sends the clocks still waiting, so no message overtakes a clock queued
// before it. A message that finds the queue full (a thousand messages queued before the thread
// took any) is lost and counted.
//
// The sender's mutex keeps the output and the thread's own state; the thread holds it while it
// writes, set_output takes it. The audio thread never takes it, nor does the thread take any
// other lock of the engine's: set_output and flush, which wait for the thread, may be called
// with the session's mutex held.
class MidiClockSender {
 public:
  // Clocks of the audio output that wait for their frames.
  static constexpr std::size_t kQueueSize = 256;
  // Messages queued and not yet taken by the thread.
  static constexpr std::size_t kQueuedMessages = 1024;

  MidiClockSender() = default;
  ~MidiClockSender();
  MidiClockSender(const MidiClockSender&) = delete;
  MidiClockSender& operator=(const MidiClockSender&) = delete;

  // The stream messages go to (not owned); null for none. The first output starts the sender's
  // thread. Messages queued before the call go to the output they were queued for (the call
  // waits for the thread to take them); clocks waiting for their frames go to whatever output
  // is set when they come due. Not on the audio thread.
  void set_output(device::midi::MidiStream* output);

  // Any thread, the audio thread included; each is queued to be sent at once.
  void start();   // Start
  void resume();  // Continue
  void stop();    // Stop
  void clock();   // one Timing Clock
  // A Song Position Pointer for `global_tick`: 0xF2, q mod 128, (q / 128) mod 128 with
  // q = global_tick / 6.
  void song_position(std::int64_t global_tick);

  // Audio thread: a buffer of the audio output begins (see AudioTimeline::begin_buffer).
  void begin_audio_buffer(std::int64_t now, std::uint32_t frames, std::uint32_t rate);
  // Audio thread: one Timing Clock for the tick `offset` frames into the buffer begun last, sent
  // when that frame plays; at once before the first buffer, or, after the clocks waiting, when
  // kQueueSize clocks wait already.
  void clock_in_buffer(std::int32_t offset);

  // The clocks of the audio output queued and not yet sent.
  std::size_t queued() const;
  // Messages lost because the queue was full.
  std::int64_t dropped() const;
  // Returns once the sender's thread has taken everything queued before the call: sent it, or,
  // for a clock of the audio output, sent it or keeps it for its frame. Not on the audio thread
  // nor on the sender's.
  void flush();

 private:
  enum class Kind : std::uint8_t { Clock, BufferClock, Start, Continue, Stop, SongPosition, Mark };
  struct Queued {
    Kind kind = Kind::Clock;
    std::int64_t value = 0;  // the due time of a clock of a buffer, the position, a mark's number
  };

  void queue(Kind kind, std::int64_t value = 0);
  void run();
  // The sender's thread, with the mutex held.
  void take(const Queued& message);
  // Sends the waiting clocks due at `until` (all of them for the largest time).
  void send_waiting(std::int64_t until);
  void write(const std::vector<unsigned char>& message);

  AudioTimeline timeline_;  // audio thread only

  BoundedQueue<Queued, kQueuedMessages> queue_;
  core::midi_send::Wakeup wakeup_;
  core::midi_send::FlushMarks marks_;
  std::atomic<bool> running_{false};  // the thread runs
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> queued_{0};
  std::atomic<std::int64_t> dropped_{0};

  std::mutex mutex_;
  device::midi::MidiStream* output_ = nullptr;
  // The thread's: the due times of the clocks waiting, oldest first, in a ring, and the bytes of
  // a song position.
  std::array<std::int64_t, kQueueSize> waiting_{};
  std::size_t waiting_head_ = 0;
  std::size_t waiting_count_ = 0;
  std::vector<unsigned char> song_position_ = std::vector<unsigned char>(3);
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
