/*
 * Carries messages between the MIDI ports and the stream, and moves each port between idle, open
 * and failed as its flags change. A setter stores its flag and, once the model is initialized, has
 * the model rebuild the stream's lists; that runs Update on the devices, which opens or closes the
 * port and registers it. Received messages go from the callback through the active flags to the
 * stream, sent ones from the stream's per-class lists to the output devices. An RtMidiError thrown
 * by a handle is caught here and becomes a log record, a status or both.
 */
#include "device/midi/YorevaRtMidiDevice.h"

#include "common/logger/Logger.h"
#include "device/midi/YorevaRtMidiModel.h"

#include <optional>

namespace yoreva::device::midi {
namespace {

const MidiDeviceStatus kIdle{0, 0, 0};
const MidiDeviceStatus kOpen{1, 0, 0};
const MidiDeviceStatus kAbsent{2, 1, 0};

MidiDeviceStatus failed(const RtMidiError& e) { return {2, 0, static_cast<int>(e.getType())}; }

// Makes a device's handle; a failure is logged and returned as the status it leaves.
template <class Handle, class Make>
std::optional<MidiDeviceStatus> make_handle(std::unique_ptr<Handle>& handle, Make make) {
  try {
    handle = make();
    return std::nullopt;
  } catch (const RtMidiError& e) {
    LOG(log::Error, "RtMidiError %s", e.getMessage());
    return failed(e);
  }
}

// Closes an open port and deletes the handle; a failure to close is logged and passed over.
template <class Handle>
void release_handle(std::unique_ptr<Handle>& handle) {
  if (!handle) return;
  // The destructors call this, and an exception leaving a destructor ends the program, so an error
  // from closing stops here and the handle is still deleted.
  try {
    if (handle->isPortOpen()) handle->closePort();
  } catch (const RtMidiError& e) {
    LOG(log::Error, "RtMidiError %s", e.getMessage());
  }
  handle.reset();
}

}  // namespace

// --- stream -------------------------------------------------------------------------------------

void YorevaRtMidiStream::SendMidiMessage(const std::vector<unsigned char>* message) {
  if (!message) return;
  // The flags were applied when the lists were filled, so choosing the list is the whole filter
  // for outgoing messages.
  const std::vector<YorevaRtMidiOutDevice*>* targets = nullptr;
  switch (ClassifyMidiMessage(*message)) {
    case MidiMessageClass::Note:
      targets = &note_outputs_;
      break;
    case MidiMessageClass::ControlChange:
      targets = &cc_outputs_;
      break;
    case MidiMessageClass::Clock:
      targets = &clock_outputs_;
      break;
    case MidiMessageClass::Other:
      return;
  }
  if (targets->empty()) return;
  for (YorevaRtMidiOutDevice* device : *targets) device->SendMidiMessage(message);
  output_sent_(*message);
}

void YorevaRtMidiStream::AddInputDevice(YorevaRtMidiInDevice* device, bool note, bool cc, bool clock) {
  if (!note && !cc && !clock) return;
  inputs_.push_back(device);
  // HasClockInput needs this list. Notes and control changes need none on the input side, since
  // the callback checks the device's active flags itself.
  if (clock) clock_inputs_.push_back(device);
}

void YorevaRtMidiStream::AddOutputDevice(YorevaRtMidiOutDevice* device, bool note, bool cc, bool clock) {
  if (!note && !cc && !clock) return;
  // The device enters the general list once, whatever its flags, so GetOutputCount counts devices.
  // With note and clock on and cc off it stands in outputs_, note_outputs_ and clock_outputs_.
  outputs_.push_back(device);
  if (note) note_outputs_.push_back(device);
  if (cc) cc_outputs_.push_back(device);
  if (clock) clock_outputs_.push_back(device);
}

// Runs before the devices register again; without it a device would be listed twice and would send
// each message twice. The pointers own nothing, so clearing them destroys no device.
void YorevaRtMidiStream::ClearDevices() {
  inputs_.clear();
  clock_inputs_.clear();
  outputs_.clear();
  note_outputs_.clear();
  cc_outputs_.clear();
  clock_outputs_.clear();
}

// --- shared device part -------------------------------------------------------------------------

template <class Base>
YorevaRtMidiDeviceImpl<Base>::YorevaRtMidiDeviceImpl(YorevaRtMidiModel* model, int port) : model_(model), port_(port) {}

template <class Base>
void YorevaRtMidiDeviceImpl<Base>::lock() {
  model_->lock();
}

template <class Base>
void YorevaRtMidiDeviceImpl<Base>::unlock() {
  model_->unlock();
}

template <class Base>
void YorevaRtMidiDeviceImpl<Base>::SetFlag(bool MidiDeviceInfo::*flag, MidiDevice::FlagSignal& changed, bool on) {
  // Setting the value already held touches no port and fires no signal, which ends the round trip
  // when a slot sets the same value back.
  if (info_.*flag == on) return;
  info_.*flag = on;
  {
    // The caller's proof already holds this recursive mutex by way of the device. Locking it again
    // yields the proof type that the model's methods take.
    MidiModel::Proof model_lock(*model_);
    // In state 0, as while MergeDevices restores remembered flags, the flag is only stored and
    // Start applies it later. Otherwise all devices are updated, because the stream's lists are
    // rebuilt as a whole.
    if (model_->GetState(model_lock) != 0) model_->UpdateDevices(model_lock);
  }
  changed(on);
}

template <class Base>
void YorevaRtMidiDeviceImpl<Base>::SetEnableNote(const Proof&, bool on) {
  SetFlag(&MidiDeviceInfo::enable_note, note_changed_, on);
}

template <class Base>
void YorevaRtMidiDeviceImpl<Base>::SetEnableCC(const Proof&, bool on) {
  SetFlag(&MidiDeviceInfo::enable_cc, cc_changed_, on);
}

template <class Base>
void YorevaRtMidiDeviceImpl<Base>::SetEnableClock(const Proof&, bool on) {
  SetFlag(&MidiDeviceInfo::enable_clock, clock_changed_, on);
}

template <class Base>
MidiDeviceStatus YorevaRtMidiDeviceImpl<Base>::GetStatus() const {
  std::lock_guard<std::mutex> lock(status_mutex_);
  return status_;
}

template <class Base>
void YorevaRtMidiDeviceImpl<Base>::SetStatus(const MidiDeviceStatus& status) {
  {
    // The mutex is released before the signal fires, because a slot may call GetStatus, which
    // takes this same non-recursive mutex.
    std::lock_guard<std::mutex> lock(status_mutex_);
    status_ = status;
  }
  status_changed_(status);
}

template <class Base>
void YorevaRtMidiDeviceImpl<Base>::SetStream(const Proof&, YorevaRtMidiStream* stream) {
  stream_.store(stream);
}

template <class Base>
void YorevaRtMidiDeviceImpl<Base>::Update(const Proof& proof) {
  // The input callback reads these atomic copies, as it runs without the lock that guards info_.
  // They are stored first because Register, further down, reads them too.
  active_note_.store(info_.enable_note);
  active_cc_.store(info_.enable_cc);
  active_clock_.store(info_.enable_clock);
  if (!info_.any_enabled()) {
    try {
      ClosePort(proof);
    } catch (const RtMidiError& e) {
      LOG(log::Error, "RtMidiError %s", e.getMessage());
    }
    SetStatus(kIdle);
    return;
  }
  YorevaRtMidiStream* stream = stream_.load();
  // A placeholder has no handle either, so this test must come before HasHandle. In the other
  // order it would report its creation_failure_, still {0, 0, 0}, which reads as idle, instead of
  // {2, 1, 0}.
  if (port_ < 0) {
    if (stream) Register(*stream);
    SetStatus(kAbsent);
    return;
  }
  // A port whose handle could not be made cannot work: it keeps the failure and stays out of
  // the stream.
  if (!HasHandle()) {
    SetStatus(creation_failure_);
    return;
  }
  // OpenPort comes before Register, so a port that throws on opening never enters the stream's
  // lists. A port already open in good order passes through without being reopened.
  try {
    OpenPort(proof);
    if (stream) Register(*stream);
    SetStatus(kOpen);
  } catch (const RtMidiError& e) {
    LOG(log::Error, "RtMidiError %s", e.getMessage());
    SetStatus(failed(e));
  }
}

// The template's members are defined in this source file, so both instantiations are made here for
// the other sources to link against.
template class YorevaRtMidiDeviceImpl<MidiInDevice>;
template class YorevaRtMidiDeviceImpl<MidiOutDevice>;

// --- input --------------------------------------------------------------------------------------

YorevaRtMidiInDevice::YorevaRtMidiInDevice(YorevaRtMidiModel* model, int port) : YorevaRtMidiDeviceImpl(model, port) {
  if (const auto failure = make_handle(handle_, [] { return platform::winmm::CreateMidiIn(kInClient); })) {
    // Kept apart from status_, so that Update can report the same failure again whenever a flag is
    // on.
    creation_failure_ = *failure;
    SetStatus(creation_failure_);
    return;
  }
  info_ = QueryInputPortInfo(port);
  // The handle keeps a raw pointer to this device. The destructor therefore closes the port and
  // deletes the handle first, while the flags and the stream pointer that the callback reads still
  // exist.
  handle_->setCallback(&YorevaRtMidiInDevice::RtMidiInputCallback, this);
}

YorevaRtMidiInDevice::YorevaRtMidiInDevice(YorevaRtMidiModel* model, const MidiDeviceInfo& info)
    : YorevaRtMidiDeviceImpl(model, -1) {
  info_ = info;
}

YorevaRtMidiInDevice::~YorevaRtMidiInDevice() { release_handle(handle_); }

void YorevaRtMidiInDevice::OpenPort(const Proof&) {
  if (!handle_ || handle_->isPortOpen()) return;
  // RtMidi by default drops system exclusive, timing and active sensing messages. Without this
  // call 0xF8 clock would never arrive; the kinds not wanted are classed as Other in the callback.
  handle_->ignoreTypes(false, false, false);
  handle_->openPort(static_cast<unsigned int>(port_), kInClient);
}

void YorevaRtMidiInDevice::ClosePort(const Proof&) {
  if (handle_ && handle_->isPortOpen()) handle_->closePort();
}

void YorevaRtMidiInDevice::Register(YorevaRtMidiStream& stream) {
  stream.AddInputDevice(this, active_note_.load(), active_cc_.load(), active_clock_.load());
}

void YorevaRtMidiInDevice::RtMidiInputCallback(double, std::vector<unsigned char>* message, void* user_data) {
  auto* device = static_cast<YorevaRtMidiInDevice*>(user_data);
  if (!device || !message) return;
  // Loaded once into a local, since the model may store null from another thread between the test
  // and the use.
  YorevaRtMidiStream* stream = device->stream_.load();
  if (!stream) return;
  bool pass = false;
  switch (ClassifyMidiMessage(*message)) {
    case MidiMessageClass::Note:
      pass = device->active_note_.load();
      break;
    case MidiMessageClass::ControlChange:
      pass = device->active_cc_.load();
      break;
    case MidiMessageClass::Clock:
      pass = device->active_clock_.load();
      break;
    case MidiMessageClass::Other:
      break;
  }
  if (pass) stream->EmitInput(*message);
}

// --- output -------------------------------------------------------------------------------------

YorevaRtMidiOutDevice::YorevaRtMidiOutDevice(YorevaRtMidiModel* model, int port)
    : YorevaRtMidiDeviceImpl(model, port) {
  if (const auto failure = make_handle(handle_, [] { return platform::winmm::CreateMidiOut(kOutClient); })) {
    creation_failure_ = *failure;
    SetStatus(creation_failure_);
    return;
  }
  info_ = QueryOutputPortInfo(port);
}

YorevaRtMidiOutDevice::YorevaRtMidiOutDevice(YorevaRtMidiModel* model, const MidiDeviceInfo& info)
    : YorevaRtMidiDeviceImpl(model, -1) {
  info_ = info;
}

YorevaRtMidiOutDevice::~YorevaRtMidiOutDevice() {
  release_handle(handle_);
  std::int64_t sent[4];
  // Relaxed order is enough, since the four counters are independent totals that guard no other
  // data.
  for (std::size_t i = 0; i < sent_.size(); ++i) sent[i] = sent_[i].load(std::memory_order_relaxed);
  if (sent[0] + sent[1] + sent[2] + sent[3] == 0) return;
  LOG(log::Info, "[midiout] sent to %s: %d notes, %d note-offs, %d control changes, %d clock messages", info_.device_id,
      sent[0], sent[1], sent[2], sent[3]);
}

void YorevaRtMidiOutDevice::OpenPort(const Proof&) {
  if (!handle_) return;
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    // A failed send leaves the port open, so it is closed here for the test below to open it
    // afresh. The flag is cleared after the close: if closePort throws, it stays set and the next
    // OpenPort tries again.
    if (send_failed_) {
      handle_->closePort();
      send_failed_ = false;
    }
  }
  if (!handle_->isPortOpen()) handle_->openPort(static_cast<unsigned int>(port_), kOutClient);
}

