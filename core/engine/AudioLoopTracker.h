#pragma once
// Plays a scene's loop through a time-stretcher at the session tempo, and is the performance
// clock while the loop plays: the grid of 24 ticks per beat is derived from the loop audio that
// actually leaves the stretcher. For every tick the listener (the session) learns the tick and
// the frame inside the current output buffer at which it falls; at the loop's end it learns the
// frame at which the next loop must begin, and answers with restart() (or stop()).
//
// The stretcher always runs with two channels at the output sample rate; the loop's frames are
// fed as they are and only the tempo ratio (tempo / the loop's native tempo) changes the speed.
//
// Threads: FillAudioBuffer runs on the audio stream thread, under the session's mutex. start,
// restart, stop and setTempo come from session operations (GUI thread, or the audio thread at a
// loop end); setAudioInfo from the thread that installs an audio stream. Everything is guarded
// by one recursive mutex, which the audio thread takes for every buffer: its holds are counted
// (LockHolds.h), and no thread holds it for slow work (a new format's stretcher is made and grown
// before it is taken, and records are logged after it is released). on_tick is called with it
// held, on_loop_end after it was released, so the listener may call restart or stop from there.
// The position observer has a mutex of its own, counted too. Lock order: session mutex, then this
// tracker's mutex, then whatever the listener takes.
#include "common/util/LockHolds.h"
#include "common/util/RealTimeSignal.h"
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioInfo.h"
#include "core/function/ItemValues.h"
#include "core/function/TickData.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace soundtouch {
class SoundTouch;
}

namespace yoreva::core {

class Core;

class AudioLoopTracker {
 public:
  using Listener = LoopTrackerListener;
  using GainFunction = std::function<AudioVolume::Gain()>;
  // Emitted on the audio thread too, when a fill meets a new tempo.
  using TempoSignal = realtime::Signal<void(float)>;
  using PositionObserver = std::function<void(std::uint32_t)>;

  // One loop: its musical length and its playback sound. A value type sharing the samples. The
  // all-zero value (no bars, no beats, no samples) means no loop.
  struct AudioLoopData {
    std::int32_t bars = 0;
    std::int32_t beats = 0;  // per bar
    float tempo = 0;         // beats per minute, from the loop's own data
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t frames = 0;
    // The first of channels x frames interleaved samples; null when the loop has no sound.
    std::shared_ptr<const float[]> samples;
  };

  // `engine` may be null: the tracker then never learns an output format by itself. With an
  // engine the tracker follows its audio format from now on (it is told the current one at once).
  AudioLoopTracker(const std::shared_ptr<Core>& engine, std::weak_ptr<Listener> listener);
  ~AudioLoopTracker();
  AudioLoopTracker(const AudioLoopTracker&) = delete;
  AudioLoopTracker& operator=(const AudioLoopTracker&) = delete;

  // A new output format: the stretcher is set up for its sample rate (nothing plays at rate 0)
  // and its buffers are grown beforehand; a running loop starts again at the current tick.
  void setAudioInfo(const AudioInfo& info);

  // Goes on at a loop boundary: `loop` plays from its input frame `input_start`; the audio
  // already inside the stretcher (the start of this loop, fed before the boundary) continues
  // without a gap. The loop starts `tick.offset` frames into the next buffer.
  void restart(const AudioLoopData& loop, std::uint32_t input_start, const AudioLoopData& next,
               const TickData& tick, GainFunction gain, GainFunction next_gain, float tempo);
  // Starts afresh at `tick.tick` of `loop`, with an empty stretcher and the loop's own tempo.
  void start(const AudioLoopData& loop, const AudioLoopData& next, const TickData& tick, GainFunction gain,
             GainFunction next_gain);
  void stop();
  void setTempo(float tempo);

  // Adds the loop into the planar `out` from the frame the loop starts at; `scratch` is room for
  // the stretcher's interleaved output. True when the loop's end was reached in this call: the
  // listener has been told, and the caller calls again for the rest of the same buffer.
  // Audio thread.
  bool FillAudioBuffer(AudioBuffer& out, AudioBuffer& scratch, float tempo);

  // Output frames the last FillAudioBuffer added (0 when it returned early), and those the
  // stretcher made during it: the fill's work, which stays near the buffer's length whatever the
  // tempo ratio.
  std::uint32_t last_fill_frames() const;
  std::uint64_t last_fill_stretched() const;

  // The whole-number tempi the performer may choose for this loop: half to one and a half times
  // its native tempo, each within 1 to 300.
  std::pair<float, float> tempoRange() const;

  realtime::Connection connect_tempo_changed(const TempoSignal::slot_type& slot) {
    return tempo_changed_signal.connect(slot);
  }
  // Called after every fill with the heard loop position (low 32 bits); empty removes it.
  void set_position_observer(PositionObserver observer);

  bool running() const;
  float tempo() const;
  float base_tempo() const;
  float tempo_ratio() const;
  std::uint64_t ticks_per_loop() const;
  std::uint32_t output_length() const;
  std::uint32_t skip() const;
  TickData tick() const;

