// The virtual endpoints: a render endpoint that plays in real time and keeps what it was given,
// and a capture endpoint that records a test signal in real time.
#include "platform/wasapi/Event.h"
#include "platform/wasapi/Internal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <thread>

namespace platform::wasapi::detail {
namespace {

using clock = std::chrono::steady_clock;

constexpr double kSignalFrequency = 440.0;
constexpr float kSignalAmplitude = 0.5f;
// The slots form a ring of this size. With periods of 480 frames at 48 kHz it holds 8 × 10 ms = 80
// ms of sound.
constexpr int kCapturePackets = 8;  // packets the capture side holds before it drops new ones

// Used when the spec brings no predicate of its own. Floats are decided first; whatever is left
// must be integer PCM. A 32-bit container may carry 24 or 32 valid bits, so 24 in 32 passes while
// 16 in 32 is refused.
bool default_exclusive_format(const WAVEFORMATEXTENSIBLE& f) {
  const DWORD rate = f.Format.nSamplesPerSec;
  if (rate != 44100 && rate != 48000 && rate != 88200 && rate != 96000) return false;
  if (f.Format.nChannels != 1 && f.Format.nChannels != 2) return false;
  const WORD bits = f.Format.wBitsPerSample, valid = valid_bits(f);
  if (is_float(f)) return bits == 32 && valid == 32;
  if (f.SubFormat != KSDATAFORMAT_SUBTYPE_PCM) return false;
  return (bits == 16 && valid == 16) || (bits == 24 && valid == 24) || (bits == 32 && (valid == 24 || valid == 32));
}

// Whether streams started from now on keep real time or wait for a test to step them.
std::atomic<bool> g_stepped{false};

class Clock;

// The started clocks of one endpoint that a test steps.
class SteppedClocks {
 public:
  // Registers a started clock. Blocks while a step runs on this endpoint, so a new stream joins
  // between steps and not in the middle of one.
  void add(Clock* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    clocks_.push_back(c);
  }
  // Waits for a step in progress: once it returns, the clock's work is not run again.
  void remove(Clock* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    clocks_.erase(std::remove(clocks_.begin(), clocks_.end(), c), clocks_.end());
  }
  // Defined below Clock, because it calls into the complete type.
  int step(int periods);

 private:
  // Held for the whole of a step, ticks included. A tick must therefore not start or stop a clock
  // of the same endpoint: that would lock this mutex a second time on the same thread.
  std::mutex mutex_;
  std::vector<Clock*> clocks_;
};

// Runs `tick` once per period of real time on a thread of its own until stopped; or, when the
// endpoints are stepped, once per period that a test steps, on the test's thread.
class Clock {
 public:
  // The registry must outlive the clock, which keeps a reference to it and unregisters through it.
  explicit Clock(SteppedClocks& stepped) : stepped_(stepped) {}
  ~Clock() { stop(); }

  template <class F>
  void start(clock::duration period, F tick) {
    // A restart first ends the previous run, so at most one thread or one registration exists per
    // clock.
    stop();
    // The mode is read once per start. A clock that is already running keeps its mode until it is
    // started again.
    if (g_stepped.load()) {
      tick_ = tick;
      stepped_.add(this);
      registered_ = true;
      return;
    }
    stopping_ = false;
    // The clock stands for the device's interrupt, like the ALSA pumps.
    thread_ = std::thread([this, period, tick]() mutable {
      realtime_thread_starts();
      // Deadlines are absolute and advance by whole periods, so the time a tick takes does not add
      // up to drift.
      auto next = clock::now() + period;
      std::unique_lock<std::mutex> lock(mutex_);
      // The wait returns true only when stopping_ is set; false means that the deadline came and a
      // tick is due.
      while (!condition_.wait_until(lock, next, [this] { return stopping_; })) {
        // The tick runs unlocked so that stop() can set stopping_ meanwhile; stop() then waits in
        // join() until the tick has finished.
        lock.unlock();
        tick();
        lock.lock();
        next += period;
        const auto now = clock::now();
        // Small delays are caught up by ticks in quick succession. With a 10 ms period, a clock
        // more than 40 ms behind its next deadline drops the lost ticks and goes on 10 ms from
        // now.
        if (now > next + 4 * period) next = now + period;  // fell far behind: no burst of events
      }
    });
  }

