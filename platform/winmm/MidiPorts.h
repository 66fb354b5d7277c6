#pragma once
// MIDI port handles shaped like RtMidi's input and output classes, so that the device code
// drives one interface whatever stands underneath:
// - RtMidi on the ALSA sequencer, where the sequencer exists (/dev/snd/seq can be opened); the
//   layer then opens two virtual ports of its own on the sequencer, "Virtual MIDI:Virtual MIDI In"
//   and "Virtual MIDI:Virtual MIDI Out", listed beside the real ports;
// - otherwise the hub of virtual ports (MidiHub.h), which also serves the tests, with ports of
//   the same names.
// RtMidi is only ever asked for its ALSA interface: its JACK interface crashes without a server.
//
// Port names follow ALSA's form as RtMidi reports it: "client:port C:P", the client and port
// numbers last. Failures are thrown as RtMidiError, as RtMidi throws them.
#include <RtMidi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::winmm {

// RtMidi's input callback: time stamp, one whole message, the user data given with it.
using MidiInputCallback = void (*)(double time_stamp, std::vector<unsigned char>* message, void* user_data);

class MidiInHandle {
 public:
  virtual ~MidiInHandle() = default;
  virtual unsigned int getPortCount() = 0;
  virtual std::string getPortName(unsigned int port) = 0;
  // Connects to source port `port`; `port_name` names the handle's own port.
  virtual void openPort(unsigned int port, const std::string& port_name) = 0;
  virtual void closePort() = 0;
  virtual bool isPortOpen() const = 0;
  // Set before the port opens. The callback runs on the input thread of the interface.
  virtual void setCallback(MidiInputCallback callback, void* user_data) = 0;
  // True drops that kind of message: system exclusive, timing (clock, time code), active sensing.
  virtual void ignoreTypes(bool sysex, bool timing, bool sensing) = 0;
};

class MidiOutHandle {
 public:
  virtual ~MidiOutHandle() = default;
  virtual unsigned int getPortCount() = 0;
  virtual std::string getPortName(unsigned int port) = 0;
  virtual void openPort(unsigned int port, const std::string& port_name) = 0;
  virtual void closePort() = 0;
  virtual bool isPortOpen() const = 0;
  // Sends one message; without an open port the message is dropped without an error.
  virtual void sendMessage(const std::vector<unsigned char>* message) = 0;
};

// A new handle whose client carries `client_name`. Throws RtMidiError (a driver error where
// RtMidi cannot open the sequencer).
std::unique_ptr<MidiInHandle> CreateMidiIn(const std::string& client_name);
std::unique_ptr<MidiOutHandle> CreateMidiOut(const std::string& client_name);

// Whether handles stand on the ALSA sequencer (false: on the hub).
bool UsesAlsaSequencer();

// Replaces the question whether the ALSA sequencer exists (empty: whether /dev/snd/seq can be
// opened for reading and writing). Takes effect at the next choice of what handles stand on:
// the first handle, or the first after hub::Release.
void SetSequencerProbe(std::function<bool()> probe);

// A port name without the trailing client and port numbers ("UM-ONE:UM-ONE MIDI 1 20:0" gives
// "UM-ONE:UM-ONE MIDI 1"): the numbers change from boot to boot, the names stay.
std::string StablePortName(const std::string& port_name);

}  // namespace platform::winmm
