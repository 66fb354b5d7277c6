// The audio client of an endpoint with its render, capture and session services. The client
// itself checks the calls; the endpoint's port moves the samples.
#include "platform/wasapi/Internal.h"

#include <cstring>

namespace platform::wasapi::detail {
namespace {

// A non-null port_ is what makes a client initialized: Initialize sets it once the endpoint has
// opened a stream, and Start, Stop, GetService and the buffer calls refuse to work before that.
// RenderClient and CaptureClient hold a reference to this object and forward to render_get,
// render_release, capture_get and capture_release. The members have no lock of their own, so
// callers must order calls that change the same state.
class AudioClient : public Object<IAudioClient> {
 public:
  explicit AudioClient(std::shared_ptr<Endpoint> e) : endpoint_(std::move(e)) { ++g_live_clients; }

  HRESULT QueryInterface(REFIID iid, void** object) override { return answer<IAudioClient>(this, iid, IID_IAudioClient, object); }

  HRESULT Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration, REFERENCE_TIME periodicity,
                     const WAVEFORMATEX* format, LPCGUID) override {
    HRESULT hr;
    if (injected("IAudioClient::Initialize", &hr)) return hr;
    if (port_) return AUDCLNT_E_ALREADY_INITIALIZED;
    if (!format) return E_POINTER;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    const bool exclusive = mode == AUDCLNT_SHAREMODE_EXCLUSIVE;
    // An exclusive stream has one period per buffer: periodicity may be 0 or equal to duration.
    // With a duration of 100000, a periodicity of 50000 is refused. Shared mode ignores the
    // argument.
    if (exclusive && periodicity != 0 && periodicity != duration) return E_INVALIDARG;
    const WAVEFORMATEXTENSIBLE f = normalize(format);
    if (f.Format.nChannels == 0 || f.Format.nSamplesPerSec == 0 || f.Format.nBlockAlign == 0) {
      return AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    if (exclusive) {
      if (endpoint_->supports_exclusive(f) != S_OK) return AUDCLNT_E_UNSUPPORTED_FORMAT;
      // The endpoint may still hold its device open from format probes, so the probing ends before
      // open() needs the device.
      endpoint_->end_probing();
    } else if (!same_format(f, endpoint_->mix_format())) {
      return AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    OpenRequest request;
    request.exclusive = exclusive;
    request.format = f;
    request.duration = duration;
    std::unique_ptr<Port> port;
    UINT32 aligned = 0;
    hr = endpoint_->open(request, &port, &aligned);
    // The size that would fit outlives the failed call, so GetBufferSize can report it while port_
    // is still null and the caller can retry with a matching duration.
    if (hr == AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED) aligned_frames_ = aligned;
    if (FAILED(hr)) return hr;
    exclusive_ = exclusive;
    event_mode_ = (flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) != 0;
    format_ = f;
    port_ = std::move(port);
    // Sized once here for the largest buffer the port takes, so render_get can hand out this
    // memory without allocating on the audio thread: 480 frames of 8 bytes make 3840 bytes.
    staging_.assign(static_cast<std::size_t>(port_->capacity()) * f.Format.nBlockAlign, 0);
    return S_OK;
  }

  HRESULT GetBufferSize(UINT32* frames) override {
    if (!frames) return E_POINTER;
    HRESULT hr;
    if (injected("IAudioClient::GetBufferSize", &hr)) return hr;
    if (!port_) {
      // After a refused buffer size the size that would fit is told.
      if (aligned_frames_ == 0) return AUDCLNT_E_NOT_INITIALIZED;
      *frames = aligned_frames_;
      return S_OK;
    }
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    *frames = port_->buffer_frames();
    return S_OK;
  }

  HRESULT GetStreamLatency(REFERENCE_TIME* latency) override {
    if (!latency) return E_POINTER;
    HRESULT hr;
    if (injected("IAudioClient::GetStreamLatency", &hr)) return hr;
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    *latency = port_->latency();
    return S_OK;
  }

  HRESULT GetCurrentPadding(UINT32* frames) override {
    if (!frames) return E_POINTER;
    HRESULT hr;
    if (injected("IAudioClient::GetCurrentPadding", &hr)) return hr;
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    *frames = port_->padding();
    return S_OK;
  }

  HRESULT IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format, WAVEFORMATEX** closest) override {
    // Cleared before anything can fail, so the caller finds either null or a format it owns, the
    // latter only together with S_FALSE.
    if (closest) *closest = nullptr;
    HRESULT hr;
    if (injected("IAudioClient::IsFormatSupported", &hr)) return hr;
    if (!format) return E_POINTER;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    const WAVEFORMATEXTENSIBLE f = normalize(format);
    // Exclusive mode offers no closest match. The probe may leave the device open until an
    // exclusive Initialize or the destructor calls end_probing.
    if (mode == AUDCLNT_SHAREMODE_EXCLUSIVE) return endpoint_->supports_exclusive(f);
    const WAVEFORMATEXTENSIBLE mix = endpoint_->mix_format();
    if (same_format(f, mix)) return S_OK;
    if (!closest) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    *closest = copy_format(mix);
    return S_FALSE;
  }

  HRESULT GetMixFormat(WAVEFORMATEX** format) override {
    if (!format) return E_POINTER;
    *format = nullptr;
    HRESULT hr;
    if (injected("IAudioClient::GetMixFormat", &hr)) return hr;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    *format = copy_format(endpoint_->mix_format());
    return S_OK;
  }

  HRESULT GetDevicePeriod(REFERENCE_TIME* default_period, REFERENCE_TIME* minimum_period) override {
    HRESULT hr;
    if (injected("IAudioClient::GetDevicePeriod", &hr)) return hr;
    if (!default_period && !minimum_period) return E_POINTER;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    REFERENCE_TIME d = 0, m = 0;
    endpoint_->periods(&d, &m);
    if (default_period) *default_period = d;
    if (minimum_period) *minimum_period = m;
    return S_OK;
  }

  HRESULT Start() override {
    HRESULT hr;
    if (injected("IAudioClient::Start", &hr)) return hr;
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    if (started_) return AUDCLNT_E_NOT_STOPPED;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    if (event_mode_ && !event_) return AUDCLNT_E_EVENTHANDLE_NOT_SET;
    hr = port_->start(event_);
    if (SUCCEEDED(hr)) started_ = true;
    return hr;
  }

  HRESULT Stop() override {
    HRESULT hr;
    if (injected("IAudioClient::Stop", &hr)) return hr;
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    if (!started_) return S_FALSE;
    // Cleared before the port is asked, so the client counts as stopped even if stop() fails, and
    // the destructor does not stop it a second time.
    started_ = false;
    return port_->stop();
  }

  HRESULT Reset() override {
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    return started_ ? AUDCLNT_E_NOT_STOPPED : S_OK;
  }

  HRESULT SetEventHandle(HANDLE event) override {
    HRESULT hr;
    if (injected("IAudioClient::SetEventHandle", &hr)) return hr;
    if (!event) return E_INVALIDARG;
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    if (!event_mode_) return AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
    // Only the value is kept: the caller still owns the handle and must keep it open while the
    // stream uses it. The port receives it at the next Start.
    event_ = event;
    return S_OK;
  }

  HRESULT GetService(REFIID iid, void** service) override;

  // --- for the services ---
  HRESULT render_get(UINT32 frames, BYTE** data) {
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    // One buffer at a time: a buffer handed out must come back through render_release, if only
    // with 0 frames, before the next request.
    if (pending_ != 0) return AUDCLNT_E_OUT_OF_ORDER;
    if (frames == 0) {
      *data = nullptr;
      return S_OK;
    }
    // An exclusive stream offers the port's whole capacity each time, a shared one only what is
    // not queued: with a buffer of 1056 frames and 480 queued, 576 are free. The min keeps the
    // unsigned difference from wrapping if the padding exceeds the buffer; the room is then 0.
    const UINT32 room = exclusive_ ? port_->capacity() : port_->buffer_frames() - std::min(port_->padding(), port_->buffer_frames());
    if (frames > room) return AUDCLNT_E_BUFFER_TOO_LARGE;
    pending_ = frames;
    *data = staging_.data();
    return S_OK;
  }

  HRESULT render_release(UINT32 frames, DWORD flags) {
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    // Also catches a release without a buffer, as pending_ is then 0. A refused count leaves the
    // buffer pending, so the caller can release it again with a smaller one.
    if (frames > pending_) return AUDCLNT_E_INVALID_SIZE;
    // Cleared before the steps that can fail: otherwise a failed write would make the next
    // render_get answer AUDCLNT_E_OUT_OF_ORDER.
    pending_ = 0;
    if (frames == 0) return S_OK;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    // The caller need not have written anything when it sets this flag, and staging_ may still
    // hold older samples, so the released frames are zeroed; zero bytes are silence in float and
    // signed PCM alike.
    if (flags & AUDCLNT_BUFFERFLAGS_SILENT) std::memset(staging_.data(), 0, static_cast<std::size_t>(frames) * format_.Format.nBlockAlign);
    return port_->write(staging_.data(), frames);
  }

  HRESULT capture_get(BYTE** data, UINT32* frames) {
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
    return port_->read_packet(data, frames);
  }

  HRESULT capture_release(UINT32 frames) {
    if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
    return port_->release_packet(frames);
  }

  UINT32 next_packet() { return port_ ? port_->padding() : 0; }

 protected:
  // The stream is stopped before its port is destroyed. end_probing also covers a client that only
  // asked about formats and was never initialized.
  ~AudioClient() override {
    if (port_ && started_) port_->stop();
    port_.reset();
    endpoint_->end_probing();
    --g_live_clients;
  }

 private:
  static WAVEFORMATEX* copy_format(const WAVEFORMATEXTENSIBLE& f) {
    auto* p = static_cast<WAVEFORMATEXTENSIBLE*>(com::CoTaskMemAlloc(sizeof f));
    std::memcpy(p, &f, sizeof f);
    return &p->Format;
  }

  std::shared_ptr<Endpoint> endpoint_;
  std::unique_ptr<Port> port_;
  WAVEFORMATEXTENSIBLE format_{};
  std::vector<BYTE> staging_;
  UINT32 aligned_frames_ = 0;
  UINT32 pending_ = 0;
  HANDLE event_ = nullptr;
  bool exclusive_ = false;
  bool event_mode_ = false;
  bool started_ = false;

  friend class RenderClient;
  friend class CaptureClient;
};

// Keeps no stream state of its own; its reference keeps the client, and with it the port and
// staging_, alive after the application has released the client.
class RenderClient : public Object<IAudioRenderClient> {
 public:
  explicit RenderClient(AudioClient* c) : client_(c) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return answer<IAudioRenderClient>(this, iid, IID_IAudioRenderClient, object);
  }
  HRESULT GetBuffer(UINT32 frames, BYTE** data) override {
    if (!data) return E_POINTER;
    *data = nullptr;
    HRESULT hr;
    if (injected("IAudioRenderClient::GetBuffer", &hr)) return hr;
    return client_->render_get(frames, data);
  }
  HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) override {
    HRESULT hr;
    if (injected("IAudioRenderClient::ReleaseBuffer", &hr)) {
      // The injected failure still gives the buffer back, so the next GetBuffer is not refused as
      // out of order.
      client_->render_release(0, 0);
      return hr;
    }
    return client_->render_release(frames, flags);
  }