  // May be called repeatedly and on a clock that was never started. After it returns no tick is
  // running and none will follow, in either mode. It must not be called from inside a tick, since
  // it waits for that tick to end.
  void stop() {
    if (registered_) {
      stepped_.remove(this);
      registered_ = false;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex, so the clock thread cannot check the flag, miss the notification and
      // then sleep until its deadline.
      stopping_ = true;
    }
    condition_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // One stepped period.
  void tick() { tick_(); }

 private:
  SteppedClocks& stepped_;
  std::function<void()> tick_;
  bool registered_ = false;
  std::mutex mutex_;
  std::condition_variable condition_;
  bool stopping_ = false;
  std::thread thread_;
};

// Periods are the outer loop, so streams advance side by side: two clocks stepped by 3 run A B A B
// A B. The result is the number of clocks, not of ticks, and is the same when `periods` is 0.
int SteppedClocks::step(int periods) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < periods; ++i) {
    for (Clock* c : clocks_) c->tick();
  }
  return static_cast<int>(clocks_.size());
}

// Computed in floating point, which avoids integer overflow, then cut to whole nanoseconds: 480
// frames at 48000 Hz give 10,000,000 ns.
clock::duration duration_of(UINT32 frames, DWORD rate) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * frames / rate));
}

// Holds what outlives a single stream: the spec, the stepped clocks and the ring of received
// bytes. Ports keep a plain reference to their endpoint, so it has to live longer than they do.
class VirtualEndpoint : public Endpoint {
 public:
  explicit VirtualEndpoint(const testing::EndpointSpec& spec) : Endpoint(spec.id, spec.name, spec.flow), spec_(spec) {}

  WAVEFORMATEXTENSIBLE mix_format() override { return spec_.mix_format; }
  void periods(REFERENCE_TIME* d, REFERENCE_TIME* m) override {
    *d = spec_.default_period;
    *m = spec_.minimum_period;
  }
  HRESULT supports_exclusive(const WAVEFORMATEXTENSIBLE& f) override {
    const bool ok = spec_.exclusive_formats ? spec_.exclusive_formats(f) : default_exclusive_format(f);
    return ok ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT;
  }
  bool format_property(const PROPERTYKEY& key, std::vector<BYTE>* value) override {
    // Any key other than the OEM one is answered with the device format.
    const auto& bytes = key == PKEY_AudioEngine_OEMFormat ? spec_.oem_format : spec_.device_format;
    if (bytes.empty()) return false;
    *value = bytes;
    return true;
  }
  HRESULT open(const OpenRequest& request, std::unique_ptr<Port>* port, UINT32* aligned) override;

