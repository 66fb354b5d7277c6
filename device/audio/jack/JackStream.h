#pragma once
// The stream of the JACK driver: the engine's work runs inside JACK's process callback, on the
// server's real-time thread. Each cycle hands the input ports' samples to the engine and lets it
// fill the output ports, through buffers made when the stream was built for the server's buffer
// size: a cycle allocates, frees, formats, writes and locks nothing of its own.
#include "device/audio/AudioStreamImpl.h"
#include "device/audio/jack/JackClient.h"

#include <cstdint>

namespace yoreva::device::audio::jack {

struct JackStreamInfo : AudioStreamInfo {
  std::uint32_t buffer_frames = 0;  // the server's buffer size when the stream was built
};

class JackStream : public AudioStreamImpl, public JackProcessor {
 public:
  // Over the client's registered ports, at its current rate and buffer size. The client outlives
  // the stream; the driver attaches the stream to it once built and detaches it before deleting.
  explicit JackStream(JackClient& client);

  const JackStreamInfo& GetInfo() const override { return info_; }
  JackClient& client() const { return client_; }

  // One cycle: JACK's real-time thread. A cycle longer than the buffers it was built for (the
  // server's size grew, and the driver has yet to rebuild the stream) is served in pieces of that
  // size, so that nothing is allocated here.
  void Process(jack_nframes_t frames) override;

 private:
  JackClient& client_;
  JackStreamInfo info_;
  jack_port_t* inputs_[JackClient::kChannels] = {nullptr, nullptr};
  jack_port_t* outputs_[JackClient::kChannels] = {nullptr, nullptr};
  core::AudioInterleavedBuffer input_;
  core::AudioBuffer output_;
};

}  // namespace yoreva::device::audio::jack
