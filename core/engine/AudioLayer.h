#pragma once
// The audio side of a session: holds the scene being played, runs the scene's loop through its
// loop tracker, lets the scene's icons and blocks fire on the ticks, mixes their samplers, keeps
// the items of a scene just left sounding until they fall silent, and produces the session's
// part of every output buffer (loop and items, with the song's mixer volumes). The engine's
// output callback adds its own preview sampler and clips; nothing is clipped here.
//
// Threads: process runs on the audio stream thread with the engine's session lock shared and the
// session's mutex held; tick on the same thread inside the loop tracker's fill (or on the MIDI
// input thread in sync play), under the session's mutex; set_position and the other session
// operations under the session's mutex, on the GUI thread or, at a loop end, the audio thread.
// Lock order: session mutex, then the loop tracker's lock, then a scene's shared lock, then an
// item's own lock; the mixer's volume items are locked one at a time with no scene lock held.
#include "core/audio/AudioBuffer.h"
#include "core/engine/AudioCallback.h"
#include "core/engine/AudioLoopTracker.h"
#include "core/engine/PerformanceEvents.h"
#include "core/engine/SessionLayers.h"
#include "core/function/ItemValues.h"

#include <boost/thread/lockable_adapter.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::core {

class AudioProcessInterface;
class AudioSampler;
class Loop;
class MidiTracker;
class Model;
class Scene;
class Session;

class AudioLayer : public AudioLayerInterface,
                   public boost::basic_lockable_adapter<std::mutex>,
                   public std::enable_shared_from_this<AudioLayer> {
 public:
  // Beyond this many loop ends in one buffer the fill stops (each restarted loop takes at least
  // one frame, so a buffer never needs more).
  static constexpr int kMaxLoopEndsPerBuffer = 64;

  // A layer of `session`, initialised: what Session::init makes through the layer makers.
  static std::shared_ptr<AudioLayer> create(const std::shared_ptr<Session>& session);

  explicit AudioLayer(std::weak_ptr<Session> session);
  ~AudioLayer() override;
  AudioLayer(const AudioLayer&) = delete;
  AudioLayer& operator=(const AudioLayer&) = delete;

  // Makes the loop tracker, following the session's engine when it is still there, and reports
  // to the engine's performance events.
  void init();

  // Fills `out` (the output's shape) with the session's audio. Audio thread.
  void process(AudioBuffer& out) override;

  void set_status(Status status) override;
  void set_tempo(float tempo) override;
  // Also reports every beat of the loop's grid and every item fired to the engine's performance
  // events while they are on, with the time its frame is heard (at once for a tick of received
  // clock). Allocates nothing for that.
  void tick(const TickData& tick) override;
  void set_position(const SessionPosition& position, const std::uint32_t* input_start) override;
  void stop_loop() override;
  TempoRange tempo_range() override;
  MidiTracker& midi_tracker() override;

  void set_layer_volume(std::int32_t volume) override;
  // Sizes the buffers that process mixes in.
  void prepare_output(std::uint32_t channels, std::uint32_t frames) override;

  AudioLoopTracker& loop_tracker() { return *tracker_; }
  const std::shared_ptr<AudioSampler>& sampler() const { return sampler_; }
  const std::shared_ptr<Scene>& scene() const { return scene_; }
  Status status() const { return status_; }
  float tempo() const { return tempo_; }
  const TickData& last_tick() const { return last_tick_; }
  // The items of left scenes that still sound.
  std::size_t trailing_count() const { return trailing_items_.size(); }

 private:
  // A gain function of `loop` for the tracker (silence without one: there is then nothing to
  // play); the loop is kept alive for as long as the tracker may call it. Under the session's
  // mutex.
  AudioLoopTracker::GainFunction gain_of(const std::shared_ptr<Loop>& loop);
  // The tick's beat of the loop's grid, when it is one; an item fired (`cell`: the block's cell
  // that fired, -1 for an icon). Under the session's mutex.
  void report_beat(PerformanceEvents& events, const TickData& tick, std::int64_t heard) const;
  void report_hit(PerformanceEvents& events, std::int64_t heard, std::int32_t item, std::int32_t cell) const;

  struct Trailing {
    AudioProcessInterface* process;
    std::shared_ptr<void> owner;
  };

  std::weak_ptr<Model> model_;
  std::weak_ptr<Session> session_;
  std::unique_ptr<AudioLoopTracker> tracker_;
  std::shared_ptr<AudioSampler> sampler_;
  std::unique_ptr<MidiTracker> midi_tracker_;
  Status status_ = Status::Stop;
  AudioBuffer loop_buffer_;
  AudioBuffer item_buffer_;
  AudioBuffer scratch_buffer_;
  std::shared_ptr<Scene> scene_;
  std::vector<Trailing> trailing_items_;
  AudioVolume layer_volume_;
  TickData last_tick_;
  float tempo_ = 0;
  std::array<std::shared_ptr<Loop>, 4> held_loops_;
  std::size_t next_held_ = 0;
  std::shared_ptr<PerformanceEvents> events_;
  // The grid of the scene's loop: beats in a bar, and ticks in the loop (0: none).
  std::int64_t loop_beats_ = 0;
  std::int64_t loop_ticks_ = 0;
};

// Lets every new session make its audio layer (Session::init calls the maker).
void install_audio_layer_maker();

}  // namespace yoreva::core
