#pragma once
// The JACK driver model: a client of the running JACK server (jackd2, or PipeWire's JACK) with
// two output ports and, when input is chosen, two input ports, whose stream follows the server's
// rate and buffer size. It never starts a server.
//
// Devices: each side lists "disabled" and "default" (the side's ports on the running server).
// Opening a side registers its ports on the one client of the model, opened with the first side
// and closed with the last. The stream, built when the model starts, activates the client and
// connects each port new to it: to the system's physical ports when "Connect to the system's
// ports" is on, and to the ports it was connected to when it was last seen (the connections that
// the user made in another program, kept in the settings; a port that no longer exists is skipped
// and logged). A connection that the user breaks is forgotten; one whose other port goes (its
// program quits) is kept for the next open.
//
// A worker thread, between Open and Close, handles what the server tells off its real-time
// thread: a new buffer size or rate rebuilds the stream (null announced, then the new one), a
// connection made or broken is remembered, xruns are counted and logged, and a server that stops
// closes the client (null announced); while no server runs, the worker tries again every second
// and reopens the devices and the stream, connections restored, when one is back.
#include "device/audio/AudioDriverModel.h"
#include "device/audio/jack/JackClient.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::device::audio::jack {

class JackStream;

// What the settings page shows of the server.
struct JackServerInfo {
  enum State : int {
    Unknown = 0,     // no side asks for a server (both are off), or the model is closed
    Running = 1,     // our client is on it
    NotRunning = 2,  // none answered ("No JACK server is running")
  };
  State state = Unknown;
  std::string client;             // the name the server gave our client
  std::uint32_t sample_rate = 0;
  std::uint32_t buffer_size = 0;  // frames
  double output_latency_ms = 0;   // from our output ports to the sound, at least one buffer

  bool operator==(const JackServerInfo& o) const {
    return state == o.state && client == o.client && sample_rate == o.sample_rate && buffer_size == o.buffer_size &&
           output_latency_ms == o.output_latency_ms;
  }
  bool operator!=(const JackServerInfo& o) const { return !(*this == o); }
};

class JackDriverModel : public AudioDriverModel2Impl {
 public:
  using ServerSignal = boost::signals2::signal<void(JackServerInfo)>;
  using FlagSignal = boost::signals2::signal<void(bool)>;
  // Our port's short name ("out_1") -> the full names of the ports it was connected to.
  using Connections = std::map<std::string, std::vector<std::string>>;

  // How often the worker tries a server again while none runs.
  static constexpr std::chrono::milliseconds kRetry{1000};

  JackDriverModel();
  // The owner finalises the model first; a worker still running is stopped here.
  ~JackDriverModel() override;

  JackServerInfo GetServerInfo(AudioDriverLock& lock) { return server_; }
  connection ConnectServerInfo(AudioDriverLock& lock, const ServerSignal::slot_type& slot) { return server_changed_.connect(slot); }

  bool GetConnectSystemPorts(AudioDriverLock& lock) { return connect_system_; }
  // Stores the setting; on an active client the ports are connected to the system's ports, or
  // disconnected from them, at once.
  void SetConnectSystemPorts(AudioDriverLock& lock, bool on);
  connection ConnectConnectSystemPorts(AudioDriverLock& lock, const FlagSignal::slot_type& slot) {
    return connect_system_changed_.connect(slot);
  }

  // The connections remembered now (the live ones while the server runs, beyond the system's
  // ports that the setting connects).
  Connections GetConnections(AudioDriverLock& lock);
  // Xruns that the server reported since the model was made; any thread.
  std::int64_t GetXruns() const { return wake_.xruns.load(); }

  void LoadSettings(AudioDriverLock& lock, const boost::property_tree::ptree& tree) override;
  boost::property_tree::ptree SaveSettings(AudioDriverLock& lock) override;

 protected:
  AudioStream* CreateStream(AudioDriverLock& lock) override;
  void DeleteStream(AudioDriverLock& lock, AudioStream* stream) override;
  void Open(AudioDriverLock& lock) override;
  void Close(AudioDriverLock& lock) override;
  AudioDevice* CreateInputDevice(AudioDriverLock& lock) override;
  AudioDevice* CreateOutputDevice(AudioDriverLock& lock) override;
  void DeleteInputDevice(AudioDriverLock& lock, AudioDevice* device) override;
  void DeleteOutputDevice(AudioDriverLock& lock, AudioDevice* device) override;
  void EnumerateDevices(AudioDriverLock& lock, AudioDeviceList& inputs, AudioDeviceList& outputs) override;

 private:
  AudioDevice* CreateDevice(Side& side, JackClient::Side which);
  void DeleteDevice(AudioDevice* device, JackClient::Side which);
  // Opens the client when there is none; false when no server runs.
  bool EnsureClient();
  void CloseClient();
  // Connects each registered port that this client has not wired yet.
  void WirePorts();
  // The system's port that the setting pairs with our port (empty when there is none).
  std::string SystemPeer(JackClient::Side side, int channel) const;
  // Takes the live connections of the registered ports into the remembered ones.
  void RememberConnections();
  void RememberConnections(JackClient::Side side);
  void UpdateServerInfo();
  bool Wanted(const Side& side) const;

  void WorkerThread();
  // The events of the server, and the retry while none runs (worker, under the model lock).
  void HandleEvents(AudioDriverLock& lock);
  template <class F>
  bool WithModelLock(F handle);

  JackWake wake_;
  std::unique_ptr<JackClient> client_;
  // Per side: the client wired the side's ports already.
  bool wired_[2] = {false, false};
  bool connect_system_ = true;
  FlagSignal connect_system_changed_;
  Connections connections_;
  JackServerInfo server_;
  ServerSignal server_changed_;
  // "No JACK server is running" is logged once until a server is found again.
  bool told_no_server_ = false;
  std::chrono::steady_clock::time_point last_try_{};
  std::int64_t xruns_logged_ = 0;
  std::chrono::steady_clock::time_point xruns_logged_at_{};

  std::atomic<bool> running_{false};
  std::thread worker_;
};

}  // namespace yoreva::device::audio::jack