 private:
  ComPtr<AudioClient> client_;
};

class CaptureClient : public Object<IAudioCaptureClient> {
 public:
  explicit CaptureClient(AudioClient* c) : client_(c) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return answer<IAudioCaptureClient>(this, iid, IID_IAudioCaptureClient, object);
  }
  HRESULT GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* device_position, UINT64* counter_position) override {
    if (!data || !frames || !flags) return E_POINTER;
    *data = nullptr;
    *frames = 0;
    *flags = 0;
    if (device_position) *device_position = 0;
    if (counter_position) *counter_position = 0;
    HRESULT hr;
    if (injected("IAudioCaptureClient::GetBuffer", &hr)) return hr;
    return client_->capture_get(data, frames);
  }
  HRESULT ReleaseBuffer(UINT32 frames) override {
    HRESULT hr;
    if (injected("IAudioCaptureClient::ReleaseBuffer", &hr)) return hr;
    return client_->capture_release(frames);
  }
  HRESULT GetNextPacketSize(UINT32* frames) override {
    if (!frames) return E_POINTER;
    *frames = client_->next_packet();
    return S_OK;
  }

 private:
  ComPtr<AudioClient> client_;
};

HRESULT AudioClient::GetService(REFIID iid, void** service) {
  if (!service) return E_POINTER;
  *service = nullptr;
  HRESULT hr;
  if (injected("IAudioClient::GetService", &hr)) return hr;
  if (iid == IID_IAudioRenderClient && injected("IAudioClient::GetService(IAudioRenderClient)", &hr)) return hr;
  if (iid == IID_IAudioCaptureClient && injected("IAudioClient::GetService(IAudioCaptureClient)", &hr)) return hr;
  if (iid == IID_IAudioSessionControl && injected("IAudioClient::GetService(IAudioSessionControl)", &hr)) return hr;
  if (!port_) return AUDCLNT_E_NOT_INITIALIZED;
  if (!endpoint_->present()) return AUDCLNT_E_DEVICE_INVALIDATED;
  IUnknown* made = nullptr;
  if (iid == IID_IAudioRenderClient) {
    if (endpoint_->flow() != eRender) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
    made = new RenderClient(this);
  } else if (iid == IID_IAudioCaptureClient) {
    if (endpoint_->flow() != eCapture) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
    made = new CaptureClient(this);
  } else if (iid == IID_IAudioSessionControl) {
    // The session is tied to the endpoint, not to this client, so it neither keeps the client
    // alive nor ends with it.
    made = new SessionControl(endpoint_);
  } else {
    return E_NOINTERFACE;
  }
  // A new object starts with no references. The temporary one makes the count 1, a successful
  // QueryInterface 2, and Release leaves the caller's 1; had QueryInterface failed, Release would
  // destroy the object.
  made->AddRef();
  hr = made->QueryInterface(iid, service);
  made->Release();
  return hr;
}

}  // namespace

