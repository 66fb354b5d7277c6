#pragma once
// Inside the audio session layer: endpoints, the streams they open, and the system that lists
// them. Not for users of the layer.
#include "platform/wasapi/AudioClient.h"
#include "platform/wasapi/Diagnostics.h"
#include "platform/wasapi/MMDevice.h"
#include "platform/wasapi/PropertyStore.h"
#include "platform/wasapi/Testing.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::wasapi::detail {

// The format behind a wave format pointer as a whole extensible record: a plain record (cbSize
// below 22) is read within its 18 bytes and given the matching sub-format.
WAVEFORMATEXTENSIBLE normalize(const WAVEFORMATEX* format);
// The same for `size` bytes of a property value; false when they do not hold a wave format.
bool normalize_bytes(const BYTE* data, std::size_t size, WAVEFORMATEXTENSIBLE* out);
// Same channels, rate, container, valid bits and sample kind.
bool same_format(const WAVEFORMATEXTENSIBLE& a, const WAVEFORMATEXTENSIBLE& b);
bool is_float(const WAVEFORMATEXTENSIBLE& f);
WORD valid_bits(const WAVEFORMATEXTENSIBLE& f);
// One sample of the format to and from a float of full scale 1 (clamped).
void write_sample(BYTE* at, const WAVEFORMATEXTENSIBLE& f, float value);
float read_sample(const BYTE* at, const WAVEFORMATEXTENSIBLE& f);
UINT32 frames_of(REFERENCE_TIME duration, DWORD rate);

// What Initialize asks of an endpoint.
struct OpenRequest {
  bool exclusive = false;
  WAVEFORMATEXTENSIBLE format{};
  REFERENCE_TIME duration = 0;
};

// One open stream of an endpoint. Render: written frames queue up and play; capture: packets
// arrive. While started, the port signals the client's event once per period.
class Port {
 public:
  virtual ~Port() = default;
  virtual UINT32 buffer_frames() const = 0;
  virtual REFERENCE_TIME latency() const = 0;
  virtual HRESULT start(HANDLE event) = 0;
  virtual HRESULT stop() = 0;
  // Render: frames queued and not yet played. Capture: frames waiting to be read.
  virtual UINT32 padding() = 0;
  // Render: room for this many frames at most in one buffer.
  virtual UINT32 capacity() const = 0;
  // Render: queues frames of the stream's format. Audio thread; allocates nothing.
  virtual HRESULT write(const BYTE* data, UINT32 frames) = 0;
  // Capture: the next packet (0 frames: none). Audio thread; allocates nothing.
  virtual HRESULT read_packet(BYTE** data, UINT32* frames) = 0;
  virtual HRESULT release_packet(UINT32 frames) = 0;
};

class SessionControl;

// One endpoint of the system.
class Endpoint {
 public:
  Endpoint(std::wstring id, std::wstring name, EDataFlow flow) : id_(std::move(id)), name_(std::move(name)), flow_(flow) {}
  virtual ~Endpoint() = default;

  const std::wstring& id() const { return id_; }
  const std::wstring& name() const { return name_; }
  EDataFlow flow() const { return flow_; }
  bool present() const { return present_.load(); }
  void unplug() { present_.store(false); }
  bool paused() const { return paused_.load(); }
  void set_paused(bool p) { paused_.store(p); }

  virtual WAVEFORMATEXTENSIBLE mix_format() = 0;
  virtual void periods(REFERENCE_TIME* default_period, REFERENCE_TIME* minimum_period) = 0;
  // S_OK or AUDCLNT_E_UNSUPPORTED_FORMAT for one exclusive format.
  virtual HRESULT supports_exclusive(const WAVEFORMATEXTENSIBLE& format) = 0;
  // Ends a run of format probes (an endpoint may keep its device open between them).
  virtual void end_probing() {}
  // The raw value of a format property; false when there is none.
  virtual bool format_property(const PROPERTYKEY& key, std::vector<BYTE>* value) = 0;
  // Opens a stream. AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED with the nearest frame count it takes in
  // *aligned_frames when the exclusive buffer does not fit the device.
  virtual HRESULT open(const OpenRequest& request, std::unique_ptr<Port>* port, UINT32* aligned_frames) = 0;

