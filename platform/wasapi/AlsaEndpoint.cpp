// Endpoints on ALSA's devices. Shared mode opens the device's mixing route ("default", or the
// card's dmix and dsnoop devices) with ALSA's conversions at the mix format; exclusive mode opens
// the hardware device itself at the format asked, probed through its hardware parameters. A pump
// thread signals the client's event whenever the device takes or holds a period.
#include "platform/wasapi/Event.h"
#include "platform/wasapi/Internal.h"
#include "platform/wasapi/Mmcss.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform::wasapi::detail {
namespace {

// The shared-mode period asked of ALSA, and the floor of the minimum period we offer.
constexpr REFERENCE_TIME kDefaultPeriod = 100000;  // 10 ms
constexpr REFERENCE_TIME kMinimumPeriodFloor = 10000;  // 1 ms

std::wstring widen(const std::string& text) {
  // ALSA's names are UTF-8; decode it plainly, replacing what does not decode.
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + n >= text.size() + (n == 0 ? 1 : 0)) {
      out += L'?';
      ++i;
      continue;
    }
    std::uint32_t cp = n == 0 ? c : (c & (0x3F >> n));
    bool ok = true;
    for (int k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d >> 6) != 2) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    out += ok ? static_cast<wchar_t>(cp) : L'?';
    i += ok ? n + 1 : 1;
  }
  return out;
}

snd_pcm_format_t alsa_format(const WAVEFORMATEXTENSIBLE& f) {
  const WORD bits = f.Format.wBitsPerSample, valid = valid_bits(f);
  if (is_float(f)) return bits == 32 ? SND_PCM_FORMAT_FLOAT_LE : SND_PCM_FORMAT_UNKNOWN;
  if (f.SubFormat != KSDATAFORMAT_SUBTYPE_PCM) return SND_PCM_FORMAT_UNKNOWN;
  if (bits == 16 && valid == 16) return SND_PCM_FORMAT_S16_LE;
  if (bits == 24 && valid == 24) return SND_PCM_FORMAT_S24_3LE;
  // 24 valid bits in 32 are the top bits, as in a 32-bit sample.
  if (bits == 32 && (valid == 24 || valid == 32)) return SND_PCM_FORMAT_S32_LE;
  return SND_PCM_FORMAT_UNKNOWN;
}

snd_pcm_stream_t direction(EDataFlow flow) { return flow == eCapture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK; }

class Pcm {
 public:
  Pcm() = default;
  ~Pcm() { close(); }
  Pcm(const Pcm&) = delete;
  Pcm& operator=(const Pcm&) = delete;
  // 0 or ALSA's error code.
  int open(const std::string& name, EDataFlow flow) {
    close();
    const int err = snd_pcm_open(&pcm_, name.c_str(), direction(flow), SND_PCM_NONBLOCK);
    if (err < 0) pcm_ = nullptr;
    return err;
  }
  void close() {
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }
  snd_pcm_t* get() const { return pcm_; }

 private:
  snd_pcm_t* pcm_ = nullptr;
};

// Sets the access, format, channels and rate; false when the device refuses one.
bool set_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const WAVEFORMATEXTENSIBLE& f, bool exact_rate) {
  const snd_pcm_format_t format = alsa_format(f);
  if (format == SND_PCM_FORMAT_UNKNOWN) return false;
  if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
  if (snd_pcm_hw_params_set_format(pcm, hw, format) < 0) return false;
  if (snd_pcm_hw_params_set_channels(pcm, hw, f.Format.nChannels) < 0) return false;
  if (exact_rate) {
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 0);
    return snd_pcm_hw_params_set_rate(pcm, hw, f.Format.nSamplesPerSec, 0) == 0;
  }
  unsigned rate = f.Format.nSamplesPerSec;
  return snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) == 0 && rate == f.Format.nSamplesPerSec;
}

