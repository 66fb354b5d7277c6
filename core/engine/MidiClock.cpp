/*
 * Sends MIDI clock for a session and, in the other direction, drives a session from received
 * clock. On the way out a frame offset becomes a steady time, which travels through the queue to
 * one thread that holds it in a ring until it is due; messages without a time share that queue and
 * empty the ring first. A buffer has to be begun before its clocks are queued, since offsets count
 * from the last one begun. On the way in, the session's status decides which messages count, and
 * the receiver's tick advances once per clock taken.
 */
#include "core/engine/MidiClock.h"

#include "common/logger/Logger.h"
#include "core/engine/Session.h"
#include "core/engine/SessionScene.h"
#include "core/midi/MidiTracker.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace yoreva::core {
namespace {

// Built once, so that sending a one-byte message allocates nothing.
const std::vector<unsigned char> kTimingClockMessage{midi_clock::kTimingClock};
const std::vector<unsigned char> kStartMessage{midi_clock::kStart};
const std::vector<unsigned char> kContinueMessage{midi_clock::kContinue};
const std::vector<unsigned char> kStopMessage{midi_clock::kStop};

bool is_single(const std::vector<unsigned char>& message, unsigned char byte) {
  return message.size() == 1 && message[0] == byte;
}

constexpr std::int64_t kSecond = 1000000000;
// A buffer later than this is a break in the audio, not a late callback.
constexpr std::int64_t kBreak = 50000000;

// Nanoseconds of `frames` at `rate`, without overflow for days of audio.
std::int64_t frames_to_ns(std::int64_t frames, std::uint32_t rate) {
  // Whole seconds and the rest are converted apart: 72000 frames at 48000 give 1 s plus 24000 *
  // kSecond / 48000, or 1.5 s. Multiplying all the frames by kSecond first would overflow after
  // some 53 hours at that rate.
  return frames / rate * kSecond + frames % rate * kSecond / rate;
}

}  // namespace

// --- audio timeline -----------------------------------------------------------------------------

void AudioTimeline::begin_buffer(std::int64_t now, std::uint32_t frames, std::uint32_t rate) {
  // With the stored rate at 0, play_time fails and the next buffer with a real rate restarts the
  // count.
  if (rate == 0) {
    rate_ = 0;
    return;
  }
  bool restart = rate != rate_;
  if (!restart) {
    // Adds the length of the previous buffer, as frames_ is replaced only at the end. With 480
    // frames at 48000, a second callback 13 ms after the first puts frame 0 at 3 ms; the minimum
    // keeps 0, so the lateness does not move the timeline.
    position_ += frames_;
    // Where frame 0 stands going by this buffer's start.
    const std::int64_t start = now - frames_to_ns(position_, rate);
    if (start - start_ > kBreak) {
      restart = true;
    } else {
      block_min_ = std::min(block_min_, start);
      block_frames_ += frames;
      // A half closes after a quarter second of frames. The new one begins with this buffer's own
      // estimate, so it holds a real value at once, and an old minimum drops out after two halves,
      // which lets start_ move later again.
      if (block_frames_ >= rate / 4) {
        last_block_min_ = block_min_;
        block_min_ = start;
        block_frames_ = 0;
      }
      start_ = std::min(block_min_, last_block_min_);
    }
  }
  if (restart) {
    rate_ = rate;
    position_ = 0;
    start_ = block_min_ = last_block_min_ = now;
    block_frames_ = 0;
  }
  frames_ = frames;
}

bool AudioTimeline::play_time(std::int32_t offset, std::int64_t& at) const {
  if (rate_ == 0) return false;
  // At 48000 with position_ 480, frames_ 480 and offset 240, this is frame 1200, 25 ms after
  // start_. A negative offset counts as the buffer's first frame.
  at = time_of(position_ + frames_ + std::max<std::int32_t>(offset, 0));
  return true;
}

std::int64_t AudioTimeline::time_of(std::int64_t frame) const { return start_ + frames_to_ns(frame, rate_); }

// --- sender -------------------------------------------------------------------------------------

MidiClockSender::~MidiClockSender() {
  if (!running_.load()) return;
  // Set before the post, so that the woken thread finds it and leaves its loop.
  stopping_.store(true);
  wakeup_.post();
  thread_.join();
}

void MidiClockSender::set_output(device::midi::MidiStream* output) {
  // Has to come before the mutex is taken: the thread needs that mutex to reach the mark, so
  // flushing under it would wait forever.
  flush();
  std::lock_guard<std::mutex> lock(mutex_);
  output_ = output;
  if (!output || running_.load()) return;
  running_.store(true);
  thread_ = std::thread([this] { run(); });
}

void MidiClockSender::start() { queue(Kind::Start); }

void MidiClockSender::resume() { queue(Kind::Continue); }

void MidiClockSender::stop() { queue(Kind::Stop); }

void MidiClockSender::clock() { queue(Kind::Clock); }

void MidiClockSender::song_position(std::int64_t global_tick) { queue(Kind::SongPosition, global_tick); }

void MidiClockSender::begin_audio_buffer(std::int64_t now, std::uint32_t frames, std::uint32_t rate) {
  timeline_.begin_buffer(now, frames, rate);
}

void MidiClockSender::clock_in_buffer(std::int32_t offset) {
  std::int64_t due = 0;
  if (timeline_.play_time(offset, due)) {
    queue(Kind::BufferClock, due);
  } else {
    clock();
  }
}

void MidiClockSender::queue(Kind kind, std::int64_t value) {
  // Without the thread nothing was ever output: the message would find no output either.
  if (!running_.load()) return;
  const bool counted = kind == Kind::BufferClock;
  // Counted before the push: the thread may send the clock and subtract it at once, and the
  // unsigned count must not go below zero.
  if (counted) queued_.fetch_add(1);
  Queued message{kind, value};
  if (!queue_.push(message)) {
    if (counted) queued_.fetch_sub(1);
    dropped_.fetch_add(1);
    return;
  }
  wakeup_.post();
}

