#include "core/audio/AudioSampler.h"

#include "core/audio/ReleaseQueue.h"

#include <algorithm>

namespace yoreva::core {
namespace {

// One id counter for all samplers; the first id is 1.
std::atomic<std::int32_t> next_track_id{1};

// The gain of frame `at` of a fade-out of `length` frames: a line from 1 down.
inline float fade_gain(std::int64_t at, std::int64_t length) {
  return static_cast<float>(length - at) / static_cast<float>(length);
}

// Adds n frames of `src` (interleaved, `channels` per frame, from frame v) into the rows, each
// side scaled by its gain and, when faded, by the gain of frame fade_at + i of the fade-out.
template <bool Faded>
void add_frames(const float* src, std::int32_t channels, std::int64_t v, std::int64_t n, float* left, float* right,
                float gain_left, float gain_right, std::int64_t fade_at, std::int64_t fade_length) {
  if (channels == 1) {
    const float* s = src + v;
    for (std::int64_t i = 0; i < n; ++i) {
      const float x = Faded ? s[i] * fade_gain(fade_at + i, fade_length) : s[i];
      left[i] += x * gain_left;
      right[i] += x * gain_right;
    }
  } else {
    const float* s = src + v * 2;
    for (std::int64_t i = 0; i < n; ++i) {
      const float fade = Faded ? fade_gain(fade_at + i, fade_length) : 1.0f;
      const float l = Faded ? s[2 * i] * fade : s[2 * i];
      const float r = Faded ? s[2 * i + 1] * fade : s[2 * i + 1];
      left[i] += l * gain_left;
      right[i] += r * gain_right;
    }
  }
}

// The same into the one row of a mono output: the mean of what the two sides would get.
template <bool Faded>
void add_frames_mono_out(const float* src, std::int32_t channels, std::int64_t v, std::int64_t n, float* row,
                         float gain_left, float gain_right, std::int64_t fade_at, std::int64_t fade_length) {
  if (channels == 1) {
    const float g = (gain_left + gain_right) * 0.5f;
    const float* s = src + v;
    for (std::int64_t i = 0; i < n; ++i) row[i] += (Faded ? s[i] * fade_gain(fade_at + i, fade_length) : s[i]) * g;
  } else {
    const float* s = src + v * 2;
    for (std::int64_t i = 0; i < n; ++i) {
      const float mixed = (s[2 * i] * gain_left + s[2 * i + 1] * gain_right) * 0.5f;
      row[i] += Faded ? mixed * fade_gain(fade_at + i, fade_length) : mixed;
    }
  }
}

}  // namespace

std::shared_ptr<AudioSampler> AudioSampler::create() {
  struct Made : AudioSampler {};
  std::shared_ptr<AudioSampler> sampler = std::make_shared<Made>();
  sampler->free_tracks_.reserve(kTracks);
  sampler->queued_tracks_.reserve(kTracks);
  sampler->playing_tracks_.reserve(kTracks);
  for (auto& track : sampler->pool_) {
    track.sampler = sampler;
    track.state = Free;
    sampler->free_tracks_.push_back(&track);
  }
  return sampler;
}

void AudioSampler::reset(AudioTrackObject& track) {
  track.id = 0;
  track.state = Free;
  // The sound, the functions (with what they captured) and the owner may have no other holder:
  // on the audio thread they are destroyed elsewhere.
  release::let_go(std::move(track.sound.samples));
  track.sound = AudioData();
  release::let_go(std::move(track.gain));
  release::let_go(std::move(track.progress));
  release::let_go(std::move(track.on_end));
  release::let_go(std::move(track.owner));
}

AudioSampler::PlayHandle AudioSampler::add_track(const AudioData& sound, std::uint64_t delay, GainFunction gain,
                                                 ProgressFunction progress, EndFunction on_end,
                                                 std::shared_ptr<void> owner) {
  if (!sound.samples || sound.frames <= 0 || sound.channels <= 0) return {};
  std::lock_guard<ListMutex> lock(list_mutex_);
  if ((mode() == PhonicMode::Isolated && !playing_tracks_.empty()) || free_tracks_.empty()) return {};
  AudioTrackObject* track = free_tracks_.back();
  free_tracks_.pop_back();
  track->id = next_track_id.fetch_add(1);
  track->sound = sound;
  // The delay is taken as 32 bits; the negation wraps instead of overflowing.
  track->position = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(delay));
  track->state = Queued;
  track->envelope_pos = -1;
  track->gain = std::move(gain);
  track->progress = std::move(progress);
  track->on_end = std::move(on_end);
  track->owner = std::move(owner);
  queued_tracks_.push_back(track);
  return {track->id, weak_from_this()};
}

void AudioSampler::PlayHandle::stop() {
  if (id != 0) {
    if (auto owner = sampler.lock()) {
      std::lock_guard<ProcessingMutex> processing(owner->processing_mutex_);
      std::lock_guard<ListMutex> lock(owner->list_mutex_);
      for (auto* list : {&owner->queued_tracks_, &owner->playing_tracks_}) {
        const auto found = std::find_if(list->begin(), list->end(), [&](AudioTrackObject* t) { return t->id == id; });
        if (found == list->end()) continue;
        (*found)->state = Finished;
        break;
      }
    }
    stopped = id;
  }
  id = 0;
}