  // What the render side was given, kept for the test interface.
  void prepare_keep(const WAVEFORMATEXTENSIBLE& f) {
    std::lock_guard<std::mutex> lock(keep_mutex_);
    // Seconds are cut to whole frames before the multiplication by the frame size, so the ring
    // never splits a frame at its end. 10 s of 48 kHz stereo float take 480000 × 8 = 3,840,000
    // bytes.
    const std::size_t capacity =
        static_cast<std::size_t>(spec_.keep_seconds * f.Format.nSamplesPerSec) * f.Format.nBlockAlign;
    // A stream opened again in the same format keeps the earlier bytes and appends to them;
    // another format or size empties the ring.
    if (!same_format(f, keep_format_) || ring_.size() != capacity) {
      keep_format_ = f;
      ring_.assign(capacity, 0);
      ring_start_ = ring_used_ = 0;
    }
  }
  // Appends to the ring and overwrites the oldest bytes when it is full. With capacity 8, start 0
  // and 6 bytes used, 4 new bytes go to positions 6, 7, 0 and 1; the start then moves to 2 and 8
  // bytes are in use.
  void keep(const BYTE* data, std::size_t n) {
    std::lock_guard<std::mutex> lock(keep_mutex_);
    const std::size_t capacity = ring_.size();
    // A ring of size zero keeps nothing; going on would take a remainder by zero.
    if (capacity == 0) return;
    // Of a block larger than the ring only the tail can survive, so the rest is skipped before
    // copying.
    if (n > capacity) {
      data += n - capacity;
      n = capacity;
    }
    std::size_t at = (ring_start_ + ring_used_) % capacity;
    for (std::size_t done = 0; done < n;) {
      const std::size_t run = std::min(n - done, capacity - at);
      std::memcpy(ring_.data() + at, data + done, run);
      done += run;
      at = (at + run) % capacity;
    }
    ring_used_ += n;
    if (ring_used_ > capacity) {
      ring_start_ = (ring_start_ + ring_used_ - capacity) % capacity;
      ring_used_ = capacity;
    }
  }
  // Unrolls the ring, oldest byte first, and empties it. The format stays, so a second take gives
  // no bytes but still the format of the last stream.
  testing::Received take() {
    std::lock_guard<std::mutex> lock(keep_mutex_);
    testing::Received r;
    r.format = keep_format_;
    r.bytes.resize(ring_used_);
    for (std::size_t i = 0; i < ring_used_; ++i) r.bytes[i] = ring_[(ring_start_ + i) % ring_.size()];
    ring_start_ = ring_used_ = 0;
    return r;
  }

  const testing::EndpointSpec& spec() const { return spec_; }
  SteppedClocks& stepped() { return stepped_; }

 private:
  testing::EndpointSpec spec_;
  SteppedClocks stepped_;
  std::mutex keep_mutex_;
  WAVEFORMATEXTENSIBLE keep_format_{};
  std::vector<BYTE> ring_;
  std::size_t ring_start_ = 0;
  std::size_t ring_used_ = 0;
};

// Models the device queue as a count of frames. The bytes themselves go to the endpoint's ring at
// the moment of writing, so a test can take them before they have been "played".
class VirtualRenderPort : public Port {
 public:
  VirtualRenderPort(VirtualEndpoint& e, const WAVEFORMATEXTENSIBLE& f, UINT32 period, UINT32 buffer, bool exclusive)
      : endpoint_(e),
        format_(f),
        period_(period),
        buffer_(buffer),
        queue_limit_(exclusive ? 2 * buffer : buffer),
        clock_(e.stepped()) {}
  ~VirtualRenderPort() override { clock_.stop(); }

  UINT32 buffer_frames() const override { return buffer_; }
  REFERENCE_TIME latency() const override {
    return static_cast<REFERENCE_TIME>(1e7 * buffer_ / format_.Format.nSamplesPerSec);
  }
  HRESULT start(HANDLE event) override {
    clock_.start(duration_of(period_, format_.Format.nSamplesPerSec), [this, event] {
      // While the endpoint is paused or gone, the queue stands still and the client gets no event.
      if (!endpoint_.present() || endpoint_.paused()) return;
      UINT32 q = queued_.load();
      // Takes one period off the queue, but not below zero: 300 queued frames with a period of 480
      // become 0. The exchange is retried with the fresh value when a write came in between, so
      // frames added by the client are not lost.
      while (!queued_.compare_exchange_weak(q, q > period_ ? q - period_ : 0)) {
      }
      // Signalled after the queue has shrunk, so a woken client already sees the new room. An
      // empty queue signals too.
      if (event) SetEvent(event);
    });
    return S_OK;
  }
  HRESULT stop() override {
    clock_.stop();
    return S_OK;
  }
  // An exclusive queue can hold two buffers; the report is capped so that buffer size minus
  // padding does not go below zero.
  UINT32 padding() override { return std::min(queued_.load(), buffer_); }
  UINT32 capacity() const override { return buffer_; }
  HRESULT write(const BYTE* data, UINT32 frames) override {
    // A refused write leaves both the queue and the kept bytes as they were. Between this check
    // and the addition the clock can only lower the count, so the limit holds as long as one
    // thread writes.
    if (queued_.load() + frames > queue_limit_) return AUDCLNT_E_BUFFER_TOO_LARGE;
    endpoint_.keep(data, static_cast<std::size_t>(frames) * format_.Format.nBlockAlign);
    queued_ += frames;
    return S_OK;
  }
  HRESULT read_packet(BYTE**, UINT32*) override { return AUDCLNT_E_WRONG_ENDPOINT_TYPE; }
  HRESULT release_packet(UINT32) override { return AUDCLNT_E_WRONG_ENDPOINT_TYPE; }

