#pragma once
// The sound preview of a creator panel: a sound played once on a sampler at an item's gain, with
// the panel's waveform marker at the frame that plays, hidden when the track ends (played out or
// stopped).
//
// Threads: GUI thread, but for the track's functions, which run where the sampler mixes, with its
// lock held. They capture a plain pointer to the track's owner, which holds what they use (the
// item, the marker). On the audio thread they only store what the marker is to show: moving the
// marker posts a refresh through the toolkit, which that thread must not do; the preview's timer
// moves the marker from the GUI thread. Mixed on any other thread (a sampler mixed offline), they
// move the marker at once.
#include "app/component/WaveView.h"
#include "core/audio/AudioSampler.h"
#include "core/media/AudioData.h"

#include <wx/timer.h>

#include <cstdint>
#include <memory>

namespace yoreva::core {
class AudioVolumeItemImpl;
}

namespace yoreva::app {

class SoundPreview {
 public:
  SoundPreview();
  // The track, playing or stopped but not yet retired, leaves the sampler now without its
  // functions being called.
  ~SoundPreview();
  SoundPreview(const SoundPreview&) = delete;
  SoundPreview& operator=(const SoundPreview&) = delete;

  // What a preview plays and shows: `playback` (the sound as the sampler plays it, not empty) at
  // the gain of `volume`; frame p of it is frame begin + p * source_rate / playback rate of the
  // sound that `marker`'s view shows.
  struct Sound {
    core::AudioData playback;
    std::int64_t source_rate = 0;
    std::int64_t begin = 0;
    std::shared_ptr<core::AudioVolumeItemImpl> volume;
    std::shared_ptr<WaveView::PlayMarker> marker;
  };
  // Plays `sound` on `sampler` (after the preview before has been stopped); nothing when the
  // sampler refuses it.
  void Start(core::AudioSampler& sampler, Sound sound);
  // Stops the track: it is not heard again, and its end (at the next mix) hides the marker.
  void Stop();
  bool playing() const { return handle_.id != 0; }

 private:
  struct Track;
  // Moves the marker to what the functions stored on the audio thread, until the track ends.
  class Follow : public wxTimer {
   public:
    explicit Follow(SoundPreview& preview) : preview_(preview) {}
    void Notify() override;

   private:
    SoundPreview& preview_;
  };

  core::AudioSampler::PlayHandle handle_;
  std::shared_ptr<Track> track_;
  Follow follow_{*this};
};

}  // namespace yoreva::app
