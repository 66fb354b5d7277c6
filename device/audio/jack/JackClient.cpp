/*
 * Talks to a running JACK server as a client with up to two input and two output ports. Control
 * calls change atomics that the process callback reads, then wait on the count of ended cycles
 * before they release what was replaced. Events go the other way: a callback records what
 * happened, posts the wake-up, and a waiting thread collects it. Once the server has gone, `gone_`
 * ends the waits and keeps ports from being unregistered.
 */
#include "device/audio/jack/JackClient.h"

#include "common/logger/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

namespace yoreva::device::audio::jack {

namespace {

constexpr const char* kClientName = "YOREVA";
constexpr const char* kPortNames[2][JackClient::kChannels] = {{"in_1", "in_2"}, {"out_1", "out_2"}};
// The longest wait for the server to publish a change of the graph: many cycles of any buffer size.
constexpr auto kGraphSettleLimit = std::chrono::milliseconds(500);

// libjack's own messages: to the log at Debug severity, or nowhere while the worker retries.
thread_local bool t_quiet = false;
// libjack may call this on its own threads, and the log takes a lock, so a cancellation must not
// strike while the record is written.
void log_jack_message(const char* text) {
  RunUncancelled([text] {
    if (!t_quiet) LOG(log::Debug, "[jack] libjack: %s", text ? text : "");
  });
}
// The message handlers belong to the whole process, not to a client, so the comma expression
// installs them once and then yields true.
const bool g_messages_logged = (jack_set_error_function(&log_jack_message), jack_set_info_function(&log_jack_message), true);

// Silences libjack on the calling thread only and restores the earlier value at scope end, so
// nested uses work and other threads keep logging.
class Quiet {
 public:
  explicit Quiet(bool quiet) : was_(t_quiet) { t_quiet = quiet; }
  ~Quiet() { t_quiet = was_; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  bool was_;
};

// JACK ends the list with a null pointer and gives null for an empty one. The names are copied
// first because jack_free releases the list.
std::vector<std::string> take_names(const char** names) {
  std::vector<std::string> list;
  if (!names) return list;
  for (const char** n = names; *n; ++n) list.emplace_back(*n);
  jack_free(names);
  return list;
}

}  // namespace

// --- the wake-up ---

JackWake::JackWake() { sem_init(&semaphore_, 0, 0); }
JackWake::~JackWake() { sem_destroy(&semaphore_); }

void JackWake::Post() noexcept { sem_post(&semaphore_); }

bool JackWake::Wait(std::chrono::milliseconds limit) {
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  // The sum may pass one second and is split again below: 900,000,000 ns plus a limit of 250 ms
  // gives 1,150,000,000, so one second is carried and 150,000,000 ns stay.
  const auto ns = static_cast<long long>(until.tv_nsec) + std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
  until.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  until.tv_nsec = static_cast<long>(ns % 1000000000LL);
  int result;
  // The deadline is absolute, so a retry after a signal does not lengthen the wait, and the
  // monotonic clock ignores changes of the wall time.
  while ((result = sem_clockwait(&semaphore_, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR) {
  }
  if (result != 0) return false;
  // Several posts become one wake-up. The events themselves sit in atomics, so nothing is lost as
  // long as the caller looks at all of them after each true result.
  while (sem_trywait(&semaphore_) == 0) {
  }
  return true;
}

// --- the client ---

std::unique_ptr<JackClient> JackClient::Open(JackWake& wake, jack_status_t* status, bool quiet) {
  (void)g_messages_logged;
  const Quiet hush(quiet);
  jack_status_t result = static_cast<jack_status_t>(0);
  jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, &result);
  if (status) *status = result;
  if (!client) return nullptr;
  return std::unique_ptr<JackClient>(new JackClient(client, wake));
}

// The callbacks are set here because JACK wants them in place before the client is activated. The
// name is read back since the server may have altered the one asked for, and FullName depends on
// it.
JackClient::JackClient(jack_client_t* client, JackWake& wake) : client_(client), wake_(wake) {
  if (const char* name = jack_get_client_name(client_)) name_ = name;
  jack_set_process_callback(client_, &JackClient::OnProcess, this);
  jack_set_buffer_size_callback(client_, &JackClient::OnBufferSize, this);
  jack_set_sample_rate_callback(client_, &JackClient::OnSampleRate, this);
  jack_set_xrun_callback(client_, &JackClient::OnXrun, this);
  jack_set_port_connect_callback(client_, &JackClient::OnPortConnect, this);
  jack_on_info_shutdown(client_, &JackClient::OnShutdown, this);
}

JackClient::~JackClient() {
  processor_.store(nullptr);
  jack_client_close(client_);
}

const char* JackClient::PortName(Side side, int channel) { return kPortNames[side][channel]; }

std::string JackClient::FullName(Side side, int channel) const { return name_ + ":" + PortName(side, channel); }

bool JackClient::RegisterPorts(Side side) {
  if (HasPorts(side)) return true;
  const unsigned long flags = side == Input ? JackPortIsInput : JackPortIsOutput;
  jack_port_t* made[kChannels] = {nullptr, nullptr};
  for (int c = 0; c < kChannels; ++c) {
    made[c] = jack_port_register(client_, PortName(side, c), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
    if (!made[c]) {
      for (int k = 0; k < c; ++k) jack_port_unregister(client_, made[k]);
      return false;
    }
  }
  // Stored only when both ports exist: HasPorts looks at channel 0 alone and relies on a side
  // having both or none.
  for (int c = 0; c < kChannels; ++c) ports_[side][c] = made[c];
  return true;
}

void JackClient::UnregisterPorts(Side side) {
  if (!HasPorts(side)) return;
  // Cleared first, so a cycle that starts from here on finds no port; one that already loaded a
  // pointer is waited out before the port is unregistered.
  jack_port_t* gone[kChannels] = {ports_[side][0].exchange(nullptr), ports_[side][1].exchange(nullptr)};
  // The silence of a cycle still under way may be writing into them.
  WaitForCycle();
  if (gone_.load()) return;  // the server took them with it
  for (jack_port_t* p : gone) jack_port_unregister(client_, p);
}

bool JackClient::Activate() {
  // A refused activation leaves `active_` false, so a later call tries again.
  if (!active_ && !gone_.load()) active_ = jack_activate(client_) == 0;
  return active_;
}

void JackClient::Attach(JackProcessor* processor) {
  // Store first, then wait: OnProcess raises `in_process_` before it loads the processor, so a
  // cycle that the wait does not see is bound to load the new one.
  processor_.store(processor);
  WaitForCycle();
}

void JackClient::WaitForPublishedGraph() {
  // An inactive client runs no cycles and would sit out the whole limit.
  if (active_) WaitForCycles(2, kGraphSettleLimit);
}

void JackClient::WaitForCycles(std::uint64_t n, std::chrono::milliseconds limit) {
  // With 40 cycles ended and n = 2 this waits for 42. The first may already be under way, but the
  // second began after the call.
  const std::uint64_t until = cycles_.load() + n;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (cycles_.load() < until && !gone_.load() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void JackClient::WaitForCycle() {
  // A cycle that began before the change may still hold what was replaced: wait for it to end,
  // not for a moment without a cycle (a busy server would seldom give one).
  const std::uint64_t seen = cycles_.load();
  while (in_process_.load() && cycles_.load() == seen) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

std::uint32_t JackClient::sample_rate() const { return jack_get_sample_rate(client_); }
std::uint32_t JackClient::buffer_size() const { return jack_get_buffer_size(client_); }

std::uint32_t JackClient::OutputLatency() const {
  std::uint32_t latency = 0;
  for (const auto& held : ports_[Output]) {
    jack_port_t* port = held.load();
    if (!port) continue;
    jack_latency_range_t range{0, 0};
    jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    // The ports may differ: with maxima of 256 and 512 frames the result is 512.
    latency = std::max<std::uint32_t>(latency, range.max);
  }
  return latency;
}

std::vector<std::string> JackClient::Connections(Side side, int channel) {
  jack_port_t* p = port(side, channel);
  if (!p) return {};
  // The flag is taken before the wait, so a change flagged during the wait or the read makes the
  // next call wait again.
  if (graph_changed_.exchange(false)) WaitForPublishedGraph();
  return take_names(jack_port_get_all_connections(client_, p));
}

bool JackClient::Connect(Side side, int channel, const std::string& peer) {
  if (!port(side, channel)) return false;
  const std::string ours = FullName(side, channel);
  // JACK takes the source first and the destination second, so our port leads for an output and
  // the peer leads for an input.
  const int result = side == Output ? jack_connect(client_, ours.c_str(), peer.c_str())
                                    : jack_connect(client_, peer.c_str(), ours.c_str());
  graph_changed_.store(true);
  // EEXIST means the connection is already there, which is what the caller wanted.
  return result == 0 || result == EEXIST;
}

bool JackClient::Disconnect(Side side, int channel, const std::string& peer) {
  if (!port(side, channel)) return false;
  const std::string ours = FullName(side, channel);
  const int result = side == Output ? jack_disconnect(client_, ours.c_str(), peer.c_str())
                                    : jack_disconnect(client_, peer.c_str(), ours.c_str());
  graph_changed_.store(true);
  // Any non-zero result is a failure here; there is no counterpart to the EEXIST case in Connect.
  return result == 0;
}

std::vector<std::string> JackClient::PhysicalPorts(Side side) const {
  // Our inputs take from the system's capture ports (outputs of the graph), our outputs feed
  // its playback ports.
  const unsigned long flags = JackPortIsPhysical | (side == Input ? JackPortIsOutput : JackPortIsInput);
  return take_names(jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags));
}

bool JackClient::PortExists(const std::string& name) const { return jack_port_by_name(client_, name.c_str()) != nullptr; }

std::string JackClient::shutdown_reason() const { return gone_.load() ? std::string(reason_) : std::string(); }

// --- the server's callbacks ---

void JackClient::Flag(std::atomic<bool>& flag) noexcept {
  // The flag is set before the post, so the thread that the post wakes finds it.
  flag.store(true);
  wake_.Post();
}

int JackClient::OnProcess(jack_nframes_t frames, void* self) {
  RunUncancelled([frames, client = static_cast<JackClient*>(self)] {
    log::defer_on_this_thread();
    client->in_process_.store(true);
    if (JackProcessor* processor = client->processor_.load()) {
      processor->Process(frames);
    } else {
      for (const auto& held : client->ports_[Output]) {
        // The pointer is loaded once, so UnregisterPorts cannot null it between the test and the
        // use. JACK's default audio samples are floats: 256 frames clear 1024 bytes.
        if (jack_port_t* port = held.load()) std::memset(jack_port_get_buffer(port, frames), 0, sizeof(float) * frames);
      }
    }
    client->in_process_.store(false);
    // Counted after the processor has returned, so a changed count proves that the cycle seen
    // earlier has let go of it.
    client->cycles_.fetch_add(1);
  });
  return 0;
}

int JackClient::OnBufferSize(jack_nframes_t, void* self) {
  auto* client = static_cast<JackClient*>(self);
  client->Flag(client->format_changed_);
  return 0;
}

int JackClient::OnSampleRate(jack_nframes_t, void* self) {
  auto* client = static_cast<JackClient*>(self);
  // Shares the flag with OnBufferSize: the new value is not kept, and sample_rate() and
  // buffer_size() ask the server for it.
  client->Flag(client->format_changed_);
  return 0;
}

int JackClient::OnXrun(void* self) {
  auto* client = static_cast<JackClient*>(self);
  // Needs no flag, as the count itself is the record; it lives in the wake-up and so outlasts this
  // client.
  client->wake_.xruns.fetch_add(1);
  client->wake_.Post();
  return 0;
}

void JackClient::OnPortConnect(jack_port_id_t, jack_port_id_t, int, void* self) {
  auto* client = static_cast<JackClient*>(self);
  client->Flag(client->connections_changed_);
}

void JackClient::OnShutdown(jack_status_t, const char* reason, void* self) {
  auto* client = static_cast<JackClient*>(self);
  std::size_t n = 0;
  if (reason) {
    // Copies at most 159 characters and leaves the last byte for the terminator, without
    // allocating or locking; a null reason becomes an empty text.
    while (n + 1 < sizeof client->reason_ && reason[n]) {
      client->reason_[n] = reason[n];
      ++n;
    }
  }
  client->reason_[n] = '\0';
  // Set only once the text is complete, because shutdown_reason reads `reason_` as soon as it sees
  // this. It stays set, while `shutdown_` is taken once.
  client->gone_.store(true);
  client->Flag(client->shutdown_);
}

}  // namespace yoreva::device::audio::jack
