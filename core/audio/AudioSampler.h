#pragma once
// Plays triggered sounds: a fixed pool of 64 tracks; a sound starts on a free track when asked,
// every playing track is mixed into the audio buffer on each audio callback, and finished tracks
// go back to the pool. Sounds are played frame for frame, without resampling.
//
// Threads: process() runs on the audio stream thread; add_track() comes from the audio thread
// (items firing on ticks) and the GUI thread (previews); clear() and play-handle stops from the
// GUI thread. Lock order: processing lock (recursive, held by a whole process(), by clear() and
// by a handle's stop), then the list lock (held only to move tracks between the lists). Adding
// takes the list lock only, so it never waits for a running mix; a sound added during a mix
// starts at the next one. Gain, progress and end functions run with the processing lock held.
// A track that ends or is dropped on the audio thread hands its sound, its functions and its
// owner to the release queue (ReleaseQueue.h): that thread frees none of them.
#include "common/util/LockHolds.h"
#include "core/audio/AudioBuffer.h"
#include "core/function/ItemValues.h"
#include "core/media/AudioData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::core {

class AudioSampler : public std::enable_shared_from_this<AudioSampler> {
 public:
  static constexpr std::size_t kTracks = 64;

  struct AudioTrackObject;
  // The track's gain pair, asked once per mixed buffer; empty for (1, 1).
  using GainFunction = std::function<AudioVolume::Gain()>;
  // Called after each mixed buffer with the new position in frames.
  using ProgressFunction = std::function<void(AudioTrackObject&, int)>;
  // Called once when a track finishes or is stopped, also one stopped before it was mixed.
  using EndFunction = std::function<void(AudioTrackObject&)>;

  enum TrackState : std::int32_t { Free = 0, Queued = 1, Playing = 2, Finished = 3, Fading = 5 };

  struct AudioTrackObject {
    std::int32_t id = 0;  // 0 while free, else a process-wide serial number
    std::weak_ptr<AudioSampler> sampler;
    AudioData sound;
    std::int32_t position = 0;  // frame in the sound; negative while the start is still ahead
    std::int32_t state = Free;
    GainFunction gain;
    ProgressFunction progress;
    EndFunction on_end;
    // What the functions point into, kept alive while the track sounds.
    std::shared_ptr<void> owner;
    // The mono fade-out: its length in frames, over which the gain falls in a line from 1 (frame
    // i of the fade has the gain (length - i) / length), and its next frame, -1 until it starts.
    std::int64_t envelope_length = 0;
    std::int64_t envelope_pos = -1;
  };

  // What adding a sound returns; id 0 means the sound was not started.
  struct PlayHandle {
    std::int32_t id = 0;
    std::weak_ptr<AudioSampler> sampler;
    // The id that the last stop cleared: its track may still wait for the mix that retires it.
    std::int32_t stopped = 0;

    // Stops the track of this id, playing or still queued: it is not mixed again (a queued one
    // never), and the next mix retires it and calls its end function. Clears the id. Nothing
    // happens when the sampler is gone or the track has ended.
    void stop();
    // Takes the track of this id, or the one that this handle stopped and that no mix has
    // retired yet, out of the sampler at once without calling its functions (for owners whose
    // functions refer to objects about to go), and clears both ids. Waits for a mix in progress.
    // Nothing happens when the sampler is gone or the tracks have ended.
    void remove();
  };

  static std::shared_ptr<AudioSampler> create();

  AudioSampler(const AudioSampler&) = delete;
  AudioSampler& operator=(const AudioSampler&) = delete;

  // Queues `sound` to start `delay` frames into the next mixed buffer. Empty handle, and the
  // functions dropped, for a sound without samples, when all 64 tracks are busy, or in isolated
  // mode while a track plays. `owner` is held until the track is freed: functions that point
  // into it need not hold it themselves (which would make the audio thread allocate for them).
  PlayHandle add_track(const AudioData& sound, std::uint64_t delay, GainFunction gain = {},
                       ProgressFunction progress = {}, EndFunction on_end = {},
                       std::shared_ptr<void> owner = {});

  // Adds every playing track into `buffer` (rows 0 and 1; a one-row buffer gets the mean of
  // both sides in its one row). True when tracks were playing in this call. Audio thread.
  bool process(AudioBuffer& buffer);

  // Frees every track at once; no end function is called.
  void clear();

  // The owner's phonic mode (0 poly, 1 mono, 2 isolated, 3 one-shot): mono fades out the
  // playing sounds when a new one starts, isolated refuses a new sound while one plays.
  void set_mode(std::int32_t mode) { mode_.store(mode, std::memory_order_relaxed); }
  std::int32_t mode() const { return mode_.load(std::memory_order_relaxed); }

  // The mono fade-out time in milliseconds; 10.
  float fade_ms() const { return fade_ms_; }

 protected:
  AudioSampler() = default;

 private:
  void mix(AudioTrackObject& track, AudioBuffer& buffer);
  static void reset(AudioTrackObject& track);

  std::array<AudioTrackObject, kTracks> pool_;
  std::vector<AudioTrackObject*> free_tracks_;
  std::vector<AudioTrackObject*> queued_tracks_;
  std::vector<AudioTrackObject*> playing_tracks_;
  std::atomic<std::int32_t> mode_{0};
  float fade_ms_ = 10.0f;
  // Counted like the items' locks (LockHolds.h): the audio thread takes both for every mix.
  using ListMutex = lock_holds::Counted<std::mutex>;
  using ProcessingMutex = lock_holds::Counted<std::recursive_mutex>;
  ListMutex list_mutex_{"sampler list"};
  ProcessingMutex processing_mutex_{"sampler"};
};

}  // namespace yoreva::core