  // The sessions open on the endpoint, told when it goes or a test disconnects them.
  void add_session(SessionControl* s);
  void remove_session(SessionControl* s);
  int disconnect_sessions(AudioSessionDisconnectReason reason);

 private:
  std::wstring id_;
  std::wstring name_;
  EDataFlow flow_;
  std::atomic<bool> present_{true};
  std::atomic<bool> paused_{false};
  std::mutex sessions_mutex_;
  std::vector<SessionControl*> sessions_;
};

std::shared_ptr<Endpoint> make_virtual_endpoint(const testing::EndpointSpec& spec);
testing::Received take_virtual_output(Endpoint& endpoint);
// Virtual endpoints in real time or stepped by tests; a step runs the started streams' periods.
void set_stepped_clock(bool stepped);
int step_virtual_endpoint(Endpoint& endpoint, int periods);
std::shared_ptr<Endpoint> make_alsa_endpoint(const std::wstring& id, const std::wstring& name, EDataFlow flow,
                                             const std::string& shared_pcm, const std::string& exclusive_pcm);

// What ALSA's device hints list: the "default" device and every "hw:" device, per direction.
struct AlsaDevice {
  std::wstring id;
  std::wstring name;
  EDataFlow flow;
  std::string shared_pcm;
  std::string exclusive_pcm;
};
std::vector<AlsaDevice> list_alsa_devices();

// A new audio client on the endpoint (reference count 1).
IAudioClient* make_audio_client(const std::shared_ptr<Endpoint>& endpoint);

extern std::atomic<int> g_live_clients;

// QueryInterface of an object with one interface besides IUnknown.
template <class Interface>
HRESULT answer(Interface* self, REFIID iid, const IID& own, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid != com::IID_IUnknown && iid != own) return E_NOINTERFACE;
  self->AddRef();
  *object = self;
  return S_OK;
}

// True, with the code in *hr, when a test made the named call fail now. Free of locks and
// allocation while nothing is injected, so that the audio thread may ask.
bool injected(const char* call, HRESULT* hr);

// Tells the layer's listener: a printf-style format with numbers and C strings, handed over as
// they are (formatted, allocated and locked nothing here).
void tell(Diagnostic severity, const char* format, const DiagnosticArgument* arguments, std::size_t count) noexcept;

inline DiagnosticArgument diagnostic_argument(const char* text) noexcept {
  return {DiagnosticArgument::Kind::Text, 0, text};
}
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
DiagnosticArgument diagnostic_argument(T value) noexcept {
  return {DiagnosticArgument::Kind::Integer, static_cast<long long>(value), nullptr};
}

template <class... Args>
void diagnose(Diagnostic severity, const char* format, const Args&... args) noexcept {
  const DiagnosticArgument arguments[sizeof...(Args) + 1] = {diagnostic_argument(args)...};
  tell(severity, format, arguments, sizeof...(Args));
}

// The calling thread is one of the layer's real-time threads (see SetRealtimeThreadHook).
void realtime_thread_starts() noexcept;

}  // namespace platform::wasapi::detail

namespace platform::wasapi::detail {

// The session of one audio client: tells its registered receivers when it is disconnected.
class SessionControl : public Object<IAudioSessionControl> {
 public:
  explicit SessionControl(std::shared_ptr<Endpoint> endpoint);
  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetState(AudioSessionState* state) override;
  HRESULT RegisterAudioSessionNotification(IAudioSessionEvents* events) override;
  HRESULT UnregisterAudioSessionNotification(IAudioSessionEvents* events) override;
  // The receivers now registered, each with a reference of its own.
  void copy_receivers(std::vector<ComPtr<IAudioSessionEvents>>* out);

 protected:
  ~SessionControl() override;

 private:
  std::shared_ptr<Endpoint> endpoint_;
  std::mutex mutex_;
  std::vector<ComPtr<IAudioSessionEvents>> receivers_;
};

}  // namespace platform::wasapi::detail
