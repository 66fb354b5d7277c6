#pragma once
// A sound card for tests: an ALSA device (tests/helpers/alsa_test_card.cpp) that plays in real
// time and keeps what it played, or records a ramp that counts its frames (see ramp_frame), with
// commands for an underrun or overrun, a busy device and being unplugged and plugged back. Each card writes its own ALSA configuration, which joins the
// process's ALSA_CONFIG_PATH while the card lives.
#include "support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace yoreva::testing {

class AlsaTestCard {
 public:
  explicit AlsaTestCard(unsigned channels = 2);
  ~AlsaTestCard();
  AlsaTestCard(const AlsaTestCard&) = delete;
  AlsaTestCard& operator=(const AlsaTestCard&) = delete;

  // The ALSA device name.
  const std::string& pcm() const { return pcm_; }
  // The card's device node: the card exists while it does.
  std::string node() const;
  unsigned channels() const { return channels_; }

  // Everything played so far, as interleaved floats of channels() channels.
  std::vector<float> played() const;
  std::size_t played_frames() const { return played().size() / channels_; }
  // The card reports an underrun at its next look at the clock, as when the application is late;
  // opened for capture, an overrun.
  void underrun();
  bool underrun_pending() const;
  void overrun() { underrun(); }
  bool overrun_pending() const { return underrun_pending(); }
  // How many underruns (or overruns) the card has reported, told or not.
  int xruns() const;
  // Capture: each start after an overrun, with the card's frame of the start (modulo 4800, as
  // ramp_frame counts), the frames its clock ran from the overrun to the start, and how many
  // times the application waited on the card between preparing it again and starting it.
  struct Restart {
    long frame = 0;
    long took = 0;
    int waits = 0;
  };
  std::vector<Restart> restarts() const;
  // When the frame `frame` of played() was played out, on the steady clock (ns); 0 for a frame
  // not played yet.
  std::int64_t played_at(std::size_t frame, unsigned rate) const;
  // Which frame of the card's clock, modulo 4800, a recorded sample counts.
  static long ramp_frame(float sample);
  // Opening fails as when another program holds the card.
  void set_busy(bool busy);
  void unplug();
  void plug();

 private:
  TempDir dir_;
  std::string pcm_;
  unsigned channels_;
  std::string config_;
};

}  // namespace yoreva::testing
