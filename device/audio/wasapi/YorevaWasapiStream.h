#pragma once
// The duplex WASAPI stream: one client on the input device and one on the output device (either
// may be missing), served by one real-time thread that hands captured packets to the engine and
// lets the engine fill every output buffer.
#include "device/audio/AudioStreamImpl.h"
#include "device/audio/wasapi/WasapiFormatInfo.h"
#include "device/audio/wasapi/YorevaWasapiDevice.h"
#include "platform/wasapi/AudioClient.h"

#include <functional>
#include <thread>

namespace yoreva::device::audio::wasapi {

using platform::wasapi::IAudioCaptureClient;
using platform::wasapi::IAudioClient;
using platform::wasapi::IAudioRenderClient;
using platform::wasapi::IAudioSessionControl;

struct WasapiStreamInfo : AudioStreamInfo {
  AudioDeviceInfo input_device;  // not filled by the stream
  AudioDeviceInfo output_device;
  std::int32_t input_sample_format = 0;
  std::int32_t output_sample_format = 0;
  std::uint32_t input_buffer_frames = 0;
  std::uint32_t output_buffer_frames = 0;
  // The output client's stream latency in frames (0 when it tells none).
  std::uint32_t output_latency_frames = 0;
};

// Opens a freshly activated client for shared, event-driven streaming in `format`; the system
// chooses the buffer. Returns the result of IAudioClient::Initialize.
HRESULT InitializeSharedClient(ComPtr<IAudioClient> client, const WAVEFORMATEX* format);
// Opens the client for exclusive, event-driven streaming with a buffer of `duration`; a buffer the
// device refuses as not aligned is asked once more, on a new client, at the size it offers.
HRESULT InitializeExclusiveClient(ComPtr<IMMDevice> device, ComPtr<IAudioClient>& client, const WAVEFORMATEX* format,
                                  REFERENCE_TIME duration);

class WasapiStream : public AudioStreamImpl {
 public:
  // Sets both sides up and starts the thread; returns once the thread has started the clients,
  // so the statuses are final. Failures show in the statuses, never as exceptions. The devices
  // are the driver model's and outlive the stream. Durations in 100-ns units (exclusive only).
  WasapiStream(bool exclusive, WasapiDevice* input_device, WasapiFormatInfoPtr input_format, WasapiDevice* output_device,
               WasapiFormatInfoPtr output_format, REFERENCE_TIME input_duration, REFERENCE_TIME output_duration);
  // Stops and joins the thread, then releases everything.
  ~WasapiStream() override;

  const WasapiStreamInfo& GetInfo() const override { return info_; }
  std::uint32_t GetOutputLatency() const override { return info_.output_latency_frames; }
  IAudioSessionControl* GetInputSessionControl() const { return input_session_.get(); }
  IAudioSessionControl* GetOutputSessionControl() const { return output_session_.get(); }

 private:
  struct Side;
  void InitializeInput();
  void InitializeOutput();
  void InitializeSide(const Side& side);
  // The thread body; `started` is called once both clients were started.
  void run(const std::function<void()>& started);

  WasapiDevice* input_device_;
  WasapiDevice* output_device_;
  ComPtr<IAudioClient> input_client_;
  ComPtr<IAudioClient> output_client_;
  ComPtr<IAudioSessionControl> input_session_;
  ComPtr<IAudioSessionControl> output_session_;
  ComPtr<IAudioCaptureClient> capture_client_;
  ComPtr<IAudioRenderClient> render_client_;
  bool exclusive_;
  REFERENCE_TIME input_duration_;
  REFERENCE_TIME output_duration_;
  WasapiStreamInfo info_;
  WasapiFormatInfoPtr input_format_;
  WasapiFormatInfoPtr output_format_;
  platform::wasapi::HANDLE stop_event_ = nullptr;
  platform::wasapi::HANDLE input_event_ = nullptr;
  platform::wasapi::HANDLE output_event_ = nullptr;
  std::thread thread_;
};

}  // namespace yoreva::device::audio::wasapi
