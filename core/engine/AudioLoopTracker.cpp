#include "core/engine/AudioLoopTracker.h"

#include "common/logger/Logger.h"
#include "core/engine/Core.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace yoreva::core {
namespace {

// Frames staged and fed to the stretcher at a time.
constexpr std::uint32_t kFeedFrames = 256;
// Silence that pushes out a flushed loop: at most this much a step, and this much in all (the
// stretcher holds far less than that of a loop's frames).
constexpr std::uint32_t kFlushFeed = 128;
constexpr std::uint32_t kFlushSilenceMost = 200 * kFlushFeed;
// What the stretcher's buffers are grown with before the stream plays: this much silence, made
// twice as long. A step of the fill puts at most kFeedFrames in and, at any tempo, takes at most
// twice that out, so the stretcher never holds more than a few steps' worth.
constexpr std::uint32_t kGrowFrames = 64 * kFeedFrames;

// Truncates a non-negative value into 32 bits, saturating instead of wrapping.
std::uint32_t truncate_u32(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// The ratio handed to the stretcher. A ratio of 0, a negative one or one that is not a number
// makes the stretcher produce output without ever consuming input (or consume backwards), which
// would stall the audio thread; such ratios play the loop at its own speed, and extreme ones are
// kept within what the stretcher handles.
double stretcher_ratio(float ratio) {
  if (!std::isfinite(ratio) || ratio <= 0) return 1.0;
  return std::clamp(static_cast<double>(ratio), 0.01, 100.0);
}

}  // namespace

AudioLoopTracker::AudioLoopTracker(const std::shared_ptr<Core>& engine, std::weak_ptr<Listener> listener)
    : listener_(std::move(listener)), stretcher_(std::make_unique<soundtouch::SoundTouch>()) {
  if (engine) {
    audio_info_connection_ = engine->ConnectWithCurrent([this](const AudioInfo& info) { setAudioInfo(info); });
  }
}

AudioLoopTracker::~AudioLoopTracker() {
  audio_info_connection_.disconnect();
  // Freed after the lock.
  std::unique_ptr<float[]> input;
  std::unique_ptr<float[]> tail;
  std::unique_ptr<soundtouch::SoundTouch> stretcher;
  std::lock_guard<Mutex> lock(mutex_);
  input = std::move(input_buffer_);
  tail = std::move(tail_);
  stretcher = std::move(stretcher_);
}

AudioLoopTracker::LoopLength AudioLoopTracker::loop_length(const AudioLoopData& loop, std::uint32_t rate) {
  LoopLength result;
  // Products of the musical length are taken in 32 bits, as the stored songs were made with.
  const std::uint32_t bars_beats = static_cast<std::uint32_t>(loop.bars) * static_cast<std::uint32_t>(loop.beats);
  if (loop.samples) {
    result.frames = loop.frames;
    const std::uint32_t beat_frames = bars_beats * loop.sample_rate * 60u;
    result.base_tempo = static_cast<float>(beat_frames) / static_cast<float>(loop.frames);
  } else {
    result.base_tempo = loop.tempo;
    if (loop.tempo > 0) {
      const std::uint32_t beat_frames = rate * bars_beats * 60u;
      result.frames = truncate_u32(static_cast<float>(beat_frames) / loop.tempo);
    }
  }
  return result;
}

void AudioLoopTracker::set_loop(const AudioLoopData& loop, const AudioLoopData& next, const TickData& tick) {
  restart_data_ = loop;
  fill_data_ = loop;
  next_data_ = next;
  switched_ = false;
  const LoopLength length = loop_length(loop, static_cast<std::uint32_t>(audio_info_.output_sample_rate));
  base_tempo_ = length.base_tempo;
  output_length_ = input_length_ = length.frames;
  running_ = length.frames != 0;
  const std::int64_t ticks = static_cast<std::int64_t>(loop.bars) * loop.beats * kTicksPerBeat;
  ticks_per_loop_ = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 1;
  skip_ = tick.offset > 0 ? static_cast<std::uint32_t>(tick.offset) : 0;
  tick_ = tick;
  if (tick_.tick < 0) tick_.tick = 0;
}

void AudioLoopTracker::restart(const AudioLoopData& loop, std::uint32_t input_start, const AudioLoopData& next,
                               const TickData& tick, GainFunction gain, GainFunction next_gain, float tempo) {
  std::uint32_t remain = 0;
  std::uint32_t unprocessed = 0;
  TempoChange change;
  {
    std::lock_guard<Mutex> lock(mutex_);
    set_loop(loop, next, tick);
    input_pos_ = std::min(input_start, input_length_);
    output_pos_ = 0;
    next_tick_pos_ = 0;
    logged_output_pos_ = 0;
    remain = stretcher_->numSamples();
    unprocessed = stretcher_->numUnprocessedSamples();
    change = set_tempo_locked(tempo);
    restart_gain_ = fill_gain_ = std::move(gain);
    next_gain_ = std::move(next_gain);
  }
  LOG(log::Verbose, "[audiolooptracker] reatart  remain:%d unprocessed:%d", remain, unprocessed);
  log_tempo(change);
}

void AudioLoopTracker::start(const AudioLoopData& loop, const AudioLoopData& next, const TickData& tick,
                             GainFunction gain, GainFunction next_gain) {
  TempoChange change;
  {
    std::lock_guard<Mutex> lock(mutex_);
    change = start_locked(loop, next, tick, std::move(gain), std::move(next_gain));
  }
  log_tempo(change);
}

AudioLoopTracker::TempoChange AudioLoopTracker::start_locked(const AudioLoopData& loop, const AudioLoopData& next,
                                                             const TickData& tick, GainFunction gain,
                                                             GainFunction next_gain) {
  set_loop(loop, next, tick);
  const std::uint64_t loop_tick = std::min(static_cast<std::uint64_t>(tick_.tick), ticks_per_loop_);
  const std::uint64_t p = loop_tick * output_length_ / ticks_per_loop_;
  input_pos_ = static_cast<std::uint32_t>(p);
  output_pos_ = next_tick_pos_ = p;
  logged_output_pos_ = p;
  input_total_ = input_mark_ = input_mark_prev_ = 0;
  input_consumed_ = output_available_ = output_taken_ = 0;
  clear_stretcher();
  tail_count_ = tail_start_ = 0;
  const TempoChange change = set_tempo_locked(loop.tempo);
  restart_gain_ = fill_gain_ = std::move(gain);
  next_gain_ = std::move(next_gain);
  return change;
}

void AudioLoopTracker::stop() {
  std::lock_guard<Mutex> lock(mutex_);
  running_ = false;
}

std::unique_ptr<soundtouch::SoundTouch> AudioLoopTracker::grown_stretcher(std::uint32_t rate) {
  lock_holds::note_work("setting up a stretcher");
  auto stretcher = std::make_unique<soundtouch::SoundTouch>();
  stretcher->setSampleRate(rate);
  stretcher->setChannels(2);
  const std::vector<float> silence(2 * static_cast<std::size_t>(kGrowFrames), 0.0f);
  std::vector<float> out(2 * static_cast<std::size_t>(kFeedFrames));
  stretcher->setTempo(0.5);
  stretcher->putSamples(silence.data(), kGrowFrames);
  stretcher->flush();
  while (stretcher->receiveSamples(out.data(), kFeedFrames) != 0) {
  }
  stretcher->clear();
  return stretcher;
}

void AudioLoopTracker::setAudioInfo(const AudioInfo& info) {
  // The new format's stretcher and buffers are made before the lock, which the audio thread
  // takes for every buffer; the old ones are freed after it.
  std::unique_ptr<soundtouch::SoundTouch> stretcher;
  std::unique_ptr<float[]> input;
  std::unique_ptr<float[]> tail;
  std::uint32_t tail_capacity = 0;
  if (info.output_sample_rate > 0) {
    const auto rate = static_cast<std::uint32_t>(info.output_sample_rate);
    stretcher = grown_stretcher(rate);
    input.reset(new float[2 * kFeedFrames]);
    // Half a second: more than the stretcher makes in one step at any tempo.
    tail_capacity = std::max<std::uint32_t>(rate / 2, 8192);
    tail.reset(new float[2 * static_cast<std::size_t>(tail_capacity)]);
  }
  std::optional<TempoChange> started;
  {
    std::lock_guard<Mutex> lock(mutex_);
    input_buffer_.swap(input);
    tail_.swap(tail);
    tail_capacity_ = tail_capacity;
    tail_count_ = tail_start_ = 0;
    audio_info_ = info;
    if (stretcher) {
      stretcher->setTempo(stretcher_ratio(tempo_ratio_));
      stretcher_.swap(stretcher);
      clear_stretcher();
    }
    if (running_) {
      const AudioLoopData loop = restart_data_;
      const AudioLoopData next = next_data_;
      const TickData tick = tick_;
      started = start_locked(loop, next, tick, restart_gain_, next_gain_);
    }
  }
  if (started) log_tempo(*started);
}

void AudioLoopTracker::setTempo(float tempo) {
  bool changed;
  {
    std::lock_guard<Mutex> lock(mutex_);
    changed = tempo != tempo_;
  }
  if (changed) tempo_changed_signal(tempo);
  TempoChange change;
  {
    std::lock_guard<Mutex> lock(mutex_);
    change = apply_tempo_locked(tempo);
  }
  log_tempo(change);
}

AudioLoopTracker::TempoChange AudioLoopTracker::set_tempo_locked(float tempo) {
  if (tempo != tempo_) tempo_changed_signal(tempo);
  return apply_tempo_locked(tempo);
}

AudioLoopTracker::TempoChange AudioLoopTracker::apply_tempo_locked(float tempo) {
  tempo_ = tempo;
  tempo_ratio_ = tempo / base_tempo_;
  stretcher_->setTempo(stretcher_ratio(tempo_ratio_));
  return TempoChange{tempo_ratio_, tempo, base_tempo_};
}

void AudioLoopTracker::log_tempo(const TempoChange& change) {
  LOG(log::Info, "SetTempo tempo=%g (%g/%g)", change.ratio, change.tempo, change.base);
}

std::pair<float, float> AudioLoopTracker::tempoRange() const {
  double base;
  {
    std::lock_guard<Mutex> lock(mutex_);
    base = base_tempo_;
  }
  const auto limit = [](double value) { return std::isnan(value) ? 1.0 : std::clamp(value, 1.0, 300.0); };
  return {static_cast<float>(limit(std::ceil(base / 2))), static_cast<float>(limit(std::floor(base * 3 / 2)))};
}

void AudioLoopTracker::stage(std::uint32_t n) {
  float* staged = input_buffer_.get();
  const AudioLoopData& loop = fill_data_;
  if (!loop.samples || loop.channels == 0) {
    std::fill_n(staged, 2 * n, 0.0f);
    return;
  }
  const AudioVolume::Gain g = fill_gain_ ? fill_gain_() : AudioVolume::Gain{};
  const float* source = loop.samples.get() + static_cast<std::size_t>(input_pos_) * loop.channels;
  if (loop.channels == 1) {
    for (std::uint32_t i = 0; i < n; ++i) {
      staged[2 * i] = source[i] * g.left;
      staged[2 * i + 1] = source[i] * g.right;
    }
    return;
  }
  // Stereo; a loop of more channels feeds its first two.
  const std::uint32_t step = loop.channels;
  for (std::uint32_t i = 0; i < n; ++i) {
    staged[2 * i] = source[i * step] * g.left;
    staged[2 * i + 1] = source[i * step + 1] * g.right;
  }
}

void AudioLoopTracker::receive(AudioBuffer& out, AudioBuffer& scratch, std::uint32_t start, std::uint32_t n) {
  // The scratch takes the interleaved frames when it has room for them; a narrow one (a mono
  // output) takes them in parts, and without any room the staging buffer serves.
  float* room = scratch.data;
  std::size_t room_frames = scratch.data ? static_cast<std::size_t>(scratch.channels) * scratch.stride / 2 : 0;
  if (room_frames == 0) {
    room = input_buffer_.get();
    room_frames = kFeedFrames;
  }
  float* left = out.channels > 0 ? out.channel(0) + start : nullptr;
  float* right = out.channels > 1 ? out.channel(1) + start : nullptr;
  std::uint32_t done = std::min(n, tail_count_);
  const float* held = tail_.get() + 2 * static_cast<std::size_t>(tail_start_);
  if (left)
    for (std::uint32_t i = 0; i < done; ++i) left[i] += held[2 * i];
  if (right)
    for (std::uint32_t i = 0; i < done; ++i) right[i] += held[2 * i + 1];
  tail_start_ += done;
  tail_count_ -= done;
  while (done < n) {
    const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(n - done, room_frames));
    const std::uint32_t got = stretcher_->receiveSamples(room, want);
    received_out_ += got;
    if (got == 0) break;
    if (left)
      for (std::uint32_t i = 0; i < got; ++i) left[done + i] += room[2 * i];
    if (right)
      for (std::uint32_t i = 0; i < got; ++i) right[done + i] += room[2 * i + 1];
    done += got;
    if (got < want) break;
  }
}

