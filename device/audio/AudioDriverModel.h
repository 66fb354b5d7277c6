#pragma once
// The audio driver models: the lifecycle interface that the audio model drives, the selection
// interface that the settings page binds to, and their shared implementation over a driver's
// hooks (open and close the driver, list, create and delete devices, create and delete streams).
//
// A driver model is lockable (one recursive mutex); every operation takes the strict lock as the
// proof that its caller holds the mutex and never locks it itself. Signals fire synchronously on
// the calling thread with the lock held. A null stream is always announced before the stream it
// replaces is deleted, and a new stream only once it is fully built.
#include "core/stream/Stream.h"
#include "device/audio/AudioDeviceInfo.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/lockable_adapter.hpp>
#include <boost/thread/strict_lock.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::device::audio {

class AudioDriverModelBase : public boost::lockable_adapter<std::recursive_mutex> {
 public:
  virtual ~AudioDriverModelBase() = default;
};

using AudioDriverLock = boost::strict_lock<AudioDriverModelBase>;

class AudioDriverModel : public virtual AudioDriverModelBase {
 public:
  using StreamSignal = boost::signals2::signal<void(AudioStream*)>;

  // 0 closed, 1 opened, 2 started.
  virtual int GetState() const = 0;
  virtual void Initialize(AudioDriverLock& lock) = 0;
  virtual void Finalize(AudioDriverLock& lock) = 0;
  virtual void Start(AudioDriverLock& lock) = 0;
  virtual void Stop(AudioDriverLock& lock) = 0;
  virtual void LoadSettings(AudioDriverLock& lock, const boost::property_tree::ptree& tree) = 0;
  virtual boost::property_tree::ptree SaveSettings(AudioDriverLock& lock) = 0;
  // The current stream, or null; the model keeps it.
  virtual AudioStream* GetStream(AudioDriverLock& lock) = 0;
  virtual boost::signals2::connection ConnectStream(AudioDriverLock& lock, const StreamSignal::slot_type& slot) = 0;
  virtual void RefreshDevices(AudioDriverLock& lock) {}
  virtual void ReopenDevices(AudioDriverLock& lock) {}
};

using AudioDeviceList = std::vector<AudioDeviceInfoPtr>;
using AudioFormatList = std::vector<AudioFormatInfoPtr>;

class AudioDriverModel2 : public virtual AudioDriverModelBase {
 public:
  using DeviceListSignal = boost::signals2::signal<void(const AudioDeviceList&, AudioDeviceInfoPtr)>;
  using DeviceSignal = boost::signals2::signal<void(AudioDeviceInfoPtr)>;
  using FormatListSignal = boost::signals2::signal<void(const AudioFormatList&, AudioFormatInfoPtr)>;
  using FormatSignal = boost::signals2::signal<void(AudioFormatInfoPtr)>;
  using StatusSignal = boost::signals2::signal<void(AudioDeviceStatus)>;
  using connection = boost::signals2::connection;

  virtual const AudioDeviceList& GetInputDeviceList(AudioDriverLock& lock) = 0;
  virtual connection ConnectInputDeviceList(AudioDriverLock& lock, const DeviceListSignal::slot_type& slot) = 0;
  virtual void SetInputDevice(AudioDriverLock& lock, AudioDeviceInfoPtr device) = 0;
  virtual AudioDeviceInfoPtr GetInputDevice(AudioDriverLock& lock) = 0;
  virtual connection ConnectInputDevice(AudioDriverLock& lock, const DeviceSignal::slot_type& slot) = 0;

  virtual const AudioFormatList& GetInputFormatList(AudioDriverLock& lock) = 0;
  virtual connection ConnectInputFormatList(AudioDriverLock& lock, const FormatListSignal::slot_type& slot) = 0;
  virtual void SetInputFormat(AudioDriverLock& lock, AudioFormatInfoPtr format) = 0;
  virtual AudioFormatInfoPtr GetInputFormat(AudioDriverLock& lock) = 0;
  virtual connection ConnectInputFormat(AudioDriverLock& lock, const FormatSignal::slot_type& slot) = 0;

  virtual const AudioDeviceList& GetOutputDeviceList(AudioDriverLock& lock) = 0;
  virtual connection ConnectOutputDeviceList(AudioDriverLock& lock, const DeviceListSignal::slot_type& slot) = 0;
  virtual void SetOutputDevice(AudioDriverLock& lock, AudioDeviceInfoPtr device) = 0;
  virtual AudioDeviceInfoPtr GetOutputDevice(AudioDriverLock& lock) = 0;
  virtual connection ConnectOutputDevice(AudioDriverLock& lock, const DeviceSignal::slot_type& slot) = 0;

