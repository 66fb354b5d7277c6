#pragma once
// The MIDI devices over RtMidi-shaped handles, and the stream that routes messages between
// them and the engine.
//
// Threads: construction, the setters, Update, OpenPort and ClosePort run on the GUI thread with
// the model locked. The input callback runs on the MIDI interface's input thread without the
// model's lock: it reads the device's stream and active flags, which Update writes, so those are
// atomic. The stream's SendMidiMessage runs on the engine's sending threads without the model's
// lock; it relies on its users dropping the stream when the model announces null, before the
// model changes the stream's lists or closes ports. Sends to one port are serialised by the
// port's own send mutex, since the MIDI tracker and the clock sender send from different threads.
#include "core/stream/Stream.h"
#include "device/midi/MidiDevice.h"

#include "platform/winmm/MidiPorts.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::device::midi {

// The client names the ports are opened under.
inline constexpr const char* kInClient = "YOREVA MIDI IN";
inline constexpr const char* kOutClient = "YOREVA MIDI OUT";

class YorevaRtMidiModel;
class YorevaRtMidiInDevice;
class YorevaRtMidiOutDevice;

class YorevaRtMidiStream : public MidiStream {
 public:
  int GetInputCount() const override { return static_cast<int>(inputs_.size()); }
  int GetOutputCount() const override { return static_cast<int>(outputs_.size()); }
  bool HasClockInput() const override { return !clock_inputs_.empty(); }
  bool HasClockOutput() const override { return !clock_outputs_.empty(); }
  boost::signals2::connection ConnectInput(const MessageSignal::slot_type& slot) override {
    return input_received_.connect(slot);
  }
  realtime::Connection ConnectOutput(const SentSignal::slot_type& slot) override {
    return output_sent_.connect(slot);
  }
  // Hands the message to every output whose flag admits its class, in registration order, then
  // emits it on the sent signal; a message that reaches no output is not emitted. The sent
  // signal's slots sit in a fixed table: an emission takes no lock and frees nothing, also after
  // a slot left (the MIDI lamps of a window closed while the MIDI plays on).
  void SendMidiMessage(const std::vector<unsigned char>* message) override;

  // Registration, by the model's Update of each device (GUI thread, model locked, stream not
  // announced). A device with no flag is not registered.
  void AddInputDevice(YorevaRtMidiInDevice* device, bool note, bool cc, bool clock);
  void AddOutputDevice(YorevaRtMidiOutDevice* device, bool note, bool cc, bool clock);
  // Empties all six lists.
  void ClearDevices();

  // One received message, from an input device's callback.
  void EmitInput(const std::vector<unsigned char>& message) { input_received_(message); }

 private:
  MessageSignal input_received_;
  SentSignal output_sent_;
  std::vector<YorevaRtMidiInDevice*> inputs_;
  std::vector<YorevaRtMidiInDevice*> clock_inputs_;
  std::vector<YorevaRtMidiOutDevice*> outputs_;
  std::vector<YorevaRtMidiOutDevice*> note_outputs_;
  std::vector<YorevaRtMidiOutDevice*> cc_outputs_;
  std::vector<YorevaRtMidiOutDevice*> clock_outputs_;
};

// The part that input and output devices share.
template <class Base>
class YorevaRtMidiDeviceImpl : public Base {
 public:
  using Proof = MidiDevice::Proof;

  void lock() override;
  void unlock() override;
  const MidiDeviceInfo& GetInfo(const Proof& proof) const override { return info_; }
  void SetEnableNote(const Proof& proof, bool on) override;
  boost::signals2::connection ConnectEnableNote(const MidiDevice::FlagSignal::slot_type& slot) override {
    return note_changed_.connect(slot);
  }
  void SetEnableCC(const Proof& proof, bool on) override;
  boost::signals2::connection ConnectEnableCC(const MidiDevice::FlagSignal::slot_type& slot) override {
    return cc_changed_.connect(slot);
  }
  void SetEnableClock(const Proof& proof, bool on) override;
  boost::signals2::connection ConnectEnableClock(const MidiDevice::FlagSignal::slot_type& slot) override {
    return clock_changed_.connect(slot);
  }
  MidiDeviceStatus GetStatus() const override;
  boost::signals2::connection ConnectStatus(const MidiDevice::StatusSignal::slot_type& slot) override {
    return status_changed_.connect(slot);
  }

