#pragma once
// MIDI ports as the rest of the program sees them: the port description with the user's three
// message flags, the port's status, the classes of MIDI message, and the device interfaces.
//
// A device has no mutex of its own: locking a device locks its model's recursive mutex. The
// operations that take a proof are called with the device locked.
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/strict_lock.hpp>

#include <string>
#include <vector>

namespace yoreva::device::midi {

// One port, as enumerated or as remembered in the settings.
struct MidiDeviceInfo {
  int index = -1;          // the port number as enumerated; -1 for a device restored from the settings
  std::string device_id;   // UTF-8; the key by which remembered devices are matched to ports
  std::wstring name;
  bool enable_note = false;   // note on and note off
  bool enable_cc = false;     // control change
  bool enable_clock = false;  // clock, start, continue, stop and song position

  bool any_enabled() const { return enable_note || enable_cc || enable_clock; }
};

// {0, 0, 0} idle, {1, 0, 0} open, {2, 1, 0} failed because absent, {2, 0, t} failed with the
// RtMidi error type t.
struct MidiDeviceStatus {
  int state = 0;  // 0 idle (no flag set, port closed), 1 open, 2 failed
  int absent = 0;
  int error_type = 0;

  friend bool operator==(const MidiDeviceStatus& a, const MidiDeviceStatus& b) {
    return a.state == b.state && a.absent == b.absent && a.error_type == b.error_type;
  }
  friend bool operator!=(const MidiDeviceStatus& a, const MidiDeviceStatus& b) { return !(a == b); }
};

enum class MidiMessageClass : int {
  Note = 0,           // 3 bytes, 0x80-0x9F
  ControlChange = 1,  // 3 bytes, 0xB0-0xBF
  Clock = 2,          // 1 byte 0xF8, 0xFA, 0xFB or 0xFC; or 3 bytes beginning 0xF2
  Other = 3,          // everything else; never passed in either direction
};

MidiMessageClass ClassifyMidiMessage(const std::vector<unsigned char>& message);

class MidiDevice {
 public:
  using Proof = boost::strict_lock<MidiDevice>;
  using FlagSignal = boost::signals2::signal<void(bool)>;
  using StatusSignal = boost::signals2::signal<void(MidiDeviceStatus)>;

  virtual ~MidiDevice() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  virtual const MidiDeviceInfo& GetInfo(const Proof& proof) const = 0;
  virtual void SetEnableNote(const Proof& proof, bool on) = 0;
  virtual boost::signals2::connection ConnectEnableNote(const FlagSignal::slot_type& slot) { return {}; }
  virtual void SetEnableCC(const Proof& proof, bool on) = 0;
  virtual boost::signals2::connection ConnectEnableCC(const FlagSignal::slot_type& slot) { return {}; }
  virtual void SetEnableClock(const Proof& proof, bool on) = 0;
  virtual boost::signals2::connection ConnectEnableClock(const FlagSignal::slot_type& slot) { return {}; }
  // Callable without the lock, from any thread.
  virtual MidiDeviceStatus GetStatus() const = 0;
  // Fires on the thread that changed the status: the GUI thread, or a sending thread when a
  // send fails.
  virtual boost::signals2::connection ConnectStatus(const StatusSignal::slot_type& slot) = 0;
};

class MidiInDevice : public MidiDevice {};

class MidiOutDevice : public MidiDevice {
 public:
  // Sends one message to the port. Called by the stream only, without the model's lock.
  virtual void SendMidiMessage(const std::vector<unsigned char>* message) = 0;
};

}  // namespace yoreva::device::midi
