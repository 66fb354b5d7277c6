#pragma once
// MIDI out as the program has it where no ALSA sequencer exists: the device layer's MIDI model
// over the hub's virtual ports (platform/winmm/MidiHub.h), its "Virtual MIDI Out" used for notes,
// control changes and clock, and what arrived there. While it lives, every MIDI handle made
// stands on the hub.
#include "device/midi/YorevaRtMidiModel.h"

#include "platform/winmm/MidiHub.h"

#include <boost/property_tree/ptree.hpp>

#include <memory>
#include <string>
#include <vector>

namespace yoreva::device::midi::testing {

class VirtualMidiOut {
 public:
  static constexpr const char* kPort = "Virtual MIDI:Virtual MIDI Out";

  VirtualMidiOut() {
    namespace hub = platform::winmm::hub;
    hub::Use();
    hub::AddDestination(kPort);
    MidiDeviceInfo port;
    port.device_id = kPort;
    port.name = L"Virtual MIDI Out";
    port.enable_note = port.enable_cc = port.enable_clock = true;
    boost::property_tree::ptree outputs;
    outputs.push_back({"", SaveDeviceInfo(port)});
    boost::property_tree::ptree settings;
    settings.put("api", "rtmidi");
    settings.add_child("rtmidi.output", outputs);
    MidiModel::Proof lock(*model_);
    model_->LoadSettings(lock, settings);
    model_->Initialize(lock);
    model_->Start(lock);
  }
  ~VirtualMidiOut() {
    model_.reset();
    platform::winmm::hub::Reset();
    platform::winmm::hub::Release();
  }
  VirtualMidiOut(const VirtualMidiOut&) = delete;
  VirtualMidiOut& operator=(const VirtualMidiOut&) = delete;

  MidiStream* stream() {
    MidiModel::Proof lock(*model_);
    return model_->GetStream(lock);
  }

  // What arrived at the port.
  struct Arrived {
    int notes = 0;
    int note_offs = 0;  // Note On with velocity 0
    int controls = 0;
    int clocks = 0;
    int starts = 0;
  };
  static Arrived arrived() {
    Arrived a;
    for (const platform::winmm::hub::Sent& s : platform::winmm::hub::Received()) {
      const std::vector<unsigned char>& m = s.bytes;
      if (m.size() == 3 && (m[0] & 0xF0) == 0x90) ++(m[2] ? a.notes : a.note_offs);
      if (m.size() == 3 && (m[0] & 0xF0) == 0xB0) ++a.controls;
      if (m.size() == 1 && m[0] == 0xF8) ++a.clocks;
      if (m.size() == 1 && m[0] == 0xFA) ++a.starts;
    }
    return a;
  }

 private:
  std::unique_ptr<YorevaRtMidiModel> model_ = std::make_unique<YorevaRtMidiModel>();
};

}  // namespace yoreva::device::midi::testing