void YorevaRtMidiOutDevice::ClosePort(const Proof&) {
  if (handle_ && handle_->isPortOpen()) handle_->closePort();
}

bool YorevaRtMidiOutDevice::IsPortOpen() const { return handle_ && handle_->isPortOpen(); }

void YorevaRtMidiOutDevice::Register(YorevaRtMidiStream& stream) {
  stream.AddOutputDevice(this, active_note_.load(), active_cc_.load(), active_clock_.load());
}

void YorevaRtMidiOutDevice::count_sent(const std::vector<unsigned char>& message) {
  std::size_t kind = 3;
  switch (ClassifyMidiMessage(message)) {
    case MidiMessageClass::Note:
      // The mask removes the channel, so 0x95 counts like 0x90. {0x90, 60, 100} gives 0, a note;
      // {0x90, 60, 0} and {0x80, 60, 64} give 1, a note-off.
      kind = (message[0] & 0xF0) == 0x90 && message[2] != 0 ? 0 : 1;
      break;
    case MidiMessageClass::ControlChange:
      kind = 2;
      break;
    case MidiMessageClass::Clock:
      break;
    case MidiMessageClass::Other:
      return;
  }
  sent_[kind].fetch_add(1, std::memory_order_relaxed);
}

void YorevaRtMidiOutDevice::SendMidiMessage(const std::vector<unsigned char>* message) {
  if (!handle_ || !message) return;
  MidiDeviceStatus status;
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    try {
      handle_->sendMessage(message);
      // Reached only when sendMessage did not throw, so failed sends are not counted.
      count_sent(*message);
      return;
    } catch (const RtMidiError& e) {
      const int type = static_cast<int>(e.getType());
      // A repeat of the last error type ends here, with no record and no signal. Failures of types
      // 5, 5 and 7 in turn give two records and two status changes.
      if (send_failed_ && last_send_error_ == type) return;
      LOG(log::Error, "SendMidiMessage Error: %s", e.getMessage());
      status = failed(e);
      last_send_error_ = type;
      send_failed_ = true;
    }
  }
  // Signalled after send_mutex_ is released, so a slot that sends to this port or reopens it does
  // not block on a mutex its own thread holds.
  SetStatus(status);
}

}  // namespace yoreva::device::midi
