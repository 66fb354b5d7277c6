#pragma once
// The MIDI model over RtMidi-shaped handles (platform/winmm): ports enumerated in port order,
// merged with the devices remembered in the settings by their device id, one stream for the
// engine.
//
// States: 0 not initialised, 1 initialised (ports enumerated, stream made, not announced),
// 2 started (devices applied, stream announced). An operation in the wrong state does nothing.
// Releasing the model stops and finalises it first, so that the engine drops the stream before
// the devices and the stream go.
#include "device/midi/MidiModel.h"
#include "device/midi/YorevaRtMidiDevice.h"

#include "platform/winmm/MidiPorts.h"

#include <memory>

namespace yoreva::device::midi {

class YorevaRtMidiModel : public MidiModel {
 public:
  YorevaRtMidiModel();
  ~YorevaRtMidiModel() override;
  YorevaRtMidiModel(const YorevaRtMidiModel&) = delete;
  YorevaRtMidiModel& operator=(const YorevaRtMidiModel&) = delete;

  void Initialize(const Proof& proof) override;
  void Finalize(const Proof& proof) override;
  void Start(const Proof& proof) override;
  void Stop(const Proof& proof) override;
  void Refresh(const Proof& proof) override;
  void LoadSettings(const Proof& proof, const boost::property_tree::ptree& settings) override;
  boost::property_tree::ptree SaveSettings(const Proof& proof) override;
  const DeviceList& GetInputDevices(const Proof& proof) override { return input_devices_; }
  boost::signals2::connection ConnectInputDevices(const Proof& proof, const DeviceListSignal::slot_type& slot) override {
    return input_devices_changed_.connect(slot);
  }
  const DeviceList& GetOutputDevices(const Proof& proof) override { return output_devices_; }
  boost::signals2::connection ConnectOutputDevices(const Proof& proof, const DeviceListSignal::slot_type& slot) override {
    return output_devices_changed_.connect(slot);
  }
  MidiStream* GetStream(const Proof& proof) override { return stream_; }
  boost::signals2::connection ConnectStream(const Proof& proof, const StreamSignal::slot_type& slot) override {
    return stream_changed_.connect(slot);
  }

  // Withdraws the stream, applies every device, announces the stream again. Run by Start and by
  // every flag change while the model is initialised.
  void UpdateDevices(const Proof& proof);
  int GetState(const Proof& proof) const { return state_; }

 private:
  DeviceList MergeDevices(const DeviceList& fresh, DeviceList previous);
  // Enumerates one direction into `devices`, merged with `previous`; an RtMidiError is logged
  // and leaves `devices` as it was.
  template <class Device, class Enumerator, class Make>
  void enumerate(std::unique_ptr<Enumerator>& enumerator, Make make, DeviceList& devices, const DeviceList& previous);

  int state_ = 0;
  DeviceList input_devices_;
  DeviceList output_devices_;
  DeviceListSignal input_devices_changed_;
  DeviceListSignal output_devices_changed_;
  std::unique_ptr<YorevaRtMidiStream> owned_stream_;
  YorevaRtMidiStream* stream_ = nullptr;  // owned_stream_, except while UpdateDevices runs
  StreamSignal stream_changed_;
  std::unique_ptr<platform::winmm::MidiInHandle> input_enumerator_;
  std::unique_ptr<platform::winmm::MidiOutHandle> output_enumerator_;
};

// The description of input (output) port `port`: its product name and device interface path.
// A failure leaves the field empty.
MidiDeviceInfo QueryInputPortInfo(int port);
MidiDeviceInfo QueryOutputPortInfo(int port);

// A device record of the settings, and back. Missing or unreadable values are the defaults.
MidiDeviceInfo LoadDeviceInfo(const boost::property_tree::ptree& record);
boost::property_tree::ptree SaveDeviceInfo(const MidiDeviceInfo& info);

}  // namespace yoreva::device::midi
