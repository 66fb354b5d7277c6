/*
 * Runs a duplex audio stream on one thread. The constructor creates three events, sets up each
 * side through one shared routine and starts the thread, then blocks until the thread has tried to
 * start both clients. From then on the thread waits on the stop, input and output events, passing
 * captured packets to ProcessInput and filling device buffers from ProcessOutput. A side that
 * fails during set-up keeps a null client and an error status, while the other side still runs.
 * The destructor signals the stop event and joins before it closes handles or releases interfaces.
 */
#include "device/audio/wasapi/YorevaWasapiStream.h"

#include "common/logger/Logger.h"
#include "device/audio/wasapi/SampleConversion.h"
#include "platform/wasapi/Event.h"
#include "platform/wasapi/Mmcss.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace yoreva::device::audio::wasapi {

namespace pw = platform::wasapi;

namespace {

// The longest pause after failed waits in a row (each failure doubles it from 10 ms).
constexpr int kMaxWaitBackoffMs = 1000;
// A full second without an event ends the wait, so a stalled stream shows up in the log.
constexpr pw::DWORD kWaitTimeoutMs = 1000;

unsigned hex(HRESULT hr) { return static_cast<unsigned>(hr); }

}  // namespace

HRESULT InitializeSharedClient(ComPtr<IAudioClient> client, const WAVEFORMATEX* format) {
  // Both durations are 0 because shared mode accepts no other period. The event flag obliges the
  // caller to call SetEventHandle before Start.
  return client->Initialize(pw::AUDCLNT_SHAREMODE_SHARED, pw::AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, format, nullptr);
}

HRESULT InitializeExclusiveClient(ComPtr<IMMDevice> device, ComPtr<IAudioClient>& client, const WAVEFORMATEX* format,
                                  REFERENCE_TIME duration) {
  // WASAPI requires buffer duration and period to be equal for event-driven exclusive streams,
  // hence `duration` twice.
  HRESULT hr = client->Initialize(pw::AUDCLNT_SHAREMODE_EXCLUSIVE, pw::AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, duration,
                                  format, nullptr);
  if (hr != pw::AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED) return hr;
  pw::UINT32 frames = 0;
  // After the alignment refusal this call reports the next aligned size in frames, so it has to
  // come before the client is released.
  hr = client->GetBufferSize(&frames);
  if (FAILED(hr)) {
    LOG(log::Error, "[wasapi] IAudioClient::GetBufferSize failed hr=%x", hex(hr));
    return hr;
  }
  // A client whose Initialize was refused this way is replaced, not reused. `client` is the
  // caller's own reference, so the caller carries on with the new one.
  client.Release();
  hr = device->Activate(pw::IID_IAudioClient, platform::wasapi::CLSCTX_ALL, nullptr, platform::wasapi::out(client));
  if (FAILED(hr) || !client) {
    LOG(log::Error, "[wasapi] IMMDevice::Activate failed hr=%x", hex(hr));
    return FAILED(hr) ? hr : platform::com::E_POINTER;
  }
  // Converts frames to 100-ns units, rounded to nearest: 1024 frames at 44100 Hz give 232199.55,
  // plus 0.5 is cut to 232200. Plain truncation would give 232199.
  const auto aligned = static_cast<REFERENCE_TIME>(static_cast<double>(frames) * 10000000.0 / format->nSamplesPerSec + 0.5);
  return client->Initialize(pw::AUDCLNT_SHAREMODE_EXCLUSIVE, pw::AUDCLNT_STREAMFLAGS_EVENTCALLBACK, aligned, aligned, format,
                            nullptr);
}

