/*
 * Both fakes keep their state in public fields: code under test connects its slots through the
 * Connect methods, and the test then calls the matching signal member to deliver a level or
 * message, with no device behind it.
 */
#pragma once
// Streams that the indicator and holder tests drive by hand: the signals a device thread raises.
#include "core/stream/Stream.h"

namespace yoreva::testing {

class FakeAudioStream : public device::audio::AudioStream {
 public:
  const core::AudioInfo& GetInfo() const override { return info; }
  // The callback is dropped, so no audio block ever reaches it; only the level signals carry
  // anything.
  void SetCallback(device::audio::AudioCallbackInterface*) override {}
  device::audio::AudioDeviceStatus GetInputStatus() const override { return {}; }
  device::audio::AudioDeviceStatus GetOutputStatus() const override { return {}; }
  realtime::Connection ConnectInputLevel(const LevelSignal::slot_type& slot) override {
    return input.connect(slot);
  }
  realtime::Connection ConnectOutputLevel(const LevelSignal::slot_type& slot) override {
    return output.connect(slot);
  }

  core::AudioInfo info{2, 2, 48000, 48000};
  LevelSignal input;
  LevelSignal output;
};

class FakeMidiStream : public device::midi::MidiStream {
 public:
  int GetInputCount() const override { return inputs; }
  int GetOutputCount() const override { return outputs; }
  bool HasClockInput() const override { return clock_input; }
  boost::signals2::connection ConnectInput(const MessageSignal::slot_type& slot) override {
    return received.connect(slot);
  }
  realtime::Connection ConnectOutput(const SentSignal::slot_type& slot) override {
    return sent.connect(slot);
  }

  // Read anew at each getter call; changing a count or the clock flag emits nothing, so set them
  // before the code under test asks.
  int inputs = 0;
  int outputs = 0;
  bool clock_input = false;
  MessageSignal received;
  SentSignal sent;
};

}  // namespace yoreva::testing