 private:
  VirtualEndpoint& endpoint_;
  WAVEFORMATEXTENSIBLE format_;
  UINT32 period_;
  UINT32 buffer_;
  UINT32 queue_limit_;
  std::atomic<UINT32> queued_{0};
  // Declared last and so destroyed first, while the members that its tick uses still exist.
  Clock clock_;
};

// A ring of packets of one period each, filled by the clock and emptied by the client. The mutex
// guards head_ and count_; the packet bytes are handed over by raising and lowering count_.
class VirtualCapturePort : public Port {
 public:
  VirtualCapturePort(VirtualEndpoint& e, const WAVEFORMATEXTENSIBLE& f, UINT32 period, UINT32 buffer)
      : endpoint_(e),
        format_(f),
        period_(period),
        buffer_(buffer),
        packets_(static_cast<std::size_t>(kCapturePackets) * period * f.Format.nBlockAlign),
        clock_(e.stepped()) {}
  ~VirtualCapturePort() override { clock_.stop(); }

  UINT32 buffer_frames() const override { return buffer_; }
  REFERENCE_TIME latency() const override {
    return static_cast<REFERENCE_TIME>(1e7 * period_ / format_.Format.nSamplesPerSec);
  }
  HRESULT start(HANDLE event) override {
    clock_.start(duration_of(period_, format_.Format.nSamplesPerSec), [this, event] {
      if (!endpoint_.present() || endpoint_.paused()) return;
      int slot;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ == kCapturePackets) return;  // nobody reads: the new packet is lost
        // The slot stays right even if the client releases a packet during the fill: head_ goes up
        // by one and count_ down by one, so their sum keeps its remainder. A lost packet does not
        // advance the phase either, so the sine goes on without a jump.
        slot = (head_ + count_) % kCapturePackets;
      }
      // Filled outside the lock, so readers do not wait. The slot lies beyond count_ and no reader
      // is given it until the count is raised below.
      fill(slot_data(slot));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
      }
      if (event) SetEvent(event);
    });
    return S_OK;
  }
  HRESULT stop() override {
    clock_.stop();
    return S_OK;
  }
  UINT32 padding() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<UINT32>(count_) * period_;
  }
  UINT32 capacity() const override { return 0; }
  HRESULT write(const BYTE*, UINT32) override { return AUDCLNT_E_WRONG_ENDPOINT_TYPE; }
  // Hands out a pointer into the ring without removing the packet. The bytes stay untouched until
  // release_packet; reading again before that gives the same packet.
  HRESULT read_packet(BYTE** data, UINT32* frames) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) {
      *data = nullptr;
      *frames = 0;
      return AUDCLNT_S_BUFFER_EMPTY;
    }
    *data = slot_data(head_);
    *frames = period_;
    return S_OK;
  }
  HRESULT release_packet(UINT32 frames) override {
    // Zero frames mean that the client did not consume the packet; it stays at the head to be read
    // again.
    if (frames == 0) return S_OK;
    std::lock_guard<std::mutex> lock(mutex_);
    // Packets are given back whole: with a period of 480, releasing 200 frames is refused and the
    // packet stays.
    if (count_ == 0 || frames != period_) return AUDCLNT_E_INVALID_SIZE;
    head_ = (head_ + 1) % kCapturePackets;
    --count_;
    return S_OK;
  }

 private:
  BYTE* slot_data(int slot) { return packets_.data() + static_cast<std::size_t>(slot) * period_ * format_.Format.nBlockAlign; }

  // One packet of the test signal, the same on every channel.
  void fill(BYTE* at) {
    // The phase advance per frame in radians, about 0.0576 at 48 kHz, or some 109 frames per
    // cycle.
    const double step = 2.0 * M_PI * kSignalFrequency / format_.Format.nSamplesPerSec;
    const int bytes = format_.Format.wBitsPerSample / 8;
    for (UINT32 i = 0; i < period_; ++i) {
      const float v = kSignalAmplitude * static_cast<float>(std::sin(phase_));
      // Wrapped to one turn, so precision does not fade in long recordings. The phase carries over
      // between packets, which joins them without a click.
      phase_ = std::fmod(phase_ + step, 2.0 * M_PI);
      for (WORD c = 0; c < format_.Format.nChannels; ++c) {
        write_sample(at, format_, v);
        at += bytes;
      }
    }
  }

  VirtualEndpoint& endpoint_;
  WAVEFORMATEXTENSIBLE format_;
  UINT32 period_;
  UINT32 buffer_;
  std::vector<BYTE> packets_;
  std::mutex mutex_;
  int head_ = 0;
  int count_ = 0;
  double phase_ = 0;
  Clock clock_;
};