void AudioSampler::PlayHandle::remove() {
  if (id != 0 || stopped != 0) {
    if (auto owner = sampler.lock()) {
      std::lock_guard<ProcessingMutex> processing(owner->processing_mutex_);
      std::lock_guard<ListMutex> lock(owner->list_mutex_);
      for (auto* list : {&owner->queued_tracks_, &owner->playing_tracks_}) {
        for (auto at = list->begin(); at != list->end();) {
          AudioTrackObject* track = *at;
          if (track->id == 0 || (track->id != id && track->id != stopped)) {
            ++at;
            continue;
          }
          at = list->erase(at);
          reset(*track);
          owner->free_tracks_.push_back(track);
        }
      }
    }
  }
  id = 0;
  stopped = 0;
}

void AudioSampler::mix(AudioTrackObject& track, AudioBuffer& buffer) {
  const std::int64_t frames = buffer.frames;
  const std::int64_t offset = std::max<std::int64_t>(-static_cast<std::int64_t>(track.position), 0);
  const AudioVolume::Gain gain = track.gain ? track.gain() : AudioVolume::Gain{1.0f, 1.0f};
  std::int64_t n = 0;
  if (offset < frames) {
    const std::int64_t v = std::max<std::int32_t>(track.position, 0);
    n = std::max<std::int64_t>(std::min<std::int64_t>(track.sound.frames - v, frames - offset), 0);
    const bool fading = track.state == Fading;
    const std::int64_t fade_at = track.envelope_pos;
    const std::int64_t fade_length = track.envelope_length;
    if (fading) n = std::min(n, std::max<std::int64_t>(fade_length - fade_at, 0));
    const std::int32_t channels = track.sound.channels;
    if (n > 0 && buffer.data && (channels == 1 || channels == 2)) {
      const float* src = track.sound.samples.get();
      if (buffer.channels >= 2) {
        float* left = buffer.channel(0) + offset;
        float* right = buffer.channel(1) + offset;
        if (fading)
          add_frames<true>(src, channels, v, n, left, right, gain.left, gain.right, fade_at, fade_length);
        else
          add_frames<false>(src, channels, v, n, left, right, gain.left, gain.right, fade_at, fade_length);
      } else if (buffer.channels == 1) {
        float* row = buffer.channel(0) + offset;
        if (fading)
          add_frames_mono_out<true>(src, channels, v, n, row, gain.left, gain.right, fade_at, fade_length);
        else
          add_frames_mono_out<false>(src, channels, v, n, row, gain.left, gain.right, fade_at, fade_length);
      }
    }
    if (fading) {
      track.envelope_pos += n;
      if (track.envelope_pos >= track.envelope_length) track.state = Finished;
    }
  }
  track.position = static_cast<std::int32_t>(track.position + offset + n);
  if (track.progress) track.progress(track, track.position);
  if (track.position >= track.sound.frames) track.state = Finished;
}

bool AudioSampler::process(AudioBuffer& buffer) {
  std::lock_guard<ProcessingMutex> processing(processing_mutex_);
  {
    std::lock_guard<ListMutex> lock(list_mutex_);
    // Tracks stopped before their first mix are retired below, unheard, and start no fade.
    std::size_t kept = 0;
    for (AudioTrackObject* track : queued_tracks_) {
      if (track->state == Finished)
        playing_tracks_.push_back(track);
      else
        queued_tracks_[kept++] = track;
    }
    queued_tracks_.resize(kept);
    if (mode() == PhonicMode::Mono && !queued_tracks_.empty()) {
      for (AudioTrackObject* track : playing_tracks_) {
        if (track->state != Playing) continue;
        track->state = Fading;
        const float length = static_cast<float>(track->sound.samplerate) * fade_ms_ * 0.001f;
        track->envelope_length = static_cast<std::int64_t>(std::max(0.0f, length));
        track->envelope_pos = 0;
      }
      AudioTrackObject* newest = queued_tracks_.back();
      newest->state = Playing;
      playing_tracks_.push_back(newest);
      queued_tracks_.pop_back();
      for (AudioTrackObject* dropped : queued_tracks_) {
        reset(*dropped);
        free_tracks_.push_back(dropped);
      }
    } else {
      for (AudioTrackObject* track : queued_tracks_) {
        track->state = Playing;
        playing_tracks_.push_back(track);
      }
    }
    queued_tracks_.clear();
  }
  if (playing_tracks_.empty()) return false;

  for (std::size_t i = 0; i < playing_tracks_.size();) {
    AudioTrackObject* track = playing_tracks_[i];
    if (track->state == Playing || track->state == Fading) mix(*track, buffer);
    if (track->state != Finished) {
      ++i;
      continue;
    }
    if (track->on_end) track->on_end(*track);
    // The end function may have cleared the sampler; then the track is already free.
    if (i < playing_tracks_.size() && playing_tracks_[i] == track) {
      reset(*track);
      std::lock_guard<ListMutex> lock(list_mutex_);
      playing_tracks_.erase(playing_tracks_.begin() + static_cast<std::ptrdiff_t>(i));
      free_tracks_.push_back(track);
    }
  }
  return true;
}

void AudioSampler::clear() {
  std::lock_guard<ProcessingMutex> processing(processing_mutex_);
  std::lock_guard<ListMutex> lock(list_mutex_);
  queued_tracks_.clear();
  playing_tracks_.clear();
  free_tracks_.clear();
  for (auto& track : pool_) {
    reset(track);
    free_tracks_.push_back(&track);
  }
}

}  // namespace yoreva::core
