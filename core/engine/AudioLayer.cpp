#include "core/engine/AudioLayer.h"

#include "core/audio/AudioSampler.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/Core.h"
#include "core/engine/Session.h"
#include "core/midi/MidiTracker.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Block.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <boost/thread/lock_types.hpp>

#include <algorithm>
#include <utility>

namespace yoreva::core {
namespace {

using SceneLock = boost::shared_lock<Scene::Mutex>;

std::shared_ptr<Loop> loop_of(const Scene& scene) {
  SceneLock lock(scene.mutex);
  return scene.loop;
}

// The scene's shared lock, a wait for it noted on the audio thread.
SceneLock lock_scene(const Scene& scene) {
  SceneLock lock(scene.mutex, boost::defer_lock);
  audio_waits::lock(lock, "scene");
  return lock;
}

// Calls `f` with the sound part of every block, then every icon, of the scene, under its shared
// lock, with the item's owning pointer.
template <class F>
void for_each_sounding_item(const Scene& scene, F&& f) {
  const SceneLock lock = lock_scene(scene);
  scene.for_each_block([&](const std::shared_ptr<Block>& block) { f(static_cast<AudioProcessInterface*>(block.get()), block); });
  scene.for_each_icon([&](const std::shared_ptr<Icon>& icon) { f(static_cast<AudioProcessInterface*>(icon.get()), icon); });
}

// The loop as the tracker plays it, read under the loop's lock.
AudioLoopTracker::AudioLoopData loop_data_of(Loop& loop) {
  ItemLock lock(loop);
  AudioLoopTracker::AudioLoopData data;
  data.bars = loop.loop_data.bars;
  data.beats = loop.loop_data.beats;
  data.tempo = loop.loop_data.tempo;
  const AudioData audio = loop.audio_data(lock);
  if (audio.samples) {
    data.sample_rate = static_cast<std::uint32_t>(audio.samplerate);
    data.channels = static_cast<std::uint32_t>(audio.channels);
    data.frames = static_cast<std::uint32_t>(audio.frames);
    data.samples = audio.samples;
  }
  return data;
}

// The loop's equal-power gain pair on every call, read without the loop's lock. A plain
// pointer, so that the gain function holds it without allocating on the audio thread; the layer
// keeps the loop.
struct LoopGain {
  const Loop* loop;
  AudioVolume::Gain operator()() const { return loop->live_gain(); }
};

// A mixer volume's balance pair, read without its lock.
AudioVolume::Gain balance_of(const AudioVolumeItem* item) { return item ? item->live_balance_gain() : AudioVolume::Gain{}; }

}  // namespace

std::shared_ptr<AudioLayer> AudioLayer::create(const std::shared_ptr<Session>& session) {
  auto layer = std::make_shared<AudioLayer>(session);
  layer->init();
  return layer;
}

void install_audio_layer_maker() {
  session_layer_makers().audio_layer =
      [](const std::shared_ptr<Session>& session) -> std::shared_ptr<AudioLayerInterface> {
    return AudioLayer::create(session);
  };
}

AudioLayer::AudioLayer(std::weak_ptr<Session> session)
    : session_(std::move(session)),
      sampler_(AudioSampler::create()),
      midi_tracker_(std::make_unique<MidiTracker>(true)) {
  if (const auto s = session_.lock()) model_ = s->owner();
  // A switch lists every item of the scene left until it falls silent: room for the items of a
  // few large scenes, so that the list does not grow on the audio thread.
  trailing_items_.reserve(512);
}

AudioLayer::~AudioLayer() = default;

void AudioLayer::init() {
  const std::shared_ptr<Session> session = session_.lock();
  std::shared_ptr<Core> engine = session ? session->engine().lock() : nullptr;
  tracker_ = std::make_unique<AudioLoopTracker>(engine, std::weak_ptr<AudioLoopTracker::Listener>(session));
  if (engine) events_ = engine->performance_events();
}

void AudioLayer::prepare_output(std::uint32_t channels, std::uint32_t frames) {
  loop_buffer_.Resize(channels, frames);
  item_buffer_.Resize(channels, frames);
  scratch_buffer_.Resize(channels, frames);
}

void AudioLayer::process(AudioBuffer& out) {
  const std::uint32_t channels = out.channels;
  const std::uint32_t frames = out.frames;
  if (frames == 0) return;
  // Sized ahead by prepare_output when the session became current while the stream played.
  prepare_output(channels, frames);
  loop_buffer_.clear();
  item_buffer_.clear();

  if (const std::shared_ptr<Session> session = session_.lock()) {
    // Every loop end lets the session restart the loop from the frame of the end, and the fill
    // goes on for the rest of the buffer. A restarted loop that yields no frames (a loop too
    // short for a frame, or a session that neither restarted nor stopped it) ends the fill.
    bool first = true;
    for (int ends = 0; ends < kMaxLoopEndsPerBuffer; ++ends) {
      if (!tracker_->FillAudioBuffer(loop_buffer_, scratch_buffer_, tempo_)) break;
      if (!first && tracker_->last_fill_frames() == 0) break;
      first = false;
    }
  }

  sampler_->process(item_buffer_);

  if (scene_) {
    for_each_sounding_item(*scene_, [&](AudioProcessInterface* item, const std::shared_ptr<void>&) {
      item->process_audio(item_buffer_, scratch_buffer_);
    });
  }

  for (auto it = trailing_items_.begin(); it != trailing_items_.end();) {
    if (it->process->process_audio(item_buffer_, scratch_buffer_)) {
      ++it;
    } else {
      // The item of a scene left: it may have no other holder.
      release::let_go(std::move(it->owner));
      it = trailing_items_.erase(it);
    }
  }

  AudioVolume::Gain master;
  AudioVolume::Gain loop;
  if (const std::shared_ptr<Model> model = model_.lock()) {
    master = balance_of(model->master_track.get());
    loop = balance_of(model->loop_track.get());
  }
  const AudioVolume::Gain layer = layer_volume_.balance_gain;
  for (std::uint32_t c = 0; c < channels; ++c) {
    const bool left = c % 2 == 0;
    const float loop_gain = left ? loop.left : loop.right;
    const float gain = left ? layer.left * master.left : layer.right * master.right;
    float* dst = out.channel(c);
    const float* l = loop_buffer_.channel(c);
    const float* items = item_buffer_.channel(c);
    for (std::uint32_t n = 0; n < frames; ++n) dst[n] = (l[n] * loop_gain + items[n]) * gain;
  }
}

void AudioLayer::set_status(Status status) { status_ = status; }

void AudioLayer::set_tempo(float tempo) { tempo_ = tempo; }

void AudioLayer::tick(const TickData& t) {
  if (!scene_ || scene_->owner().expired()) return;
  last_tick_ = t;
  if ((static_cast<std::int32_t>(status_) & 3) == 0) return;
  const std::int64_t now = MidiTracker::steady_now();
  const SceneLock lock = lock_scene(*scene_);
  PerformanceEvents* events = events_ && events_->enabled() ? events_.get() : nullptr;
  // Ticks of the loop tracker come on the audio thread, in the buffer begun last; ticks of
  // received clock on the MIDI input thread, heard at once.
  const std::int64_t heard = events && status_ == Status::Play ? events->heard_at(t.offset) : 0;
  if (events) report_beat(*events, t, heard);
  // An item's index: the icons in list order, then the blocks.
  std::int32_t index = 0;
  if (events) scene_->for_each_icon([&](const std::shared_ptr<Icon>&) { ++index; });
  scene_->for_each_block([&](const std::shared_ptr<Block>& block) {
    ItemLock item_lock(*block);
    const std::uint64_t fired = block->fires(item_lock);
    block->on_tick(item_lock, now, t, midi_tracker_.get());
    if (events && block->fires(item_lock) != fired) {
      report_hit(*events, heard, index, block->hit_state(item_lock).last_fired_index);
    }
    ++index;
  });
  index = 0;
  scene_->for_each_icon([&](const std::shared_ptr<Icon>& icon) {
    ItemLock item_lock(*icon);
    const std::uint64_t fired = icon->fires(item_lock);
    icon->on_tick(item_lock, now, t, midi_tracker_.get());
    if (events && icon->fires(item_lock) != fired) report_hit(*events, heard, index, -1);
    ++index;
  });
}

void AudioLayer::report_beat(PerformanceEvents& events, const TickData& t, std::int64_t heard) const {
  // The tick at a loop's end, which a scene being left gets once more, lies past its grid.
  if (loop_beats_ <= 0 || t.tick < 0 || (loop_ticks_ > 0 && t.tick >= loop_ticks_) || t.tick % kTicksPerBeat != 0) return;
  PerformanceEvent beat;
  beat.kind = PerformanceEvent::Kind::Beat;
  beat.heard = heard;
  const std::int64_t beats = t.tick / kTicksPerBeat;
  beat.first = static_cast<std::int32_t>(beats / loop_beats_ + 1);
  beat.second = static_cast<std::int32_t>(beats % loop_beats_ + 1);
  events.push(beat);
}

void AudioLayer::report_hit(PerformanceEvents& events, std::int64_t heard, std::int32_t item, std::int32_t cell) const {
  PerformanceEvent hit;
  hit.kind = PerformanceEvent::Kind::Hit;
  hit.heard = heard;
  hit.first = item;
  hit.second = cell;
  hit.set_scene_id(scene_->id());
  events.push(hit);
}

void AudioLayer::set_position(const SessionPosition& p, const std::uint32_t* input_start) {
  if (session_.expired()) return;
  last_tick_ = p.tick_data;
  const std::shared_ptr<Scene> old_scene = scene_;
  scene_ = p.scene;
  loop_beats_ = 0;
  loop_ticks_ = 0;
  const auto keep_grid = [this](std::int64_t bars, std::int64_t beats) {
    loop_beats_ = beats;
    loop_ticks_ = bars * beats * kTicksPerBeat;
  };
  if (!scene_) {
    tracker_->stop();
  } else if (status_ != Status::Play) {
    if (const std::shared_ptr<Loop> loop = loop_of(*scene_)) {
      ItemLock lock(*loop);
      keep_grid(loop->loop_data.bars, loop->loop_data.beats);
    }
  } else {
    if (const std::shared_ptr<Loop> loop = loop_of(*scene_)) {
      const AudioLoopTracker::AudioLoopData data = loop_data_of(*loop);
      keep_grid(data.bars, data.beats);
      const std::shared_ptr<Loop> next_loop = p.next_scene ? loop_of(*p.next_scene) : nullptr;
      const AudioLoopTracker::AudioLoopData next_data =
          next_loop ? loop_data_of(*next_loop) : AudioLoopTracker::AudioLoopData();
      if (input_start) {
        const auto gain = gain_of(loop);
        tracker_->restart(data, *input_start, next_data, last_tick_, gain, gain_of(next_loop), tempo_);
      } else {
        const auto gain = gain_of(loop);
        tracker_->start(data, next_data, last_tick_, gain, gain_of(next_loop));
      }
    }
  }
  // The items of the scene left keep sounding until they fall silent; those of the new scene
  // are its own again.
  if (old_scene) {
    for_each_sounding_item(*old_scene, [&](AudioProcessInterface* item, const std::shared_ptr<void>& owner) {
      const bool listed = std::any_of(trailing_items_.begin(), trailing_items_.end(),
                                      [&](const Trailing& t) { return t.process == item; });
      if (!listed) trailing_items_.push_back({item, owner});
    });
  }
  if (scene_) {
    for_each_sounding_item(*scene_, [&](AudioProcessInterface* item, const std::shared_ptr<void>&) {
      trailing_items_.erase(std::remove_if(trailing_items_.begin(), trailing_items_.end(),
                                           [&](const Trailing& t) { return t.process == item; }),
                            trailing_items_.end());
    });
  }
}

AudioLoopTracker::GainFunction AudioLayer::gain_of(const std::shared_ptr<Loop>& loop) {
  if (!loop) return [] { return AudioVolume::Gain{}; };
  // The tracker keeps the gains of the newest position only (its loop and the next one); the
  // last four loops handed out stay alive, which covers them.
  release::let_go(std::exchange(held_loops_[next_held_], loop));
  next_held_ = (next_held_ + 1) % held_loops_.size();
  return LoopGain{loop.get()};
}

void AudioLayer::stop_loop() { tracker_->stop(); }

TempoRange AudioLayer::tempo_range() {
  // Until a loop with a tempo has been played the tracker has no native tempo to take a range
  // from (its range would be 1 to 1, and a step would drop the tempo to 1): the widest range
  // stands in, as for a session without an audio layer.
  if (!(tracker_->base_tempo() > 0)) return {};
  const auto range = tracker_->tempoRange();
  return {range.first, range.second};
}

MidiTracker& AudioLayer::midi_tracker() { return *midi_tracker_; }

void AudioLayer::set_layer_volume(std::int32_t volume) {
  layer_volume_.volume = volume;
  layer_volume_.update_gain();
}

}  // namespace yoreva::core