// The endpoint stores the bare pointer without a reference, so the destructor must take it out
// again; endpoint_ keeps the endpoint alive until then.
SessionControl::SessionControl(std::shared_ptr<Endpoint> endpoint) : endpoint_(std::move(endpoint)) {
  endpoint_->add_session(this);
}

SessionControl::~SessionControl() { endpoint_->remove_session(this); }

HRESULT SessionControl::QueryInterface(REFIID iid, void** object) {
  return answer<IAudioSessionControl>(this, iid, IID_IAudioSessionControl, object);
}

HRESULT SessionControl::GetState(AudioSessionState* state) {
  if (!state) return E_POINTER;
  *state = endpoint_->present() ? AudioSessionStateActive : AudioSessionStateExpired;
  return S_OK;
}

HRESULT SessionControl::RegisterAudioSessionNotification(IAudioSessionEvents* events) {
  if (!events) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // The same receiver registered twice is held twice and needs two unregistrations.
  receivers_.emplace_back(events);
  return S_OK;
}

HRESULT SessionControl::UnregisterAudioSessionNotification(IAudioSessionEvents* events) {
  if (!events) return E_POINTER;
  // Declared before the lock, so it is destroyed after the mutex is released: if this is the last
  // reference, the receiver's destructor runs unlocked and may call back into this session.
  ComPtr<IAudioSessionEvents> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
    if (it->get() == events) {
      gone = *it;
      receivers_.erase(it);
      return S_OK;
    }
  }
  return E_NOTFOUND;
}

// Appends to *out and keeps what is there. Working from the copy, a caller can notify receivers
// without holding mutex_, so one that unregisters itself meanwhile neither deadlocks nor
// disappears.
void SessionControl::copy_receivers(std::vector<ComPtr<IAudioSessionEvents>>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  out->insert(out->end(), receivers_.begin(), receivers_.end());
}

IAudioClient* make_audio_client(const std::shared_ptr<Endpoint>& endpoint) {
  IAudioClient* c = new AudioClient(endpoint);
  c->AddRef();
  return c;
}

}  // namespace platform::wasapi::detail