  // The length of `loop` in frames at the output rate `rate` and its native tempo.
  struct LoopLength {
    std::uint32_t frames = 0;
    float base_tempo = 0;
  };
  static LoopLength loop_length(const AudioLoopData& loop, std::uint32_t rate);

  TempoSignal tempo_changed_signal;

 private:
  using Mutex = lock_holds::Counted<std::recursive_mutex>;
  // The tempo ratio and tempi of the last change, for the record that follows it.
  struct TempoChange {
    float ratio = 0;
    float tempo = 0;
    float base = 0;
  };

  void set_loop(const AudioLoopData& loop, const AudioLoopData& next, const TickData& tick);
  TempoChange apply_tempo_locked(float tempo);
  // Under the mutex: the start and the tempo change it made.
  TempoChange start_locked(const AudioLoopData& loop, const AudioLoopData& next, const TickData& tick, GainFunction gain,
                           GainFunction next_gain);
  // Emits a change of tempo when there is one, then applies it; the record of it is the caller's.
  TempoChange set_tempo_locked(float tempo);
  static void log_tempo(const TempoChange& change);
  void stage(std::uint32_t n);
  void receive(AudioBuffer& out, AudioBuffer& scratch, std::uint32_t start, std::uint32_t n);
  // Hands n staged frames to the stretcher; `loop` says they are the loop's own (not the silence
  // that pushes out the end of the last loop).
  void put(std::uint32_t n, bool loop);
  // Frames of the stretcher's output ready to take, the held end of a flushed loop included.
  std::uint32_t ready() const;
  // Fed frames of the loop the stretcher has not consumed yet (the silence after them aside).
  std::uint32_t unprocessed() const;
  // Frames to feed so that the stretcher makes about `wanted` more output frames.
  std::uint32_t feed_size(std::uint32_t wanted, std::uint32_t most) const;
  // The end of the input without a next loop: what the stretcher holds is pushed out with
  // silence, fed only as the output needs it, so that no buffer stretches more than its own
  // share however slow the loop plays.
  void begin_flush();
  void finish_flush();
  bool flush_done() const;
  // Empties the stretcher and its counts (the held end of a flushed loop stays).
  void clear_stretcher();
  // A stretcher for `rate`, its buffers grown to more than playing ever fills them, so that the
  // audio thread never grows them; emptied, they keep their size. Not on the audio thread, and
  // without the mutex.
  static std::unique_ptr<soundtouch::SoundTouch> grown_stretcher(std::uint32_t rate);

  std::weak_ptr<Listener> listener_;
  AudioLoopData fill_data_;
  AudioLoopData restart_data_;
  AudioLoopData next_data_;
  std::uint64_t ticks_per_loop_ = 1;
  std::uint32_t input_length_ = 0;
  std::uint32_t input_pos_ = 0;
  std::uint64_t output_pos_ = 0;
  std::uint64_t next_tick_pos_ = 0;
  std::uint32_t output_length_ = 0;
  GainFunction fill_gain_;
  GainFunction restart_gain_;
  GainFunction next_gain_;
  bool switched_ = false;
  bool running_ = false;
  std::uint32_t skip_ = 0;
  TickData tick_;
  std::int64_t input_total_ = 0;
  std::int64_t input_mark_ = 0;
  std::int64_t input_mark_prev_ = 0;
  std::uint32_t input_consumed_ = 0;
  std::uint32_t output_available_ = 0;
  std::uint32_t output_taken_ = 0;
  std::unique_ptr<soundtouch::SoundTouch> stretcher_;
  float tempo_ = 0;
  float base_tempo_ = 0;
  float tempo_ratio_ = 0;
  std::unique_ptr<float[]> input_buffer_;
  // Output frames the loop's frames fed since the stretcher was emptied stand for, and those
  // taken out of it since.
  double expected_out_ = 0;
  std::uint64_t received_out_ = 0;
  // A flush under way: the output count at which the loop's frames are all out, and the
  // frames of silence fed behind them.
  bool flushing_ = false;
  std::uint64_t flush_end_ = 0;
  std::uint32_t flush_silence_ = 0;
  // The end of a flushed loop, taken out of the stretcher when the flush ended (the stretcher
  // was then emptied of the silence behind it); played before anything the stretcher gives.
  std::unique_ptr<float[]> tail_;
  std::uint32_t tail_capacity_ = 0;
  std::uint32_t tail_start_ = 0;
  std::uint32_t tail_count_ = 0;
  std::uint64_t fill_stretched_ = 0;
  std::uint64_t last_fill_stretched_ = 0;
  // Input position minus the output position at the end of the last fill (for the log).
  std::uint64_t logged_output_pos_ = 0;
  std::uint32_t last_fill_frames_ = 0;
  mutable Mutex mutex_{"loop tracker"};
  Mutex observer_mutex_{"loop tracker's observer"};
  PositionObserver position_observer_;
  AudioInfo audio_info_;
  boost::signals2::scoped_connection audio_info_connection_;
};

}  // namespace yoreva::core