// What tells the two sides apart during set-up.
struct WasapiStream::Side {
  WasapiDevice* device;
  const WasapiFormatInfoPtr& format;
  REFERENCE_TIME duration;
  pw::HANDLE event;
  // Assigned only after every set-up step has succeeded, so a non-null client means a usable side.
  ComPtr<IAudioClient>& client;
  ComPtr<IAudioSessionControl>& session;
  const pw::IID& service_iid;
  void** service;
  AudioDeviceStatus& status;
  // This string and the two after it are log formats with one placeholder each: the result code
  // here and in `service_failed`, milliseconds as a double in `latency`.
  const char* init_failed;
  const char* latency;
  const char* service_failed;
  std::int32_t& channels;
  std::int32_t& rate;
  std::int32_t& sample_format;
  std::uint32_t& frames;
  std::uint32_t* latency_frames;  // the output's only
};

WasapiStream::WasapiStream(bool exclusive, WasapiDevice* input_device, WasapiFormatInfoPtr input_format,
                           WasapiDevice* output_device, WasapiFormatInfoPtr output_format, REFERENCE_TIME input_duration,
                           REFERENCE_TIME output_duration)
    : input_device_(input_device),
      output_device_(output_device),
      exclusive_(exclusive),
      input_duration_(input_duration),
      output_duration_(output_duration),
      input_format_(std::move(input_format)),
      output_format_(std::move(output_format)) {
  LOG(log::Info, "[wasapi] Creating Audio Stream");
  // Auto-reset and initially unsignalled: a satisfied wait clears the event, so the loop never
  // resets one itself.
  stop_event_ = pw::CreateEventW(nullptr, 0, 0, nullptr);
  input_event_ = pw::CreateEventW(nullptr, 0, 0, nullptr);
  output_event_ = pw::CreateEventW(nullptr, 0, 0, nullptr);
  if (!stop_event_ || !input_event_ || !output_event_) {
    // Without its events the thread could neither wait nor be stopped: no side is opened.
    LOG(log::Error, "[wasapi] Failed to create events");
    // Handles that were created are closed and nulled, which makes the destructor skip them and
    // the join.
    for (pw::HANDLE* e : {&stop_event_, &input_event_, &output_event_}) {
      if (*e) pw::CloseHandle(*e);
      *e = nullptr;
    }
    const AudioDeviceStatus failed = error_status(platform::com::E_OUTOFMEMORY);
    // Only a side that was really asked for reports the failure; an absent one keeps its initial
    // status.
    if (input_device_ && input_device_->GetDevice() && input_format_) input_status_ = failed;
    if (output_device_ && output_device_->GetDevice() && output_format_) output_status_ = failed;
    return;
  }
  // Both sides must be complete before the thread exists, because run() copies the formats and
  // buffer sizes from info_ on entry without a lock.
  InitializeInput();
  InitializeOutput();

  std::mutex mutex;
  std::condition_variable condition;
  bool running = false;
  const std::function<void()> started = [&] {
    // Notifying under the lock keeps the constructor from returning, and destroying these locals,
    // while notify_all is still using the condition.
    std::lock_guard<std::mutex> lock(mutex);
    running = true;
    condition.notify_all();
  };
  thread_ = std::thread([this, &started] { run(started); });
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate covers a thread that reported before this wait began, as well as spurious
  // wake-ups.
  condition.wait(lock, [&] { return running; });
}

WasapiStream::~WasapiStream() {
  if (stop_event_) {
    pw::SetEvent(stop_event_);
    // Joining comes first because the thread still waits on these handles and uses these clients.
    if (thread_.joinable()) thread_.join();
  }
  for (pw::HANDLE e : {output_event_, input_event_, stop_event_}) {
    if (e) pw::CloseHandle(e);
  }
  input_format_.reset();
  output_format_.reset();
  // Services and sessions are released before the clients they were obtained from.
  render_client_.Release();
  capture_client_.Release();
  output_session_.Release();
  input_session_.Release();
  output_client_.Release();
  input_client_.Release();
}

void WasapiStream::InitializeInput() {
  InitializeSide(Side{input_device_, input_format_, input_duration_, input_event_, input_client_, input_session_,
                      pw::IID_IAudioCaptureClient, platform::wasapi::out(capture_client_), input_status_,
                      "[wasapi] Failed to initialize input client. hr=%x", "[wasapi] input latency %f ms",
                      "[wasapi] Failed to get IAudioCaptureClient. hr=%x", info_.input_channels, info_.input_sample_rate,
                      info_.input_sample_format, info_.input_buffer_frames, nullptr});
}

