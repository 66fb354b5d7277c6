#pragma once
// One client of the running JACK server: its ports, its activation, its connections, and the
// callbacks that the server calls on threads of its own.
//
// The process callback runs on JACK's real-time thread. It marks the thread for the deferred log
// records and serves the attached processor (the stream) directly, or writes silence into the
// output ports: no second thread, no buffer between the server and the engine. Every other
// callback (a new buffer size or rate, a connection made or broken, an xrun, the server's shutdown) only flags the event in an atomic and posts the driver's wake-up semaphore, both safe
// on any thread (the shutdown callback may run in a signal handler's conditions): the driver's
// worker handles them, off the real-time thread.
#include <jack/jack.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::device::audio::jack {

// libjack cancels its threads (the process thread, and the one that takes the server's
// notifications) asynchronously when a client closes, wherever they are. Our code on them takes
// locks (the log's, the engine's) and allocates: it runs through this, which holds the calling
// thread's cancellation off while `f` runs and lets it through as `f` has returned, where a
// cancellation asked for meanwhile happens. (Not from a destructor: the unwinding of a
// cancellation must not pass a frame that may not throw.)
template <class F>
void RunUncancelled(F&& f) {
  int was = PTHREAD_CANCEL_ENABLE;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &was);
  f();
  pthread_setcancelstate(was, nullptr);
}

// What the process callback serves. JACK's real-time thread.
class JackProcessor {
 public:
  virtual ~JackProcessor() = default;
  virtual void Process(jack_nframes_t frames) = 0;
};

// The driver's side of the events: a semaphore that the callbacks post and the worker waits on,
// and the count of xruns over every client of the driver.
class JackWake {
 public:
  JackWake();
  ~JackWake();
  JackWake(const JackWake&) = delete;
  JackWake& operator=(const JackWake&) = delete;

  // Any thread, a signal handler's conditions included.
  void Post() noexcept;
  // Waits until posted or until `limit` has passed; true when posted. Takes every post made.
  bool Wait(std::chrono::milliseconds limit);

  std::atomic<std::int64_t> xruns{0};

 private:
  sem_t semaphore_;
};

class JackClient {
 public:
  enum Side : int { Input = 0, Output = 1 };
  static constexpr int kChannels = 2;

  // A client named "YOREVA" (or what the server gives when that name is taken) on the running
  // server; a server is never started. Null when none runs or it refuses, with JACK's status.
  // With `quiet`, what libjack says about the failure goes nowhere (the worker's retries).
  static std::unique_ptr<JackClient> Open(JackWake& wake, jack_status_t* status, bool quiet = false);
  // Deactivates and closes the client. No processor may be attached.
  ~JackClient();
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  const std::string& name() const { return name_; }
  jack_client_t* handle() const { return client_; }

  // Registers the side's two ports ("in_1", "in_2" or "out_1", "out_2"); false when the server
  // refuses one (none is left registered then).
  bool RegisterPorts(Side side);
  void UnregisterPorts(Side side);
  bool HasPorts(Side side) const { return ports_[side][0].load() != nullptr; }
  jack_port_t* port(Side side, int channel) const { return ports_[side][channel].load(); }
  // "in_1" ... "out_2".
  static const char* PortName(Side side, int channel);
  // The full name of one of our ports ("YOREVA:out_1").
  std::string FullName(Side side, int channel) const;

  // Activates the client once; true when it is active.
  bool Activate();
  bool active() const { return active_; }

  // The processor that the process callback serves from now on; null detaches. Returns once the
  // real-time thread no longer runs in the processor it replaced.
  void Attach(JackProcessor* processor);

  std::uint32_t sample_rate() const;
  std::uint32_t buffer_size() const;
  // The largest playback latency of the output ports, in frames (0 without them).
  std::uint32_t OutputLatency() const;

  // The full names of the ports that one of ours is connected to. The server publishes a change of
  // the graph at the start of its next cycle: after a change (ours, or one it told of) this waits
  // for two of our cycles first, so that what it reads has the change.
  std::vector<std::string> Connections(Side side, int channel);
  bool Connect(Side side, int channel, const std::string& peer);
  // Returns once what was registered and connected so far is published, two cycles later (at
  // once on a client that is not active).
  void WaitForPublishedGraph();
  bool Disconnect(Side side, int channel, const std::string& peer);
  // The system's physical ports that the side pairs with, in the server's order: its capture
  // ports for our inputs, its playback ports for our outputs.
  std::vector<std::string> PhysicalPorts(Side side) const;
  bool PortExists(const std::string& name) const;

  // The events flagged since they were last taken (worker thread).
  bool TakeShutdown() { return shutdown_.exchange(false); }
  bool TakeFormatChange() { return format_changed_.exchange(false); }
  bool TakeConnectionChange() {
    const bool changed = connections_changed_.exchange(false);
    if (changed) graph_changed_.store(true);
    return changed;
  }
  // The server has gone: nothing but closing is asked of it any more.
  bool gone() const { return gone_.load(); }
  // Why the server stopped, as it said (empty before).
  std::string shutdown_reason() const;

 private:
  JackClient(jack_client_t* client, JackWake& wake);

  static int OnProcess(jack_nframes_t frames, void* self);
  static int OnBufferSize(jack_nframes_t frames, void* self);
  static int OnSampleRate(jack_nframes_t rate, void* self);
  static int OnXrun(void* self);
  static void OnPortConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* self);
  static void OnShutdown(jack_status_t code, const char* reason, void* self);
  void Flag(std::atomic<bool>& flag) noexcept;
  // Returns once a cycle under way when it was called has ended.
  void WaitForCycle();
  // Returns once `n` cycles have ended since it was called, or after `limit` (a server that stopped).
  void WaitForCycles(std::uint64_t n, std::chrono::milliseconds limit);

  jack_client_t* client_;
  JackWake& wake_;
  std::string name_;
  // Read by the process callback, which writes silence into the outputs while no processor is
  // attached.
  std::atomic<jack_port_t*> ports_[2][kChannels] = {{nullptr, nullptr}, {nullptr, nullptr}};
  bool active_ = false;

  std::atomic<JackProcessor*> processor_{nullptr};
  std::atomic<bool> in_process_{false};
  std::atomic<std::uint64_t> cycles_{0};  // process callbacks ended

  std::atomic<bool> shutdown_{false};
  std::atomic<bool> gone_{false};
  std::atomic<bool> format_changed_{false};
  std::atomic<bool> connections_changed_{false};
  // A connection was made or broken since the graph was last read.
  std::atomic<bool> graph_changed_{false};
  // Written by the shutdown callback before `gone_` is set, read after it.
  char reason_[160] = {};
};

}  // namespace yoreva::device::audio::jack