  // The stream the device registers with; the model gives it once to every enumerated port.
  virtual void SetStream(const Proof& proof, YorevaRtMidiStream* stream);
  // Applies the flags: opens or closes the port, registers with the stream, sets the status.
  virtual void Update(const Proof& proof);
  virtual void OpenPort(const Proof& proof) = 0;
  virtual void ClosePort(const Proof& proof) = 0;
  // Stores the status and signals it, also when it did not change.
  virtual void SetStatus(const MidiDeviceStatus& status);

  int port() const { return port_; }

 protected:
  // A device for port `port`, or a placeholder (-1) for a remembered port.
  YorevaRtMidiDeviceImpl(YorevaRtMidiModel* model, int port);
  // Registers with `stream` under the active flags.
  virtual void Register(YorevaRtMidiStream& stream) = 0;
  // False when making the handle failed (its status then stays the failure).
  virtual bool HasHandle() const = 0;

  YorevaRtMidiModel* model_;
  std::atomic<YorevaRtMidiStream*> stream_{nullptr};
  int port_;
  MidiDeviceInfo info_;
  MidiDeviceStatus status_;
  mutable std::mutex status_mutex_;
  MidiDevice::FlagSignal note_changed_;
  MidiDevice::FlagSignal cc_changed_;
  MidiDevice::FlagSignal clock_changed_;
  MidiDevice::StatusSignal status_changed_;
  // The flags as the last Update applied them; read by the input callback and the registration.
  std::atomic<bool> active_note_{false};
  std::atomic<bool> active_cc_{false};
  std::atomic<bool> active_clock_{false};
  // The failure of making the handle; kept by Update.
  MidiDeviceStatus creation_failure_;

 private:
  void SetFlag(bool MidiDeviceInfo::*flag, MidiDevice::FlagSignal& changed, bool on);
};

class YorevaRtMidiInDevice : public YorevaRtMidiDeviceImpl<MidiInDevice> {
 public:
  // Input port `port` of the MIDI interface.
  YorevaRtMidiInDevice(YorevaRtMidiModel* model, int port);
  // A remembered port that is not present.
  YorevaRtMidiInDevice(YorevaRtMidiModel* model, const MidiDeviceInfo& info);
  ~YorevaRtMidiInDevice() override;

  void OpenPort(const Proof& proof) override;
  void ClosePort(const Proof& proof) override;

 private:
  static void RtMidiInputCallback(double time_stamp, std::vector<unsigned char>* message, void* user_data);
  void Register(YorevaRtMidiStream& stream) override;
  bool HasHandle() const override { return handle_ != nullptr; }

  std::unique_ptr<platform::winmm::MidiInHandle> handle_;
};

class YorevaRtMidiOutDevice : public YorevaRtMidiDeviceImpl<MidiOutDevice> {
 public:
  YorevaRtMidiOutDevice(YorevaRtMidiModel* model, int port);
  YorevaRtMidiOutDevice(YorevaRtMidiModel* model, const MidiDeviceInfo& info);
  ~YorevaRtMidiOutDevice() override;

  // An output first closes a port whose last send failed, then opens it.
  void OpenPort(const Proof& proof) override;
  void ClosePort(const Proof& proof) override;
  // Sends one message. A failure sets the status {2, 0, type} and is logged once per error type
  // in a row; every later message is tried again. Without a handle nothing is sent. Each message
  // sent is counted by its kind; when the device goes, a record (Info) says what it sent, if
  // anything.
  void SendMidiMessage(const std::vector<unsigned char>* message) override;

  // Whether the device's port is open (false without a handle).
  bool IsPortOpen() const;

 private:
  void Register(YorevaRtMidiStream& stream) override;
  bool HasHandle() const override { return handle_ != nullptr; }
  void count_sent(const std::vector<unsigned char>& message);

  std::unique_ptr<platform::winmm::MidiOutHandle> handle_;
  // What was sent: notes, note-offs (Note Off, or Note On of velocity 0), control changes, clock.
  std::array<std::atomic<std::int64_t>, 4> sent_{};
  std::mutex send_mutex_;
  bool send_failed_ = false;  // guarded by send_mutex_
  int last_send_error_ = 0;   // guarded by send_mutex_
};

}  // namespace yoreva::device::midi