void AudioLoopTracker::put(std::uint32_t n, bool loop) {
  const std::uint32_t before = stretcher_->numSamples();
  stretcher_->putSamples(input_buffer_.get(), n);
  if (loop) expected_out_ += static_cast<double>(n) / stretcher_ratio(tempo_ratio_);
  fill_stretched_ += stretcher_->numSamples() - before;
}

std::uint32_t AudioLoopTracker::ready() const { return stretcher_->numSamples() + tail_count_; }

std::uint32_t AudioLoopTracker::unprocessed() const {
  const std::uint32_t held = stretcher_->numUnprocessedSamples();
  // The silence was fed behind the loop's frames, so it is consumed only after all of them.
  return held > flush_silence_ ? held - flush_silence_ : 0;
}

std::uint32_t AudioLoopTracker::feed_size(std::uint32_t wanted, std::uint32_t most) const {
  // Within the tempi a performer plays at, a whole step makes at most twice its length; a loop
  // slowed further (its sound far shorter than its bars) would make a hundred times as much.
  const double ratio = stretcher_ratio(tempo_ratio_);
  if (ratio >= 0.5) return most;
  const double frames = std::ceil(static_cast<double>(wanted) * ratio);
  return static_cast<std::uint32_t>(std::clamp(frames, 1.0, static_cast<double>(most)));
}