  virtual const AudioFormatList& GetOutputFormatList(AudioDriverLock& lock) = 0;
  virtual connection ConnectOutputFormatList(AudioDriverLock& lock, const FormatListSignal::slot_type& slot) = 0;
  virtual void SetOutputFormat(AudioDriverLock& lock, AudioFormatInfoPtr format) = 0;
  virtual AudioFormatInfoPtr GetOutputFormat(AudioDriverLock& lock) = 0;
  virtual connection ConnectOutputFormat(AudioDriverLock& lock, const FormatSignal::slot_type& slot) = 0;

  virtual AudioDeviceStatus GetInputStatus() = 0;
  virtual connection ConnectInputStatus(const StatusSignal::slot_type& slot) = 0;
  virtual AudioDeviceStatus GetOutputStatus() = 0;
  virtual connection ConnectOutputStatus(const StatusSignal::slot_type& slot) = 0;
};

// The lifecycle over the driver's hooks.
class AudioDriverModelImpl : public AudioDriverModel {
 public:
  ~AudioDriverModelImpl() override = default;

  int GetState() const override { return state_; }
  // Closed -> opened: DoInitialize (its failures reach the caller, the state stays 0), then
  // DoOpenDevices, whose runtime errors are logged ("OpenDevice error: %s").
  void Initialize(AudioDriverLock& lock) override;
  void Finalize(AudioDriverLock& lock) override;
  void Start(AudioDriverLock& lock) override;
  void Stop(AudioDriverLock& lock) override;
  AudioStream* GetStream(AudioDriverLock& lock) override { return stream_; }
  boost::signals2::connection ConnectStream(AudioDriverLock& lock, const StreamSignal::slot_type& slot) override {
    return stream_changed_.connect(slot);
  }

 protected:
  virtual void DoInitialize(AudioDriverLock& lock) = 0;
  virtual void DoFinalize(AudioDriverLock& lock) = 0;
  virtual void DoStart(AudioDriverLock& lock);
  virtual void DoStop(AudioDriverLock& lock);
  virtual void DoOpenDevices(AudioDriverLock& lock) = 0;
  virtual void DoCloseDevices(AudioDriverLock& lock) = 0;
  // Makes and announces a stream; a runtime error of CreateStream leaves none, silently.
  virtual void DoStartStream(AudioDriverLock& lock);
  // Announces null, then deletes the stream.
  virtual void DoStopStream(AudioDriverLock& lock);
  virtual AudioStream* CreateStream(AudioDriverLock& lock) = 0;
  virtual void DeleteStream(AudioDriverLock& lock, AudioStream* stream) { delete stream; }

  int state_ = 0;
  AudioStream* stream_ = nullptr;
  StreamSignal stream_changed_;
};

// Device and format selection over the driver's hooks, with the settings of the two devices.
class AudioDriverModel2Impl : public AudioDriverModelImpl, public AudioDriverModel2 {
 public:
  ~AudioDriverModel2Impl() override;

  void LoadSettings(AudioDriverLock& lock, const boost::property_tree::ptree& tree) override;
  boost::property_tree::ptree SaveSettings(AudioDriverLock& lock) override;
  void RefreshDevices(AudioDriverLock& lock) override;
  void ReopenDevices(AudioDriverLock& lock) override;

  const AudioDeviceList& GetInputDeviceList(AudioDriverLock&) override { return input_.devices; }
  connection ConnectInputDeviceList(AudioDriverLock&, const DeviceListSignal::slot_type& slot) override {
    return input_.devices_changed.connect(slot);
  }
  void SetInputDevice(AudioDriverLock& lock, AudioDeviceInfoPtr device) override;
  AudioDeviceInfoPtr GetInputDevice(AudioDriverLock&) override { return input_.device; }
  connection ConnectInputDevice(AudioDriverLock&, const DeviceSignal::slot_type& slot) override {
    return input_.device_changed.connect(slot);
  }
  const AudioFormatList& GetInputFormatList(AudioDriverLock&) override { return input_.formats; }
  connection ConnectInputFormatList(AudioDriverLock&, const FormatListSignal::slot_type& slot) override {
    return input_.formats_changed.connect(slot);
  }
  void SetInputFormat(AudioDriverLock& lock, AudioFormatInfoPtr format) override;
  AudioFormatInfoPtr GetInputFormat(AudioDriverLock&) override { return input_.format; }
  connection ConnectInputFormat(AudioDriverLock&, const FormatSignal::slot_type& slot) override {
    return input_.format_changed.connect(slot);
  }

