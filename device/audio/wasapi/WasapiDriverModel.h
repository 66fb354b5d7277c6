#pragma once
// The WASAPI driver model, shared or exclusive: lists the system's capture and render endpoints,
// opens the chosen endpoint of each side as a WasapiDevice, builds the duplex stream when started,
// and reopens devices on its worker thread when endpoints come and go, the default endpoint
// changes or the stream's session is disconnected. Exclusive mode also keeps stream formats and
// buffer sizes (milliseconds) of its own.
#include "device/audio/AudioDriverModel.h"
#include "device/audio/wasapi/YorevaWasapiDevice.h"
#include "platform/wasapi/AudioClient.h"
#include "platform/wasapi/MMDevice.h"

#include <boost/signals2/signal.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace yoreva::device::audio::wasapi {

using platform::wasapi::AudioSessionDisconnectReason;
using platform::wasapi::IMMDeviceEnumerator;

// Receives the system's endpoint notifications and turns them into two signals.
class NotificationClient;
// Receives the stream sessions' events and signals disconnection.
class AudioSessionEvents;

class WasapiDriverModel : public AudioDriverModel2Impl {
 public:
  using Range = std::pair<unsigned, unsigned>;
  using RangeSignal = boost::signals2::signal<void(Range, unsigned)>;
  using SizeSignal = boost::signals2::signal<void(unsigned)>;

  // Event codes of the worker's queue.
  enum EventCode : int { DeviceListChanged = 1, DefaultDeviceChanged = 2, SessionDisconnected = 3 };

  explicit WasapiDriverModel(bool exclusive);
  // The owner finalises the model first; a worker still running is stopped here.
  ~WasapiDriverModel() override;

  bool IsExclusive() const { return exclusive_; }

  Range GetInputBufferSizeRange(AudioDriverLock& lock) { return input_range_; }
  connection ConnectInputBufferSizeRange(AudioDriverLock& lock, const RangeSignal::slot_type& slot) {
    return input_range_changed_.connect(slot);
  }
  // Stores the size as it is; a started model rebuilds its stream, which clamps it to the range.
  void SetInputBufferSize(AudioDriverLock& lock, unsigned ms);
  unsigned GetInputBufferSize(AudioDriverLock& lock) { return input_size_; }
  connection ConnectInputBufferSize(AudioDriverLock& lock, const SizeSignal::slot_type& slot) {
    return input_size_changed_.connect(slot);
  }
  Range GetOutputBufferSizeRange(AudioDriverLock& lock) { return output_range_; }
  connection ConnectOutputBufferSizeRange(AudioDriverLock& lock, const RangeSignal::slot_type& slot) {
    return output_range_changed_.connect(slot);
  }
  void SetOutputBufferSize(AudioDriverLock& lock, unsigned ms);
  unsigned GetOutputBufferSize(AudioDriverLock& lock) { return output_size_; }
  connection ConnectOutputBufferSize(AudioDriverLock& lock, const SizeSignal::slot_type& slot) {
    return output_size_changed_.connect(slot);
  }

  void LoadSettings(AudioDriverLock& lock, const boost::property_tree::ptree& tree) override;
  boost::property_tree::ptree SaveSettings(AudioDriverLock& lock) override;

  // Sets the range from the device's periods (minimum period, at most 100 ms, to 100 ms) and
  // clamps `size` into it, a size of 0 becoming the default period first.
  static void UpdateBufferSizeRange(const WasapiDevice& device, Range& range, unsigned& size);
  // The chosen format if the list holds an equal one, else the candidate; without a choice the
  // candidate; without a candidate the choice.
  static AudioFormatInfoPtr SelectFormat(const AudioFormatList& list, const AudioFormatInfoPtr& candidate,
                                         const AudioFormatInfoPtr& current);

 protected:
  AudioStream* CreateStream(AudioDriverLock& lock) override;
  void DeleteStream(AudioDriverLock& lock, AudioStream* stream) override;
  void Open(AudioDriverLock& lock) override;
  void Close(AudioDriverLock& lock) override;
  AudioDevice* CreateInputDevice(AudioDriverLock& lock) override;
  AudioDevice* CreateOutputDevice(AudioDriverLock& lock) override;
  void EnumerateDevices(AudioDriverLock& lock, AudioDeviceList& inputs, AudioDeviceList& outputs) override;

 private:
  struct Event {
    int code;
    int value;
  };

  AudioDevice* CreateDevice(AudioDriverLock& lock, Side& side, bool input);
  void SetBufferSize(AudioDriverLock& lock, unsigned& size, SizeSignal& signal, unsigned ms);
  void PostEvent(Event event);
  void WorkerThread();
  // Runs `handle` under the model lock unless the worker is told to stop first.
  template <class F>
  void WithModelLock(F handle);

  const bool exclusive_;
  platform::wasapi::ComPtr<IMMDeviceEnumerator> enumerator_;
  platform::wasapi::ComPtr<NotificationClient> notification_client_;
  platform::wasapi::ComPtr<AudioSessionEvents> session_events_;

  Range input_range_{0, 0};
  RangeSignal input_range_changed_;
  Range output_range_{0, 0};
  RangeSignal output_range_changed_;
  unsigned input_size_ = 0;
  SizeSignal input_size_changed_;
  unsigned output_size_ = 0;
  SizeSignal output_size_changed_;

  std::mutex queue_mutex_;
  std::condition_variable queue_condition_;
  std::deque<Event> queue_;
  bool running_ = false;
  boost::signals2::scoped_connection worker_connections_[3];
  std::thread worker_;
};

}  // namespace yoreva::device::audio::wasapi
