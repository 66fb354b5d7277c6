#include "core/engine/MidiClock.h"

#include "common/logger/Logger.h"
#include "core/engine/Session.h"
#include "core/engine/SessionScene.h"
#include "core/midi/MidiTracker.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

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
  return frames / rate * kSecond + frames % rate * kSecond / rate;
}

}  // namespace

// --- audio timeline -----------------------------------------------------------------------------

void AudioTimeline::begin_buffer(std::int64_t now, std::uint32_t frames, std::uint32_t rate) {
  if (rate == 0) {
    rate_ = 0;
    return;
  }
  bool restart = rate != rate_;
  if (!restart) {
    position_ += frames_;
    // Where frame 0 stands going by this buffer's start.
    const std::int64_t start = now - frames_to_ns(position_, rate);
    if (start - start_ > kBreak) {
      restart = true;
    } else {
      block_min_ = std::min(block_min_, start);
      block_frames_ += frames;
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
  at = time_of(position_ + frames_ + std::max<std::int32_t>(offset, 0));
  return true;
}

std::int64_t AudioTimeline::time_of(std::int64_t frame) const { return start_ + frames_to_ns(frame, rate_); }

// --- sender -------------------------------------------------------------------------------------

MidiClockSender::~MidiClockSender() {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  queue_changed_.notify_one();
  thread_.join();
}

void MidiClockSender::set_output(device::midi::MidiStream* output) {
  std::lock_guard<std::mutex> lock(mutex_);
  output_ = output;
  if (!output) return;
  std::lock_guard<std::mutex> queue(queue_mutex_);
  if (running_) return;
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void MidiClockSender::start() { send(kStartMessage); }

void MidiClockSender::resume() { send(kContinueMessage); }

void MidiClockSender::stop() { send(kStopMessage); }

void MidiClockSender::clock() { send(kTimingClockMessage); }

void MidiClockSender::song_position(std::int64_t global_tick) {
  std::lock_guard<std::mutex> lock(mutex_);
  send_queued(std::numeric_limits<std::int64_t>::max());
  if (!output_) return;
  const std::int64_t q = global_tick / midi_clock::kTicksPerSongPosition;
  song_position_[0] = midi_clock::kSongPosition;
  song_position_[1] = static_cast<unsigned char>(q % 128);
  song_position_[2] = static_cast<unsigned char>((q / 128) % 128);
  output_->SendMidiMessage(&song_position_);
}

void MidiClockSender::send(const std::vector<unsigned char>& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  send_queued(std::numeric_limits<std::int64_t>::max());
  if (output_) output_->SendMidiMessage(&message);
}

void MidiClockSender::begin_audio_buffer(std::int64_t now, std::uint32_t frames, std::uint32_t rate) {
  timeline_.begin_buffer(now, frames, rate);
}

void MidiClockSender::clock_in_buffer(std::int32_t offset) {
  std::int64_t due = 0;
  if (timeline_.play_time(offset, due)) {
    bool queued = false;
    bool was_empty = false;
    {
      std::lock_guard<std::mutex> queue(queue_mutex_);
      // Without the thread nothing was ever output: a clock at once finds no output either.
      if (running_ && queue_count_ < kQueueSize) {
        was_empty = queue_count_ == 0;
        queue_[(queue_head_ + queue_count_) % kQueueSize] = due;
        ++queue_count_;
        queued = true;
      }
    }
    if (queued) {
      // The thread waits without a deadline only on an empty queue; otherwise it wakes for the
      // oldest clock, which is due no later than this one.
      if (was_empty) queue_changed_.notify_one();
      return;
    }
  }
  clock();
}

std::size_t MidiClockSender::queued() const {
  std::lock_guard<std::mutex> queue(queue_mutex_);
  return queue_count_;
}

void MidiClockSender::send_queued(std::int64_t until) {
  std::size_t due = 0;
  {
    std::lock_guard<std::mutex> queue(queue_mutex_);
    while (queue_count_ > 0 && queue_[queue_head_] <= until) {
      queue_head_ = (queue_head_ + 1) % kQueueSize;
      --queue_count_;
      ++due;
    }
  }
  if (!output_) return;
  for (std::size_t i = 0; i < due; ++i) output_->SendMidiMessage(&kTimingClockMessage);
}

void MidiClockSender::run() {
  // Wake-ups as close to the due time as the kernel allows (the default slack is 50 us), and
  // ahead of ordinary threads where real-time scheduling is allowed, below the audio thread's
  // priority (40).
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sched_param priority{};
  priority.sched_priority = 35;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
  std::unique_lock<std::mutex> queue(queue_mutex_);
  while (!stopping_) {
    if (queue_count_ == 0) {
      queue_changed_.wait(queue);
      continue;
    }
    const std::int64_t due = queue_[queue_head_];
    if (MidiTracker::steady_now() < due) {
      queue_changed_.wait_until(queue, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
      continue;
    }
    queue.unlock();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      send_queued(MidiTracker::steady_now());
    }
    queue.lock();
  }
}

// --- receiver -----------------------------------------------------------------------------------

MidiClockReceiver::MidiClockReceiver(std::weak_ptr<Session> session) : session_(std::move(session)) {}

void MidiClockReceiver::midi_in_callback(const std::vector<unsigned char>& message) {
  const std::shared_ptr<Session> session = session_.lock();
  if (!session) return;
  Session::Lock lock(*session);
  switch (session->status_) {
    case Status::SyncReady:
      // Start and Continue alike: play from where the session stands.
      if (is_single(message, midi_clock::kStart) || is_single(message, midi_clock::kContinue)) {
        session->command_sync_play(lock);
      } else if (message.size() == 3 && message[0] == midi_clock::kSongPosition) {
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