void AudioLoopTracker::begin_flush() {
  flushing_ = true;
  flush_end_ = static_cast<std::uint64_t>(expected_out_ + 0.5);
  flush_silence_ = 0;
  if (flush_done()) finish_flush();
}

bool AudioLoopTracker::flush_done() const {
  return received_out_ + stretcher_->numSamples() >= flush_end_ || flush_silence_ >= kFlushSilenceMost;
}

void AudioLoopTracker::finish_flush() {
  // Keep what the loop's frames made, drop what the silence behind them made, then empty the
  // stretcher as a flush leaves it.
  const std::uint64_t made = received_out_ + stretcher_->numSamples();
  const std::uint64_t surplus = made > flush_end_ ? made - flush_end_ : 0;
  std::uint32_t keep = stretcher_->numSamples();
  keep = surplus >= keep ? 0 : keep - static_cast<std::uint32_t>(surplus);
  if (tail_count_ != 0 && tail_start_ != 0) {
    std::copy_n(tail_.get() + 2 * static_cast<std::size_t>(tail_start_), 2 * static_cast<std::size_t>(tail_count_),
                tail_.get());
  }
  tail_start_ = 0;
  keep = std::min(keep, tail_capacity_ - tail_count_);
  if (keep != 0) {
    tail_count_ += stretcher_->receiveSamples(tail_.get() + 2 * static_cast<std::size_t>(tail_count_), keep);
  }
  clear_stretcher();
}