std::size_t MidiClockSender::queued() const { return queued_.load(); }

std::int64_t MidiClockSender::dropped() const { return dropped_.load(); }

void MidiClockSender::flush() {
  if (!running_.load()) return;
  // The mark goes through the same queue as the messages, so when the thread takes it, everything
  // queued earlier has been taken too.
  marks_.flush([this](std::uint64_t mark) {
    Queued message{Kind::Mark, static_cast<std::int64_t>(mark)};
    if (!queue_.push(message)) return false;
    wakeup_.post();
    return true;
  });
}

void MidiClockSender::write(const std::vector<unsigned char>& message) {
  if (output_) output_->SendMidiMessage(&message);
}

void MidiClockSender::send_waiting(std::int64_t until) {
  // Only the head's time is looked at, so clocks leave in the order they were queued even if a
  // later one has an earlier time.
  while (waiting_count_ > 0 && waiting_[waiting_head_] <= until) {
    waiting_head_ = (waiting_head_ + 1) % kQueueSize;
    --waiting_count_;
    write(kTimingClockMessage);
    queued_.fetch_sub(1);
  }
}

void MidiClockSender::take(const Queued& message) {
  // Handled before the ring is emptied, so a flush does not send waiting clocks ahead of their
  // frames.
  if (message.kind == Kind::Mark) {
    marks_.reached(static_cast<std::uint64_t>(message.value));
    return;
  }
  if (message.kind == Kind::BufferClock && waiting_count_ < kQueueSize) {
    waiting_[(waiting_head_ + waiting_count_) % kQueueSize] = message.value;
    ++waiting_count_;
    return;
  }
  // Anything else, and a clock that finds kQueueSize waiting, goes at once after them.
  send_waiting(std::numeric_limits<std::int64_t>::max());
  switch (message.kind) {
    case Kind::BufferClock:
      write(kTimingClockMessage);
      queued_.fetch_sub(1);
      break;
    case Kind::Clock:
      write(kTimingClockMessage);
      break;
    case Kind::Start:
      write(kStartMessage);
      break;
    case Kind::Continue:
      write(kContinueMessage);
      break;
    case Kind::Stop:
      write(kStopMessage);
      break;
    case Kind::SongPosition: {
      // Tick 1000 gives q = 166, sent as 38 then 1, the low seven bits first; the 4 ticks past the
      // last whole unit are lost.
      const std::int64_t q = message.value / midi_clock::kTicksPerSongPosition;
      song_position_[0] = midi_clock::kSongPosition;
      song_position_[1] = static_cast<unsigned char>(q % 128);
      song_position_[2] = static_cast<unsigned char>((q / 128) % 128);
      write(song_position_);
      break;
    }
    case Kind::Mark:
      break;
  }
}

void MidiClockSender::run() {
  core::midi_send::become_sending_thread();
  while (!stopping_.load()) {
    std::int64_t next = core::midi_send::kNever;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The queue is emptied before the due clocks are sent, so a clock just taken that is already
      // due goes out in this pass, and next is read from the ring as it then stands.
      Queued message;
      while (queue_.pop(message)) take(message);
      send_waiting(MidiTracker::steady_now());
      if (waiting_count_ > 0) next = waiting_[waiting_head_];
    }
    // Waits with the mutex released, so set_output can get in; a post or the head's due time ends
    // the wait.
    wakeup_.wait_until(next);
  }
}

// --- receiver -----------------------------------------------------------------------------------

MidiClockReceiver::MidiClockReceiver(std::weak_ptr<Session> session) : session_(std::move(session)) {}

void MidiClockReceiver::midi_in_callback(const std::vector<unsigned char>& message) {
  // Declared before the lock, so the session outlives the lock on it.
  const std::shared_ptr<Session> session = session_.lock();
  if (!session) return;
  Session::Lock lock(*session);
  switch (session->status_) {
    case Status::SyncReady:
      // Start and Continue alike: play from where the session stands.
      if (is_single(message, midi_clock::kStart) || is_single(message, midi_clock::kContinue)) {
        session->command_sync_play(lock);
      } else if (message.size() == 3 && message[0] == midi_clock::kSongPosition) {
        // Reverses the sender's split: 38 and 1 give 166 units, tick 996.
        const std::int64_t tick =
            (static_cast<std::int64_t>(message[2]) * 128 + message[1]) * midi_clock::kTicksPerSongPosition;
        LOG(log::Debug, "SSP %d(tick)", tick);
        session->seek(lock, tick);
      }
      break;
    case Status::SyncPlay:
      if (is_single(message, midi_clock::kTimingClock)) {
        on_clock(*session);
      } else if (is_single(message, midi_clock::kStop)) {
        session->clock_stopped();
      }
      break;
    default:
      break;
  }
}

void MidiClockReceiver::on_clock(Session& session) {
  Session::Lock lock(session);
  const Session::Position p = session.position(lock);
  if (!p.scene) return;
  const auto loop = scene_loop(*p.scene);
  if (!loop) return;
  // At or past the end, so that a loop shortened while playing still ends. A loop of no length
  // never ends.
  if (loop->length_ticks > 0 && tick_data_.tick >= loop->length_ticks) {
    // The session copies its new position back into tick_data_.
    const TickData at_end = tick_data_;
    session.on_loop_end(0, at_end);
  }
  const TickData now = tick_data_;
  session.on_tick(now);
  ++tick_data_.tick;
  ++tick_data_.global_tick;
}

}  // namespace yoreva::core