void WasapiStream::InitializeOutput() {
  InitializeSide(Side{output_device_, output_format_, output_duration_, output_event_, output_client_, output_session_,
                      pw::IID_IAudioRenderClient, platform::wasapi::out(render_client_), output_status_,
                      "[wasapi] Failed to initialize output client. hr=%x", "[wasapi] output latency %f ms",
                      "[wasapi] Failed to get IAudioRenderClient. hr=%x", info_.output_channels, info_.output_sample_rate,
                      info_.output_sample_format, info_.output_buffer_frames, &info_.output_latency_frames});
}

// Works on a local client and returns at the first failing step with the status set. The members
// run() relies on are published at the end, so channel count and buffer size stay 0 for a failed
// side.
void WasapiStream::InitializeSide(const Side& side) {
  if (!side.device || !side.device->GetDevice() || !side.format) return;
  ComPtr<IAudioClient> client;
  HRESULT hr = side.device->GetDevice()->Activate(pw::IID_IAudioClient, platform::wasapi::CLSCTX_ALL, nullptr, platform::wasapi::out(client));
  if (FAILED(hr) || !client) {
    LOG(log::Error, "[wasapi] IMMDevice::Activate failed hr=%x", hex(hr));
    // A call that succeeds but yields no pointer is reported as E_POINTER, so the status cannot
    // carry a success code.
    side.status = error_status(FAILED(hr) ? hr : platform::com::E_POINTER);
    return;
  }
  const WAVEFORMATEX* format = side.format->GetFormat();
  hr = exclusive_ ? InitializeExclusiveClient(side.device->GetDevice(), client, format, side.duration)
                  : InitializeSharedClient(client, format);
  if (hr != 0) {
    LOG(log::Error, side.init_failed, hex(hr));
    side.status = error_status(hr);
    return;
  }
  pw::UINT32 frames = 0;
  hr = client->GetBufferSize(&frames);
  if (FAILED(hr)) {
    LOG(log::Error, "[wasapi] IAudioClient::GetBufferSize failed hr=%x", hex(hr));
    side.status = error_status(hr);
    return;
  }
  REFERENCE_TIME latency = 0;
  // Latency is informative only: a failure here does not stop the set-up. Multiplying by 0.0001
  // turns 100-ns units into milliseconds.
  if (SUCCEEDED(client->GetStreamLatency(&latency))) {
    LOG(log::Debug, side.latency, latency * 0.0001);
    // A latency of 100000 units (10 ms) at 48000 Hz is stored as 480 frames.
    if (side.latency_frames && latency > 0) {
      *side.latency_frames = static_cast<std::uint32_t>(latency * static_cast<REFERENCE_TIME>(format->nSamplesPerSec) / 10000000);
    }
  }
  // Has to follow Initialize and precede Start; an event-driven client without a handle refuses to
  // start.
  hr = client->SetEventHandle(side.event);
  if (FAILED(hr)) {
    LOG(log::Error, "[wasapi] IAudioClient::SetEventHandle failed hr=%x", hex(hr));
    side.status = error_status(hr);
    return;
  }
  hr = client->GetService(pw::IID_IAudioSessionControl, platform::wasapi::out(side.session));
  if (FAILED(hr) || !side.session) {
    LOG(log::Error, "[wasapi] Failed to get IAusioSessionControl. hr=%x", hex(hr));
    side.status = error_status(FAILED(hr) ? hr : platform::com::E_POINTER);
    return;
  }
  hr = client->GetService(side.service_iid, side.service);
  if (FAILED(hr) || !*side.service) {
    LOG(log::Error, side.service_failed, hex(hr));
    side.status = error_status(FAILED(hr) ? hr : platform::com::E_POINTER);
    return;
  }
  side.client = client;
  side.channels = format->nChannels;
  side.rate = static_cast<std::int32_t>(format->nSamplesPerSec);
  side.sample_format = side.format->GetSampleFormat();
  side.frames = frames;
}

