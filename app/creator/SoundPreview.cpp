#include "app/creator/SoundPreview.h"

#include "core/audio/AudioThread.h"
#include "core/model/ItemImpl.h"

#include <atomic>
#include <optional>
#include <utility>

namespace yoreva::app {
namespace {

// How often the marker follows a track mixed on the audio thread: about once a frame of a 60 Hz
// screen, as often as the marker could be drawn.
constexpr int kFollowMs = 16;
// No frame is waiting to be shown.
constexpr int kShown = -1;

}  // namespace

// The track's owner: what its functions use, alive while the track or the preview holds it.
struct SoundPreview::Track {
  explicit Track(Sound sound)
      : volume(std::move(sound.volume)),
        marker(std::move(sound.marker)),
        source_rate(sound.source_rate),
        playback_rate(sound.playback.samplerate),
        begin(sound.begin) {}

  // After each mixed buffer, with the new position in frames of the playback.
  void Played(int position) {
    const auto shown = static_cast<int>(std::int64_t(position) * source_rate / playback_rate + begin);
    if (core::audio_thread::here())
      frame.store(shown);
    else
      marker->SetFrame(shown);
  }
  void Ended() {
    if (!core::audio_thread::here()) marker->SetPosition(std::nullopt);
    ended.store(true);
  }

  const std::shared_ptr<core::AudioVolumeItemImpl> volume;
  const std::shared_ptr<WaveView::PlayMarker> marker;
  const std::int64_t source_rate;
  const std::int64_t playback_rate;
  const std::int64_t begin;
  // Stored on the audio thread for the GUI thread: the frame to show next, and the end.
  std::atomic<int> frame{kShown};
  std::atomic<bool> ended{false};
};

SoundPreview::SoundPreview() = default;

SoundPreview::~SoundPreview() { handle_.remove(); }

void SoundPreview::Start(core::AudioSampler& sampler, Sound sound) {
  Stop();
  const core::AudioData playback = sound.playback;
  auto track = std::make_shared<Track>(std::move(sound));
  Track* const t = track.get();
  // The gain as the items' own tracks take it: read without the item's lock, so that the audio
  // thread never waits for a thread that holds the item.
  handle_ = sampler.add_track(
      playback, 0, [t] { return t->volume->live_gain(); },
      [t](core::AudioSampler::AudioTrackObject&, int position) { t->Played(position); },
      [t](core::AudioSampler::AudioTrackObject&) { t->Ended(); }, track);
  if (handle_.id == 0) return;
  track_ = std::move(track);
  follow_.Start(kFollowMs);
}

void SoundPreview::Stop() { handle_.stop(); }

void SoundPreview::Follow::Notify() {
  Track* const track = preview_.track_.get();
  if (!track) {
    Stop();
    return;
  }
  const int frame = track->frame.exchange(kShown);
  if (frame != kShown) track->marker->SetFrame(frame);
  if (track->ended.load()) {
    track->marker->SetPosition(std::nullopt);
    Stop();
  }
}

}  // namespace yoreva::app