  const AudioDeviceList& GetOutputDeviceList(AudioDriverLock&) override { return output_.devices; }
  connection ConnectOutputDeviceList(AudioDriverLock&, const DeviceListSignal::slot_type& slot) override {
    return output_.devices_changed.connect(slot);
  }
  void SetOutputDevice(AudioDriverLock& lock, AudioDeviceInfoPtr device) override;
  AudioDeviceInfoPtr GetOutputDevice(AudioDriverLock&) override { return output_.device; }
  connection ConnectOutputDevice(AudioDriverLock&, const DeviceSignal::slot_type& slot) override {
    return output_.device_changed.connect(slot);
  }
  const AudioFormatList& GetOutputFormatList(AudioDriverLock&) override { return output_.formats; }
  connection ConnectOutputFormatList(AudioDriverLock&, const FormatListSignal::slot_type& slot) override {
    return output_.formats_changed.connect(slot);
  }
  void SetOutputFormat(AudioDriverLock& lock, AudioFormatInfoPtr format) override;
  AudioFormatInfoPtr GetOutputFormat(AudioDriverLock&) override { return output_.format; }
  connection ConnectOutputFormat(AudioDriverLock&, const FormatSignal::slot_type& slot) override {
    return output_.format_changed.connect(slot);
  }

  // The statuses are read without the model lock (by the settings page, while the worker may
  // reopen devices): each is kept under a small lock of its own.
  AudioDeviceStatus GetInputStatus() override { return ReadStatus(input_); }
  connection ConnectInputStatus(const StatusSignal::slot_type& slot) override { return input_.status_changed.connect(slot); }
  AudioDeviceStatus GetOutputStatus() override { return ReadStatus(output_); }
  connection ConnectOutputStatus(const StatusSignal::slot_type& slot) override { return output_.status_changed.connect(slot); }

  // The first entry of `list` that equals `current` (null when none or no current).
  static AudioDeviceInfoPtr FindDevice(const AudioDeviceList& list, const AudioDeviceInfoPtr& current);
  // Keeps the objects of `old_list` that are in `new_list` (so handed-out entries keep their
  // identity) and re-finds `current` in the result; `changed` tells whether the chosen device came
  // back or went.
  static AudioDeviceList MergeDeviceList(const AudioDeviceList& old_list, const AudioDeviceList& new_list,
                                         AudioDeviceInfoPtr& current, bool& changed);

 protected:
  struct Side {
    AudioDeviceList devices;
    DeviceListSignal devices_changed;
    AudioDeviceInfoPtr device;
    DeviceSignal device_changed;
    AudioFormatList formats;
    FormatListSignal formats_changed;
    AudioFormatInfoPtr format;
    FormatSignal format_changed;
    AudioDevice* open = nullptr;
    AudioDeviceStatus status;
    StatusSignal status_changed;
  };

  void DoInitialize(AudioDriverLock& lock) override;
  void DoFinalize(AudioDriverLock& lock) override;
  void DoOpenDevices(AudioDriverLock& lock) override;
  void DoCloseDevices(AudioDriverLock& lock) override;

  virtual void Open(AudioDriverLock& lock) {}
  virtual void Close(AudioDriverLock& lock) {}
  virtual AudioDevice* OpenInputDevice(AudioDriverLock& lock);
  virtual void CloseInputDevice(AudioDriverLock& lock);
  virtual AudioDevice* OpenOutputDevice(AudioDriverLock& lock);
  virtual void CloseOutputDevice(AudioDriverLock& lock);
  virtual AudioDevice* CreateInputDevice(AudioDriverLock& lock) = 0;
  virtual AudioDevice* CreateOutputDevice(AudioDriverLock& lock) = 0;
  virtual void DeleteInputDevice(AudioDriverLock& lock, AudioDevice* device) { delete device; }
  virtual void DeleteOutputDevice(AudioDriverLock& lock, AudioDevice* device) { delete device; }
  virtual void EnumerateDevices(AudioDriverLock& lock, AudioDeviceList& inputs, AudioDeviceList& outputs) = 0;
  virtual void UpdateDevices(AudioDriverLock& lock, AudioDeviceList inputs, AudioDeviceList outputs);

  // Stores a side's status and emits it.
  void SetStatus(Side& side, const AudioDeviceStatus& status);
  AudioDeviceStatus ReadStatus(const Side& side) const;

  Side input_;
  Side output_;

 private:
  mutable std::mutex status_mutex_;
  void SetDevice(AudioDriverLock& lock, Side& side, AudioDeviceInfoPtr device);
  void SetFormat(AudioDriverLock& lock, Side& side, AudioFormatInfoPtr format);
};

}  // namespace yoreva::device::audio