void AudioLoopTracker::clear_stretcher() {
  stretcher_->clear();
  expected_out_ = 0;
  received_out_ = 0;
  flushing_ = false;
  flush_silence_ = 0;
}

bool AudioLoopTracker::FillAudioBuffer(AudioBuffer& out, AudioBuffer& scratch, float tempo) {
  std::unique_lock<Mutex> lock(mutex_);
  last_fill_frames_ = 0;
  last_fill_stretched_ = 0;
  if (!running_ || !input_buffer_) return false;
  fill_stretched_ = 0;
  const std::uint32_t frames = out.frames;
  if (frames <= skip_) {
    skip_ -= frames;
    return false;
  }
  const std::uint32_t start = skip_;
  skip_ = 0;
  std::optional<TempoChange> tempo_change;
  if (tempo != tempo_) tempo_change = set_tempo_locked(tempo);

  // Feed until the stretcher holds enough output for the rest of the buffer.
  const std::uint32_t need = frames - start;
  std::uint32_t avail = ready();
  bool fed = false;
  while (avail < need && (input_pos_ < input_length_ || flushing_)) {
    if (flushing_) {
      if (flush_done()) {
        finish_flush();
      } else {
        const std::uint32_t n = feed_size(need - avail, kFlushFeed);
        std::fill_n(input_buffer_.get(), 2 * n, 0.0f);
        put(n, false);
        flush_silence_ += n;
      }
      avail = ready();
      fed = true;
      continue;
    }
    const std::uint32_t n = std::min(feed_size(need - avail, kFeedFrames), input_length_ - input_pos_);
    LOG(log::Verbose, "[audiolooptracker] read %d", n);
    stage(n);
    put(n, true);
    input_pos_ += n;
    if (input_pos_ == input_length_) {
      if (!switched_ && static_cast<std::int64_t>(next_data_.bars) * next_data_.beats != 0) {
        fill_data_ = next_data_;
        fill_gain_ = next_gain_;
        if (fill_data_.samples) {
          input_length_ = fill_data_.frames;
        } else {
          const std::uint32_t bars_beats =
              static_cast<std::uint32_t>(fill_data_.bars) * static_cast<std::uint32_t>(fill_data_.beats);
          const std::uint32_t beat_frames = static_cast<std::uint32_t>(audio_info_.output_sample_rate) * bars_beats * 60u;
          input_length_ = truncate_u32(static_cast<float>(beat_frames) / base_tempo_);
        }
        input_pos_ = 0;
        switched_ = true;
        LOG(log::Verbose, "[audiolooptracker] input loop end : next loop");
      } else {
        fill_data_ = AudioLoopData();
        input_length_ = input_pos_ = 0;
        begin_flush();
        LOG(log::Verbose, "[audiolooptracker] input loop end : flush");
      }
    }
    avail = ready();
    input_total_ += n;
    fed = true;
  }
  if (flushing_ && flush_done()) {
    finish_flush();
    avail = ready();
  }
  if (fed) {
    input_mark_prev_ = input_mark_;
    const std::int64_t consumed = input_total_ - static_cast<std::int64_t>(unprocessed());
    input_consumed_ = consumed > input_mark_prev_ ? static_cast<std::uint32_t>(consumed - input_mark_prev_) : 0;
    output_available_ = avail;
    output_taken_ = 0;
  }

  // Which loop positions the output taken now stands for.
  const std::uint32_t take = std::min(need, avail);
  const std::uint64_t before = output_pos_;
  std::uint32_t n_out = 0;
  if (output_pos_ < output_length_ && output_available_ != 0) {
    std::uint32_t taken = std::min<std::uint32_t>(output_available_, take + output_taken_);
    if (taken > output_taken_) {
      std::int64_t at = static_cast<std::int64_t>(static_cast<std::uint64_t>(taken) * input_consumed_ /
                                                   output_available_) +
                        input_mark_prev_;
      std::int64_t candidate = at - input_mark_ + static_cast<std::int64_t>(output_pos_);
      if (candidate < static_cast<std::int64_t>(output_pos_)) candidate = static_cast<std::int64_t>(output_pos_);
      if (candidate > static_cast<std::int64_t>(output_length_)) {
        // The loop's end falls inside this buffer: take only the output up to it.
        candidate = output_length_;
        at = static_cast<std::int64_t>(output_length_ - output_pos_) + input_mark_;
        const std::int64_t d = at - input_mark_prev_;
        taken = d > 0 && input_consumed_ != 0
                    ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(output_available_) *
                                                 static_cast<std::uint64_t>(d) / input_consumed_)
                    : 0;
        n_out = taken > output_taken_ ? taken - output_taken_ : 0;
      } else {
        n_out = taken - output_taken_;
      }
      output_taken_ = taken;
      input_mark_ = at;
      output_pos_ = static_cast<std::uint64_t>(candidate);
    }
  }
  n_out = std::min(n_out, take);

  // Every tick whose loop position the output passed, at the frame where it leaves the stretcher.
  bool loop_end = false;
  const std::int64_t span = static_cast<std::int64_t>(output_pos_) - static_cast<std::int64_t>(before);
  while (next_tick_pos_ <= output_pos_) {
    std::int64_t offset = start;
    if (span > 0 && before < next_tick_pos_)
      offset += static_cast<std::int64_t>(next_tick_pos_ - before) * n_out / span;
    tick_.offset = static_cast<std::int32_t>(offset);
    LOG(log::Verbose, "[audiolooptracker] global_tick %lld tick %d/%d offset %d pos %d/%d  in-out=%d",
        static_cast<long long>(tick_.global_tick), tick_.tick, ticks_per_loop_, offset,
        static_cast<std::uint32_t>(next_tick_pos_), output_length_,
        static_cast<std::int64_t>(input_pos_) - static_cast<std::int64_t>(logged_output_pos_));
    // A position at or past the last tick is the loop's end (also after a start beyond it).
    if (static_cast<std::uint64_t>(tick_.tick) >= ticks_per_loop_) {
      loop_end = true;
      break;
    }
    if (auto listener = listener_.lock()) listener->on_tick(tick_);
    tick_.tick += 1;
    tick_.global_tick += 1;
    next_tick_pos_ = static_cast<std::uint64_t>(output_length_) * static_cast<std::uint64_t>(tick_.tick) / ticks_per_loop_;
  }

  receive(out, scratch, start, n_out);
  last_fill_frames_ = n_out;
  last_fill_stretched_ = fill_stretched_;
  logged_output_pos_ = output_pos_;

  const std::uint32_t next_input_pos = switched_ ? input_pos_ : 0;
  const TickData end_tick = tick_;
  const auto position = static_cast<std::uint32_t>(output_pos_);
  const std::uint32_t length = output_length_;
  lock.unlock();

  if (tempo_change) log_tempo(*tempo_change);
  if (loop_end) {
    LOG(log::Verbose, "[audiolooptracker] output loop end  next_input_pos %d  output_pos %d/%d", next_input_pos,
        position, length);
    if (auto listener = listener_.lock()) listener->on_loop_end(static_cast<int>(next_input_pos), end_tick);
  }
  {
    std::lock_guard<Mutex> observer_lock(observer_mutex_);
    if (position_observer_) position_observer_(position);
  }
  return loop_end;
}