// Turns a requested duration into a period and a buffer size, then makes the port for the
// endpoint's direction. On an error no port is set.
HRESULT VirtualEndpoint::open(const OpenRequest& request, std::unique_ptr<Port>* port, UINT32* aligned) {
  const DWORD rate = request.format.Format.nSamplesPerSec;
  UINT32 period, buffer;
  if (request.exclusive) {
    period = frames_of(request.duration ? request.duration : spec_.default_period, rate);
    if (period == 0) return AUDCLNT_E_BUFFER_SIZE_ERROR;
    // An alignment of 0 in the spec counts as 1, which also keeps the division below valid.
    const UINT32 a = std::max<UINT32>(spec_.alignment, 1);
    // A misaligned period is rounded up and reported for the caller to ask again: 480 frames at an
    // alignment of 128 give (480 + 127) / 128 × 128 = 512.
    if (period % a != 0) {
      *aligned = (period + a - 1) / a * a;
      return AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED;
    }
    buffer = period;
  } else {
    // A shared stream runs at the endpoint's own period, and its buffer holds at least two of
    // them. At 48 kHz with 10 ms periods, a request of 0 gives 960 frames and one of 50 ms gives
    // 2400.
    period = std::max<UINT32>(frames_of(spec_.default_period, rate), 1);
    buffer = std::max(frames_of(request.duration, rate), 2 * period);
  }
  if (flow() == eRender) {
    prepare_keep(request.format);
    *port = std::make_unique<VirtualRenderPort>(*this, request.format, period, buffer, request.exclusive);
  } else {
    *port = std::make_unique<VirtualCapturePort>(*this, request.format, period, buffer);
  }
  return S_OK;
}

}  // namespace

std::shared_ptr<Endpoint> make_virtual_endpoint(const testing::EndpointSpec& spec) {
  return std::make_shared<VirtualEndpoint>(spec);
}

// An endpoint of another kind gives an empty record instead of an error.
testing::Received take_virtual_output(Endpoint& endpoint) {
  auto* v = dynamic_cast<VirtualEndpoint*>(&endpoint);
  return v ? v->take() : testing::Received{};
}

void set_stepped_clock(bool stepped) { g_stepped.store(stepped); }

// Endpoints of other kinds are not stepped and count as 0 streams.
int step_virtual_endpoint(Endpoint& endpoint, int periods) {
  auto* v = dynamic_cast<VirtualEndpoint*>(&endpoint);
  return v ? v->stepped().step(periods) : 0;
}

}  // namespace platform::wasapi::detail