class AlsaPort : public Port {
 public:
  AlsaPort(EDataFlow flow, const WAVEFORMATEXTENSIBLE& f) : flow_(flow), format_(f) {}
  ~AlsaPort() override {
    stop();
    if (stop_fd_ >= 0) ::close(stop_fd_);
    if (served_fd_ >= 0) ::close(served_fd_);
  }

  HRESULT open(const std::string& name, bool exclusive, REFERENCE_TIME duration, UINT32* aligned) {
    if (pcm_.open(name, flow_) < 0) return exclusive ? AUDCLNT_E_DEVICE_IN_USE : AUDCLNT_E_SERVICE_NOT_RUNNING;
    name_ = name;
    snd_pcm_t* pcm = pcm_.get();
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if (!set_format(pcm, hw, format_, exclusive)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    const DWORD rate = format_.Format.nSamplesPerSec;
    snd_pcm_uframes_t period = frames_of(exclusive && duration ? duration : kDefaultPeriod, rate);
    if (exclusive) {
      // The hardware takes the period asked or tells the nearest one it takes.
      if (snd_pcm_hw_params_test_period_size(pcm, hw, period, 0) < 0) {
        snd_pcm_uframes_t near = period;
        if (snd_pcm_hw_params_set_period_size_near(pcm, hw, &near, nullptr) < 0) return AUDCLNT_E_BUFFER_SIZE_ERROR;
        *aligned = static_cast<UINT32>(near);
        return AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED;
      }
      snd_pcm_hw_params_set_period_size(pcm, hw, period, 0);
    } else {
      snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    }
    // Exclusive streams write a period per period into two. Shared streams fill up what is free
    // when woken, which leaves the queue out of step with the device's periods: with four the
    // device holds more than a period at every wake-up.
    snd_pcm_uframes_t buffer = (exclusive ? 2 : 4) * period;
    if (snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0) return AUDCLNT_E_BUFFER_SIZE_ERROR;
    if (snd_pcm_hw_params(pcm, hw) < 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    snd_pcm_uframes_t boundary = 0;
    snd_pcm_sw_params_get_boundary(sw, &boundary);
    snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary);  // started by Start only
    if (snd_pcm_sw_params(pcm, sw) < 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    if (snd_pcm_prepare(pcm) < 0) return AUDCLNT_E_DEVICE_INVALIDATED;

    period_ = static_cast<UINT32>(period);
    buffer_ = exclusive ? period_ : static_cast<UINT32>(buffer);
    device_buffer_ = static_cast<UINT32>(buffer);
    packet_.assign(static_cast<std::size_t>(period_) * format_.Format.nBlockAlign, 0);
    stop_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    served_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const int n = snd_pcm_poll_descriptors_count(pcm);
    if (stop_fd_ < 0 || served_fd_ < 0 || n <= 0) return E_FAIL;
    fds_.resize(static_cast<std::size_t>(n) + 1);
    snd_pcm_poll_descriptors(pcm, fds_.data(), static_cast<unsigned>(n));
    fds_[static_cast<std::size_t>(n)] = pollfd{stop_fd_, POLLIN, 0};
    return S_OK;
  }

  UINT32 buffer_frames() const override { return buffer_; }
  REFERENCE_TIME latency() const override {
    return static_cast<REFERENCE_TIME>(1e7 * device_buffer_ / format_.Format.nSamplesPerSec);
  }

  HRESULT start(HANDLE event) override {
    if (snd_pcm_state(pcm_.get()) == SND_PCM_STATE_SETUP) snd_pcm_prepare(pcm_.get());
    if (snd_pcm_start(pcm_.get()) < 0 && flow_ == eCapture) return AUDCLNT_E_DEVICE_INVALIDATED;
    stopping_ = false;
    pump_ = std::thread([this, event] { pump(event); });
    return S_OK;
  }

  HRESULT stop() override {
    if (!pump_.joinable()) return S_FALSE;
    stopping_ = true;
    const std::uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
    pump_.join();
    std::uint64_t v;
    (void)!::read(stop_fd_, &v, sizeof v);
    snd_pcm_drop(pcm_.get());
    snd_pcm_prepare(pcm_.get());
    return S_OK;
  }

  UINT32 padding() override {
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_.get());
    if (avail < 0) avail = flow_ == eRender ? device_buffer_ : 0;  // after an xrun everything has played
    if (flow_ == eCapture) return static_cast<UINT32>(avail);
    const auto queued = static_cast<snd_pcm_sframes_t>(device_buffer_) - avail;
    return static_cast<UINT32>(std::clamp<snd_pcm_sframes_t>(queued, 0, buffer_));
  }

  UINT32 capacity() const override { return buffer_; }

  HRESULT write(const BYTE* data, UINT32 frames) override {
    snd_pcm_t* pcm = pcm_.get();
    UINT32 done = 0;
    while (done < frames) {
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm, data + static_cast<std::size_t>(done) * format_.Format.nBlockAlign, frames - done);
      if (n >= 0) {
        done += static_cast<UINT32>(n);
        continue;
      }
      if (n == -EAGAIN) break;  // the device is full: the rest is dropped
      if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) return lost(static_cast<int>(n));
      // The device stands prepared and empty now; a hardware device refuses to start empty, so
      // it starts once what follows is queued.
      if (n == -EPIPE) {
        restart_ = true;
        diagnose(Diagnostic::Warning, "[wasapi] Underrun on %s: playing on", name_.c_str());
      }
    }
    if (restart_ && pump_.joinable() && !stopping_) {
      const int err = snd_pcm_start(pcm);
      if (err == 0 || err == -EBADFD) restart_ = false;  // started, or running already
    }
    served();
    return S_OK;
  }

  HRESULT read_packet(BYTE** data, UINT32* frames) override {
    *data = nullptr;
    *frames = 0;
    snd_pcm_t* pcm = pcm_.get();
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    if (avail < 0) {
      if (snd_pcm_recover(pcm, static_cast<int>(avail), 1) < 0) return lost(static_cast<int>(avail));
      if (avail == -EPIPE) diagnose(Diagnostic::Warning, "[wasapi] Overrun on %s: recording on", name_.c_str());
      // A capture device starts empty: it fills as it records.
      snd_pcm_start(pcm);
      avail = 0;
    }
    if (avail < static_cast<snd_pcm_sframes_t>(period_)) {
      served();
      return AUDCLNT_S_BUFFER_EMPTY;
    }
    const snd_pcm_sframes_t n = snd_pcm_readi(pcm, packet_.data(), period_);
    if (n <= 0) {
      served();
      return AUDCLNT_S_BUFFER_EMPTY;
    }
    *data = packet_.data();
    *frames = static_cast<UINT32>(n);
    return S_OK;
  }

  HRESULT release_packet(UINT32) override {
    served();
    return S_OK;
  }

 private:
  // The device failed for good (unplugged): said once.
  HRESULT lost(int err) {
    if (!lost_) diagnose(Diagnostic::Warning, "[wasapi] %s is gone: %s", name_.c_str(), snd_strerror(err));
    lost_ = true;
    return AUDCLNT_E_DEVICE_INVALIDATED;
  }

  void served() {
    const std::uint64_t one = 1;
    (void)!::write(served_fd_, &one, sizeof one);
  }

  // Signals the event when the device is ready, then waits until the stream served it (or two
  // periods passed), and never more often than twice a period: some ALSA devices (such as "null")
  // are always ready.
  void pump(HANDLE event) {
    realtime_thread_starts();
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(static_cast<std::int64_t>(1e6 * period_ / format_.Format.nSamplesPerSec));
    const int wait_ms = std::max(1, static_cast<int>(2 * period.count() / 1000));
    snd_pcm_t* pcm = pcm_.get();
    const unsigned n = static_cast<unsigned>(fds_.size() - 1);
    auto last = clock::now() - period;
    // The pump stands for the sound card's interrupt: it runs at the audio thread's priority.
    DWORD task = 0;
    HANDLE registration = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
    while (!stopping_) {
      if (::poll(fds_.data(), n + 1, 1000) < 0 && errno != EINTR) break;
      if (fds_[n].revents & POLLIN) break;
      unsigned short revents = 0;
      snd_pcm_poll_descriptors_revents(pcm, fds_.data(), n, &revents);
      if ((revents & (POLLIN | POLLOUT | POLLERR)) == 0) continue;
      const auto next = last + period / 2;
      if (clock::now() < next) std::this_thread::sleep_until(next);
      last = clock::now();
      if (event) SetEvent(event);
      pollfd wait[2] = {{served_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      if (::poll(wait, 2, wait_ms) > 0 && (wait[0].revents & POLLIN)) {
        std::uint64_t v;
        (void)!::read(served_fd_, &v, sizeof v);
      }
    }
    if (registration) AvRevertMmThreadCharacteristics(registration);
  }

  EDataFlow flow_;
  WAVEFORMATEXTENSIBLE format_;
  Pcm pcm_;
  std::string name_;
  bool restart_ = false;  // audio thread only
  bool lost_ = false;     // audio thread only
  UINT32 period_ = 0;
  UINT32 buffer_ = 0;
  UINT32 device_buffer_ = 0;
  std::vector<BYTE> packet_;
  std::vector<pollfd> fds_;
  int stop_fd_ = -1;
  int served_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread pump_;
};

class AlsaEndpoint : public Endpoint {
 public:
  AlsaEndpoint(const std::wstring& id, const std::wstring& name, EDataFlow flow, std::string shared_pcm, std::string exclusive_pcm)
      : Endpoint(id, name, flow), shared_pcm_(std::move(shared_pcm)), exclusive_pcm_(std::move(exclusive_pcm)) {}

  WAVEFORMATEXTENSIBLE mix_format() override { return make_wave_format(2, 48000, 32, 32, true); }

  void periods(REFERENCE_TIME* d, REFERENCE_TIME* m) override {
    *d = kDefaultPeriod;
    *m = 3 * kMinimumPeriodFloor;
    Pcm pcm;
    if (pcm.open(exclusive_pcm_, flow()) < 0) return;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned us = 0;
    if (snd_pcm_hw_params_any(pcm.get(), hw) >= 0 && snd_pcm_hw_params_get_period_time_min(hw, &us, nullptr) >= 0) {
      *m = std::clamp<REFERENCE_TIME>(static_cast<REFERENCE_TIME>(us) * 10, kMinimumPeriodFloor, kDefaultPeriod);
    }
  }

  HRESULT supports_exclusive(const WAVEFORMATEXTENSIBLE& f) override {
    std::lock_guard<std::mutex> lock(probe_mutex_);
    const HRESULT opened = open_probe_locked();
    if (opened != S_OK) return opened;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    return set_format(probe_.get(), hw, f, true) ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT;
  }

  void end_probing() override {
    std::lock_guard<std::mutex> lock(probe_mutex_);
    probe_.close();
  }

  // The driver's preferred format: stereo (or the fewest channels the device opens with, when it
  // does not open with two) at 48 or 44.1 kHz in the widest integer samples it takes.
  bool format_property(const PROPERTYKEY& key, std::vector<BYTE>* value) override {
    if (!(key == PKEY_AudioEngine_OEMFormat)) return false;
    const WORD channels = native_channels();
    for (DWORD rate : {48000u, 44100u}) {
      for (WORD bits : {32, 24, 16}) {
        const auto f = make_wave_format(channels, rate, bits, bits, false);
        if (supports_exclusive(f) == S_OK) {
          end_probing();
          value->assign(reinterpret_cast<const BYTE*>(&f), reinterpret_cast<const BYTE*>(&f) + sizeof f);
          return true;
        }
      }
    }
    end_probing();
    return false;
  }

  HRESULT open(const OpenRequest& request, std::unique_ptr<Port>* port, UINT32* aligned) override {
    auto p = std::make_unique<AlsaPort>(flow(), request.format);
    const HRESULT hr = p->open(request.exclusive ? exclusive_pcm_ : shared_pcm_, request.exclusive, request.duration, aligned);
    if (FAILED(hr)) return hr;
    *port = std::move(p);
    return S_OK;
  }

 private:
  // Opens the probe device unless it is open: S_OK; AUDCLNT_E_DEVICE_IN_USE when another program
  // holds it (said once until it opens again); AUDCLNT_E_UNSUPPORTED_FORMAT when it does not open.
  HRESULT open_probe_locked() {
    if (probe_.get()) return S_OK;
    const int err = probe_.open(exclusive_pcm_, flow());
    if (err == 0) {
      busy_told_ = false;
      return S_OK;
    }
    if (err != -EBUSY) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    if (!busy_told_) {
      diagnose(Diagnostic::Error, "[wasapi] %s is in use by another program: %s", exclusive_pcm_.c_str(), snd_strerror(err));
    }
    busy_told_ = true;
    return AUDCLNT_E_DEVICE_IN_USE;
  }

  // Two channels where the device takes two, else the count of its range nearest to two.
  WORD native_channels() {
    std::lock_guard<std::mutex> lock(probe_mutex_);
    if (open_probe_locked() != S_OK) return 2;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned low = 2, high = 2;
    if (snd_pcm_hw_params_any(probe_.get(), hw) < 0 || snd_pcm_hw_params_get_channels_min(hw, &low) < 0 ||
        snd_pcm_hw_params_get_channels_max(hw, &high) < 0) {
      return 2;
    }
    return static_cast<WORD>(std::clamp(2u, low, std::max(low, high)));
  }

  std::string shared_pcm_;
  std::string exclusive_pcm_;
  std::mutex probe_mutex_;
  Pcm probe_;
  bool busy_told_ = false;
};

std::string hint_text(void* hint, const char* field) {
  char* value = snd_device_name_get_hint(hint, field);
  if (!value) return {};
  std::string text = value;
  std::free(value);
  return text;
}

}  // namespace

