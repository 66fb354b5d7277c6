#pragma once
// The open audio and MIDI streams as the engine sees them. The device layer implements these
// interfaces and hands its streams to the engine; the engine never sees the devices themselves.
#include "core/audio/AudioBuffer.h"
#include "common/util/RealTimeSignal.h"
#include "core/audio/AudioInfo.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <vector>

namespace yoreva::device::audio {

// The state of one side (capture or render) of an audio stream.
struct AudioDeviceStatus {
  std::int32_t state = 0;  // 0 no device selected, 1 open and working, 2 error
  std::int32_t error = 0;  // with state 2: 1 endpoint not connected, 2 endpoint invalid, 0 other (see hr)
  std::int32_t hr = 0;     // platform result code of the failure, 0 otherwise
};

// The stream's calls into the engine, on the stream's real-time thread under the stream's mutex.
class AudioCallbackInterface {
 public:
  virtual ~AudioCallbackInterface() = default;
  // One buffer of captured audio.
  virtual void audioInputCallback(const core::AudioInfo& info, const core::AudioInterleavedBuffer& input) = 0;
  // One output buffer (one row per output channel, zeroed) for the engine to fill.
  virtual void audioOutputCallback(const core::AudioInfo& info, core::AudioBuffer& output) = 0;
};

class AudioStream {
 public:
  // Emitted on the stream's real-time thread.
  using LevelSignal = realtime::Signal<void(float)>;

  virtual ~AudioStream() = default;
  // The format negotiated when the stream opened.
  virtual const core::AudioInfo& GetInfo() const = 0;
  // The receiver of the stream's buffers; null detaches.
  virtual void SetCallback(AudioCallbackInterface* callback) = 0;
  virtual AudioDeviceStatus GetInputStatus() const = 0;
  virtual AudioDeviceStatus GetOutputStatus() const = 0;
  // The frames of output the device holds once an output buffer has been handed to it: the first
  // frame of a buffer of n frames is heard that many frames less n after the buffer's callback.
  // 0 when the stream cannot tell.
  virtual std::uint32_t GetOutputLatency() const { return 0; }
  // The peak level of every captured, respectively rendered, buffer, on the stream thread.
  virtual realtime::Connection ConnectInputLevel(const LevelSignal::slot_type& slot) = 0;
  virtual realtime::Connection ConnectOutputLevel(const LevelSignal::slot_type& slot) = 0;
};

}  // namespace yoreva::device::audio

namespace yoreva::device::midi {

// The open MIDI ports as one stream. The base behaviour is a stream without ports.
class MidiStream {
 public:
  using MessageSignal = boost::signals2::signal<void(const std::vector<unsigned char>&)>;
  // Emitted on the engine's MIDI sending threads, real-time ones.
  using SentSignal = realtime::Signal<void(const std::vector<unsigned char>&)>;

  virtual ~MidiStream() = default;
  virtual int GetInputCount() const { return 0; }
  virtual int GetOutputCount() const { return 0; }
  // An input is set to receive MIDI clock.
  virtual bool HasClockInput() const { return false; }
  // An output is set to send MIDI clock.
  virtual bool HasClockOutput() const { return false; }
  // Every received message, on the MIDI library's input thread.
  virtual boost::signals2::connection ConnectInput(const MessageSignal::slot_type& slot) { return {}; }
  // Every message that was sent to at least one output, on the thread that sent it.
  virtual realtime::Connection ConnectOutput(const SentSignal::slot_type& slot) { return {}; }
  // Sends one message to the outputs that take its kind; null is ignored.
  virtual void SendMidiMessage(const std::vector<unsigned char>* message) {}
};

}  // namespace yoreva::device::midi
