/*
 * Runs the engine inside the JACK cycle. The constructor reads the ports, rate and buffer size
 * from the client once and sizes both buffers, and Process then works from those copies. Each
 * cycle is cut into pieces, and a piece passes its input to the engine before asking for its
 * output.
 */
#include "device/audio/jack/JackStream.h"

#include <algorithm>
#include <cstring>

namespace yoreva::device::audio::jack {

JackStream::JackStream(JackClient& client) : client_(client) {
  const auto rate = static_cast<std::int32_t>(client_.sample_rate());
  info_.buffer_frames = client_.buffer_size();
  for (int c = 0; c < JackClient::kChannels; ++c) {
    inputs_[c] = client_.port(JackClient::Input, c);
    outputs_[c] = client_.port(JackClient::Output, c);
  }
  // Channel 0 stands for its whole side: when its port is null, that side keeps its default info
  // and Process skips it.
  if (inputs_[0]) {
    info_.input_channels = JackClient::kChannels;
    info_.input_sample_rate = rate;
    input_status_ = ok_status();
    input_.Resize(JackClient::kChannels, info_.buffer_frames);
  }
  if (outputs_[0]) {
    info_.output_channels = JackClient::kChannels;
    info_.output_sample_rate = rate;
    output_status_ = ok_status();
    output_.Resize(JackClient::kChannels, info_.buffer_frames);
  }
}

void JackStream::Process(jack_nframes_t frames) {
  const float* in[JackClient::kChannels] = {nullptr, nullptr};
  float* out[JackClient::kChannels] = {nullptr, nullptr};
  for (int c = 0; c < JackClient::kChannels; ++c) {
    if (inputs_[c]) in[c] = static_cast<const float*>(jack_port_get_buffer(inputs_[c], frames));
    if (outputs_[c]) out[c] = static_cast<float*>(jack_port_get_buffer(outputs_[c], frames));
  }
  // With buffers built for 256 frames, a cycle of 1024 runs as four pieces and one of 300 as 256
  // and 44. The floor of 1 keeps the loop advancing when the stored size is 0.
  const jack_nframes_t piece = std::max<jack_nframes_t>(info_.buffer_frames, 1);
  for (jack_nframes_t done = 0; done < frames;) {
    const jack_nframes_t n = std::min(piece, frames - done);
    if (in[0]) {
      input_.Resize(JackClient::kChannels, n);
      for (jack_nframes_t f = 0; f < n; ++f) {
        for (int c = 0; c < JackClient::kChannels; ++c) input_.data[f * JackClient::kChannels + c] = in[c][done + f];
      }
      ProcessInput(info_, input_);
    }
    if (out[0]) {
      output_.Resize(JackClient::kChannels, n);
      ProcessOutput(info_, output_);
      for (int c = 0; c < JackClient::kChannels; ++c) std::memcpy(out[c] + done, output_.channel(c), sizeof(float) * n);
    }
    done += n;
  }
}

}  // namespace yoreva::device::audio::jack