std::shared_ptr<Endpoint> make_alsa_endpoint(const std::wstring& id, const std::wstring& name, EDataFlow flow,
                                             const std::string& shared_pcm, const std::string& exclusive_pcm) {
  return std::make_shared<AlsaEndpoint>(id, name, flow, shared_pcm, exclusive_pcm);
}

std::vector<AlsaDevice> list_alsa_devices() {
  std::vector<AlsaDevice> out;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) return out;
  for (void** h = hints; *h != nullptr; ++h) {
    const std::string name = hint_text(*h, "NAME");
    const bool is_default = name == "default";
    const bool is_hw = name.compare(0, 3, "hw:") == 0;
    if (!is_default && !is_hw) continue;
    std::string desc = hint_text(*h, "DESC");
    desc = desc.substr(0, desc.find('\n'));
    if (desc.empty()) desc = name;
    const std::string io = hint_text(*h, "IOID");
    const std::string card = is_hw ? name.substr(3) : std::string();
    for (EDataFlow flow : {eRender, eCapture}) {
      if (!io.empty() && io != (flow == eRender ? "Output" : "Input")) continue;
      AlsaDevice d;
      d.id = widen(std::string(flow == eRender ? "alsa:out:" : "alsa:in:") + name);
      d.name = widen(desc);
      d.flow = flow;
      d.exclusive_pcm = name;
      d.shared_pcm = is_default ? name : std::string("plug:'") + (flow == eRender ? "dmix:" : "dsnoop:") + card + "'";
      out.push_back(d);
    }
  }
  snd_device_name_free_hint(hints);
  return out;
}

}  // namespace platform::wasapi::detail