std::uint32_t AudioLoopTracker::last_fill_frames() const {
  std::lock_guard<Mutex> lock(mutex_);
  return last_fill_frames_;
}

std::uint64_t AudioLoopTracker::last_fill_stretched() const {
  std::lock_guard<Mutex> lock(mutex_);
  return last_fill_stretched_;
}

void AudioLoopTracker::set_position_observer(PositionObserver observer) {
  {
    std::lock_guard<Mutex> lock(observer_mutex_);
    position_observer_.swap(observer);
  }
  // The observer replaced goes here, after the lock.
}

bool AudioLoopTracker::running() const {
  std::lock_guard<Mutex> lock(mutex_);
  return running_;
}

float AudioLoopTracker::tempo() const {
  std::lock_guard<Mutex> lock(mutex_);
  return tempo_;
}

float AudioLoopTracker::base_tempo() const {
  std::lock_guard<Mutex> lock(mutex_);
  return base_tempo_;
}

float AudioLoopTracker::tempo_ratio() const {
  std::lock_guard<Mutex> lock(mutex_);
  return tempo_ratio_;
}

std::uint64_t AudioLoopTracker::ticks_per_loop() const {
  std::lock_guard<Mutex> lock(mutex_);
  return ticks_per_loop_;
}

std::uint32_t AudioLoopTracker::output_length() const {
  std::lock_guard<Mutex> lock(mutex_);
  return output_length_;
}

std::uint32_t AudioLoopTracker::skip() const {
  std::lock_guard<Mutex> lock(mutex_);
  return skip_;
}

TickData AudioLoopTracker::tick() const {
  std::lock_guard<Mutex> lock(mutex_);
  return tick_;
}

}  // namespace yoreva::core
