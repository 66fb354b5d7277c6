/*
 * Builds the input and output device lists from the ports Windows reports, carries the user's
 * flags over to them, and governs the stream's life. state_ gates the calls: Initialize takes it
 * from 0 to 1, Start from 1 to 2, and Stop and Finalize lead back; in another state these calls
 * return at once. LoadSettings fills the lists with placeholders beforehand, and Initialize merges
 * them with the ports found. Start and the flag setters apply flags through UpdateDevices, which
 * withdraws the stream, rebuilds its lists and announces it again.
 */
#include "device/midi/YorevaRtMidiModel.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"

#include "platform/winmm/WinMm.h"

#include <algorithm>
#include <vector>

namespace yoreva::device::midi {
namespace {

namespace winmm = platform::winmm;
using boost::property_tree::ptree;

// Port `port` described by its capabilities (the product name) and its driver's device
// interface path; a failure leaves the field empty.
template <class Caps, class Handle, class GetCaps, class Message>
MidiDeviceInfo query_port_info(int port, GetCaps get_caps, Message message) {
  MidiDeviceInfo info;
  info.index = port;
  const auto device = static_cast<winmm::UINT_PTR>(port);
  Caps caps{};
  if (get_caps(device, &caps, sizeof caps) == winmm::MMSYSERR_NOERROR) info.name = caps.szPname;
  // These driver queries accept a port number cast to a handle, so the port need not be open to be
  // asked.
  const auto handle = reinterpret_cast<Handle>(device);
  winmm::ULONG size = 0;
  if (message(handle, winmm::DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<winmm::DWORD_PTR>(&size), 0) !=
          winmm::MMSYSERR_NOERROR ||
      size == 0)
    return info;
  // The driver gives the size in bytes, while the buffer holds two-byte characters. An odd size is
  // rounded down: 51 gives 50 bytes and 26 elements, the last an extra zero that ends the string
  // even if the driver writes none.
  const winmm::ULONG even = size & ~winmm::ULONG{1};
  std::vector<winmm::WCHAR> path(even / 2 + 1, L'\0');
  if (message(handle, winmm::DRV_QUERYDEVICEINTERFACE, reinterpret_cast<winmm::DWORD_PTR>(path.data()), even) ==
      winmm::MMSYSERR_NOERROR)
    info.device_id = to_utf8(std::wstring(path.data()));
  return info;
}

template <class Device>
void apply_each(const MidiModel::DeviceList& list, void (Device::*op)(const MidiDevice::Proof&)) {
  for (const auto& d : list) {
    auto* device = dynamic_cast<Device*>(d.get());
    if (!device) continue;
    MidiDevice::Proof lock(*device);
    (device->*op)(lock);
  }
}

template <class Device>
void detach_stream(const MidiModel::DeviceList& list) {
  for (const auto& d : list) {
    auto* device = dynamic_cast<Device*>(d.get());
    if (!device) continue;
    MidiDevice::Proof lock(*device);
    device->SetStream(lock, nullptr);
  }
}

void save_list(const MidiModel::DeviceList& list, ptree& into, const char* key) {
  if (list.empty()) return;
  ptree array;
  for (const auto& device : list) {
    MidiDevice::Proof lock(*device);
    const MidiDeviceInfo& info = device->GetInfo(lock);
    // Children with an empty key are how property_tree represents an array. A device with all
    // flags off is not written, so it comes back with all flags off.
    if (info.any_enabled()) array.push_back(std::make_pair(std::string(), SaveDeviceInfo(info)));
  }
  if (!array.empty()) into.add_child(key, array);
}

}  // namespace

MidiDeviceInfo QueryInputPortInfo(int port) {
  return query_port_info<winmm::MIDIINCAPSW, winmm::HMIDIIN>(port, &winmm::midiInGetDevCapsW, &winmm::midiInMessage);
}

MidiDeviceInfo QueryOutputPortInfo(int port) {
  return query_port_info<winmm::MIDIOUTCAPSW, winmm::HMIDIOUT>(port, &winmm::midiOutGetDevCapsW,
                                                                &winmm::midiOutMessage);
}

MidiDeviceInfo LoadDeviceInfo(const ptree& record) {
  MidiDeviceInfo info;
  info.index = -1;
  // A missing entry takes its default. A record without any flag entry thus has nothing enabled,
  // and LoadSettings passes it over.
  info.device_id = record.get<std::string>("device_id", "");
  info.name = from_utf8(record.get<std::string>("name", ""));
  info.enable_note = record.get<bool>("enable_note", false);
  info.enable_cc = record.get<bool>("enable_cc", false);
  info.enable_clock = record.get<bool>("enable_clock", false);
  return info;
}

ptree SaveDeviceInfo(const MidiDeviceInfo& info) {
  ptree record;
  record.put("device_id", info.device_id);
  record.put("name", to_utf8(info.name));
  record.put("enable_note", info.enable_note);
  record.put("enable_cc", info.enable_cc);
  record.put("enable_clock", info.enable_clock);
  return record;
}

YorevaRtMidiModel::YorevaRtMidiModel() = default;

YorevaRtMidiModel::~YorevaRtMidiModel() {
  // The engine drops the stream (Stop announces null) before the devices and the stream go.
  Proof lock(*this);
  Stop(lock);
  Finalize(lock);
}

template <class Device, class Enumerator, class Make>
void YorevaRtMidiModel::enumerate(std::unique_ptr<Enumerator>& enumerator, Make make, DeviceList& devices,
                                  const DeviceList& previous) {
  try {
    enumerator = make();
    const unsigned int count = enumerator->getPortCount();
    // The new list is built aside, so after an RtMidiError the caller's list still holds the
    // devices it had before.
    DeviceList fresh;
    for (unsigned int n = 0; n < count; ++n) {
      auto device = std::make_shared<Device>(this, static_cast<int>(n));
      {
        MidiDevice::Proof lock(*device);
        device->SetStream(lock, stream_);
      }
      fresh.push_back(device);
    }
    devices = MergeDevices(fresh, previous);
  } catch (const RtMidiError& e) {
    LOG(log::Error, "midi error:%s", e.getMessage());
  }
}

MidiModel::DeviceList YorevaRtMidiModel::MergeDevices(const DeviceList& fresh, DeviceList previous) {
  // Fresh ports come first in port order, then unmatched previous devices with a flag on. For
  // previous A, A, B and fresh A, C, the fresh A takes the flags of the first A, C keeps its own,
  // and the second A and B follow if enabled.
  DeviceList merged;
  for (const auto& device : fresh) {
    std::string id;
    {
      MidiDevice::Proof lock(*device);
      id = device->GetInfo(lock).device_id;
    }
    for (auto it = previous.begin(); it != previous.end(); ++it) {
      MidiDeviceInfo saved;
      {
        MidiDevice::Proof lock(**it);
        saved = (*it)->GetInfo(lock);
      }
      if (saved.device_id != id) continue;
      // A remembered device is used up by one port, so two ports with the same device_id take two
      // different records. The erase invalidates the iterator, so the loop has to end with the
      // break below.
      previous.erase(it);
      MidiDevice::Proof lock(*device);
      device->SetEnableNote(lock, saved.enable_note);
      device->SetEnableCC(lock, saved.enable_cc);
      device->SetEnableClock(lock, saved.enable_clock);
      break;
    }
    merged.push_back(device);
  }
  for (const auto& device : previous) {
    MidiDevice::Proof lock(*device);
    if (device->GetInfo(lock).any_enabled()) merged.push_back(device);
  }
  return merged;
}

void YorevaRtMidiModel::Initialize(const Proof&) {
  if (state_ != 0) return;
  const DeviceList previous_inputs = input_devices_;
  const DeviceList previous_outputs = output_devices_;
  owned_stream_ = std::make_unique<YorevaRtMidiStream>();
  // The second pointer can be set to null to withdraw the stream while owned_stream_ keeps the
  // object alive.
  stream_ = owned_stream_.get();

  enumerate<YorevaRtMidiInDevice>(input_enumerator_, [] { return winmm::CreateMidiIn(kInClient); }, input_devices_,
                                   previous_inputs);
  enumerate<YorevaRtMidiOutDevice>(output_enumerator_, [] { return winmm::CreateMidiOut(kOutClient); },
                                    output_devices_, previous_outputs);

  // Fired while state_ is still 0, so a slot that sets a flag here only stores it and opens no
  // port.
  input_devices_changed_(input_devices_);
  output_devices_changed_(output_devices_);
  state_ = 1;
}

void YorevaRtMidiModel::UpdateDevices(const Proof& proof) {
  YorevaRtMidiStream* stream = stream_;
  if (!stream) return;
  // While this is null, a slot that sets a flag and so calls back into this method returns at the
  // test above instead of starting a second rebuild.
  stream_ = nullptr;
  stream_changed_(nullptr);
  // Must follow the null announcement: SendMidiMessage walks these lists without a lock, and
  // emptying them under it would invalidate its iteration.
  stream->ClearDevices();
  apply_each<YorevaRtMidiInDevice>(input_devices_, &YorevaRtMidiInDevice::Update);
  apply_each<YorevaRtMidiOutDevice>(output_devices_, &YorevaRtMidiOutDevice::Update);
  stream_ = stream;
  stream_changed_(stream);
}

void YorevaRtMidiModel::Start(const Proof& proof) {
  if (state_ != 1) return;
  UpdateDevices(proof);
  state_ = 2;
}

void YorevaRtMidiModel::Stop(const Proof&) {
  if (state_ != 2) return;
  stream_changed_(nullptr);
  // The lists are emptied before the ports close, so the stream names no closed port. The stream
  // object itself stays, and a later Start fills it again.
  if (stream_) stream_->ClearDevices();
  for (const auto& d : input_devices_) {
    auto* device = dynamic_cast<YorevaRtMidiInDevice*>(d.get());
    if (!device) continue;
    MidiDevice::Proof lock(*device);
    // The try block is inside the loop, so one port that fails to close does not leave the others
    // open.
    try {
      device->ClosePort(lock);
    } catch (const RtMidiError& e) {
      LOG(log::Error, "RtMidiError %s", e.getMessage());
    }
  }
  for (const auto& d : output_devices_) {
    auto* device = dynamic_cast<YorevaRtMidiOutDevice*>(d.get());
    if (!device) continue;
    MidiDevice::Proof lock(*device);
    try {
      if (device->IsPortOpen()) device->ClosePort(lock);
    } catch (const RtMidiError& e) {
      LOG(log::Error, "RtMidiError %s", e.getMessage());
    }
  }
  state_ = 1;
}

void YorevaRtMidiModel::Finalize(const Proof&) {
  if (state_ != 1) return;
  // A device that someone else still holds must not reach the stream that goes here.
  detach_stream<YorevaRtMidiInDevice>(input_devices_);
  detach_stream<YorevaRtMidiOutDevice>(output_devices_);
  // A device held by no one else is destroyed here, which closes its port. The stream is deleted
  // further down, after the devices and their input callbacks have gone.
  input_devices_.clear();
  output_devices_.clear();
  input_enumerator_.reset();
  output_enumerator_.reset();
  stream_ = nullptr;
  owned_stream_.reset();
  state_ = 0;
}

void YorevaRtMidiModel::Refresh(const Proof& proof) {
  // Kept because Stop and Finalize change state_, and the model has to end in the state it started
  // from.
  const int was = state_;
  if (was == 0) return;
  if (was == 2) Stop(proof);
  // Taken before Finalize clears the lists, and loaded after it, since LoadSettings returns unless
  // state_ is 0. A port with enable_cc on that was unplugged comes back as a placeholder with
  // index -1, and reports {2, 1, 0} once started.
  const ptree saved = SaveSettings(proof);
  Finalize(proof);
  LoadSettings(proof, saved);
  Initialize(proof);
  if (was == 2) Start(proof);
}

void YorevaRtMidiModel::LoadSettings(const Proof&, const ptree& settings) {
  if (state_ != 0) return;
  input_devices_.clear();
  output_devices_.clear();
  const auto api = settings.get_optional<std::string>("api");
  if (!api) return;
  // The api value names the subtree to read: with "rtmidi" the lists come from rtmidi.input and
  // rtmidi.output.
  const auto driver = settings.get_child_optional(ptree::path_type(*api, '.'));
  if (!driver) return;
  if (const auto inputs = driver->get_child_optional("input")) {
    for (const auto& entry : *inputs) {
      const MidiDeviceInfo info = LoadDeviceInfo(entry.second);
      // These are placeholders without a handle; Initialize replaces the ones whose device_id
      // matches a port.
      if (info.any_enabled()) input_devices_.push_back(std::make_shared<YorevaRtMidiInDevice>(this, info));
    }
  }
  if (const auto outputs = driver->get_child_optional("output")) {
    for (const auto& entry : *outputs) {
      const MidiDeviceInfo info = LoadDeviceInfo(entry.second);
      if (info.any_enabled()) output_devices_.push_back(std::make_shared<YorevaRtMidiOutDevice>(this, info));
    }
  }
}

ptree YorevaRtMidiModel::SaveSettings(const Proof&) {
  ptree tree;
  tree.put("api", "rtmidi");
  ptree rtmidi;
  save_list(input_devices_, rtmidi, "input");
  save_list(output_devices_, rtmidi, "output");
  // With no flag on anywhere this node is empty, and LoadSettings reads it back as two empty
  // lists.
  tree.add_child("rtmidi", rtmidi);
  return tree;
}

}  // namespace yoreva::device::midi