void WasapiStream::run(const std::function<void()>& started) {
  // A real-time thread from its first line, output or none: the log thread writes its records.
  log::defer_on_this_thread();
  // Copies for the thread's life.
  const bool exclusive = exclusive_;
  const int input_code = info_.input_sample_format;
  const int output_code = info_.output_sample_format;
  const auto input_channels = static_cast<std::uint32_t>(info_.input_channels);
  const auto output_channels = static_cast<std::uint32_t>(info_.output_channels);
  const std::uint32_t output_frames = info_.output_buffer_frames;
  core::AudioInterleavedBuffer input;
  core::AudioBuffer output;
  output.Resize(output_channels, output_frames);

  // Queues one whole buffer of silence before Start, so the device has something to play until the
  // first output event. With the silent flag the data need not be written. Failure is only logged.
  if (render_client_) {
    pw::BYTE* data = nullptr;
    HRESULT hr = render_client_->GetBuffer(output_frames, &data);
    if (hr != 0) {
      LOG(log::Warning, "[wasapi] Failed to get buffer. hr=%x", hex(hr));
    } else {
      hr = render_client_->ReleaseBuffer(output_frames, pw::AUDCLNT_BUFFERFLAGS_SILENT);
      if (hr != 0) LOG(log::Warning, "[wasapi] Failed to release buffer. hr=%x", hex(hr));
    }
  }
  pw::DWORD task_index = 0;
  // Asks Windows for pro-audio scheduling. A null result is tolerated: the stream runs at ordinary
  // priority and the revert at the end is skipped.
  pw::HANDLE mmcss = pw::AvSetMmThreadCharacteristicsW(L"Pro Audio", &task_index);
  if (input_client_) {
    const HRESULT hr = input_client_->Start();
    if (hr == 0) {
      // Success is recorded only here, after Start; a side without a client keeps the status its
      // set-up left.
      input_status_ = ok_status();
    } else {
      LOG(log::Error, "[wasapi] Failed to start input client. hr=%x", hex(hr));
      input_status_ = error_status(hr);
    }
  }
  if (output_client_) {
    const HRESULT hr = output_client_->Start();
    if (hr == 0) {
      output_status_ = ok_status();
    } else {
      LOG(log::Error, "[wasapi] Failed to start output client. hr=%x", hex(hr));
      output_status_ = error_status(hr);
    }
  }
  // Called even when a client failed to start, since the constructor would otherwise wait forever.
  started();

  // Order matters: when several events are signalled the wait returns the lowest index, so stop
  // beats pending audio and input is served before output. The branches below rely on these
  // positions.
  const pw::HANDLE events[3] = {stop_event_, input_event_, output_event_};
  int backoff_ms = 0;
  // A side whose device went (unplugged) is said once and served no more; the driver model
  // reopens the device when the system lists it again.
  bool input_lost = false, output_lost = false;
  // Returns true only for an invalidated device, logging the first time. Callers then skip their
  // own warning; any other error leaves the side in service.
  const auto lose = [](bool& lost, const char* side, HRESULT hr) {
    if (hr != pw::AUDCLNT_E_DEVICE_INVALIDATED) return false;
    if (!lost) LOG(log::Warning, "[wasapi] The %s device is gone; its stream stops. hr=%x", side, hex(hr));
    lost = true;
    return true;
  };
  for (;;) {
    const pw::DWORD result = pw::WaitForMultipleObjects(3, events, 0, kWaitTimeoutMs);
    if (result == pw::WAIT_OBJECT_0) break;
    if (result == pw::WAIT_OBJECT_0 + 1) {
      backoff_ms = 0;
      if (input_lost) continue;
      pw::BYTE* data = nullptr;
      pw::UINT32 frames = 0;
      pw::DWORD flags = 0;
      HRESULT hr = capture_client_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
      // Compared with 0 rather than FAILED, because an empty capture buffer is reported by a
      // non-zero success code and leaves nothing to release.
      if (hr != 0) {
        if (!lose(input_lost, "input", hr)) LOG(log::Warning, "[wasapi] (inprocess) Could not get buffer hr=%x", hex(hr));
        continue;
      }
      if (frames > 0 && input_channels > 0) {
        input.Resize(input_channels, frames);
        // Conversion happens before ReleaseBuffer, as `data` is valid only until then.
        ConvertInput(input_code, data, frames, input_channels, input.data);
        ProcessInput(info_, input);
      }
      // Every successful GetBuffer is paired with a release, even if the packet was not processed.
      hr = capture_client_->ReleaseBuffer(frames);
      if (hr != 0 && !lose(input_lost, "input", hr)) LOG(log::Warning, "[wasapi] (inprocess) Could not release buffer hr=%x", hex(hr));
    } else if (result == pw::WAIT_OBJECT_0 + 2) {
      backoff_ms = 0;
      if (output_lost) continue;
      pw::UINT32 padding = 0;
      // In exclusive mode each event hands over the whole buffer, so padding stays 0. Shared mode
      // must subtract what is still queued.
      if (!exclusive) {
        const HRESULT hr = output_client_->GetCurrentPadding(&padding);
        if (lose(output_lost, "output", hr)) continue;
        if (hr != 0) {
          LOG(log::Warning, "[wasapi] (outprocess) IAudioClient::GetCurrentPadding failed, hr=%x", hex(hr));
          padding = 0;
        }
      }
      // With a 480-frame buffer and 100 frames queued, 380 are written. The clamp keeps the
      // unsigned subtraction from wrapping if padding exceeds the buffer.
      const pw::UINT32 frames = output_frames - std::min(padding, output_frames);
      if (frames == 0) {
        LOG(log::Warning, "[wasapi] (outprocess) no avairable frames");
        continue;
      }
      pw::BYTE* data = nullptr;
      HRESULT hr = render_client_->GetBuffer(frames, &data);
      if (FAILED(hr)) {
        if (!lose(output_lost, "output", hr)) LOG(log::Warning, "[wasapi] (outprocess) Could not get buffer hr=%x", hex(hr));
        continue;
      }
      // Sized to exactly the frames requested, which can be fewer than the full buffer in shared
      // mode.
      output.Resize(output_channels, frames);
      ProcessOutput(info_, output);
      // An unknown device format gets silence rather than whatever the buffer held.
      const bool written = ConvertOutput(output_code, output, frames, data);
      hr = render_client_->ReleaseBuffer(frames, written ? 0 : pw::AUDCLNT_BUFFERFLAGS_SILENT);
      if (FAILED(hr) && !lose(output_lost, "output", hr)) {
        LOG(log::Warning, "[wasapi] (outprocess) Could not release buffer hr=%x", hex(hr));
      }
    } else {
      // A stream whose every side is gone waits quietly for its end.
      const bool serving = (input_client_ && !input_lost) || (output_client_ && !output_lost);
      if (serving) LOG(log::Warning, "[wasapi] busy");
      // A timeout has already waited its second, so only other results pause: 10, 20, 40 and so on
      // to 640, then 1000 ms. An input or output event resets the series.
      if (result != pw::WAIT_TIMEOUT) {
        // A wait that fails returns at once: pause, longer each time, rather than spin.
        backoff_ms = backoff_ms == 0 ? 10 : std::min(2 * backoff_ms, kMaxWaitBackoffMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(backoff_ms));
      }
    }
  }
  if (input_client_) input_client_->Stop();
  if (output_client_) output_client_->Stop();
  if (mmcss) pw::AvRevertMmThreadCharacteristics(mmcss);
  input = core::AudioInterleavedBuffer();
  output = core::AudioBuffer();
}

}  // namespace yoreva::device::audio::wasapi
