#include "device/audio/jack/JackDriverModel.h"

#include "common/logger/Logger.h"
#include "device/audio/jack/JackStream.h"

#include <algorithm>

namespace yoreva::device::audio::jack {

namespace {

using Clock = std::chrono::steady_clock;

// Status codes of a side beyond "not connected" (no server), shown as "Error N" by the page.
constexpr std::int32_t kPortsRefused = 1;
constexpr std::int32_t kNotActivated = 2;
// How often the worker tries the model lock while Close may hold it.
constexpr auto kLockRetry = std::chrono::milliseconds(2);
// Xruns are logged at most this often, with the count since the last record.
constexpr auto kXrunRecordPeriod = std::chrono::seconds(1);
// A server that failed to talk to a new client is asked this many times more, this far apart
// (jackd2 answers a busy moment, several servers starting at once, with a communication error).
constexpr int kOpenAgain = 3;
constexpr auto kOpenPause = std::chrono::milliseconds(50);

// A side's ports on the client: what the driver model holds while the side is open.
class JackDevice : public AudioDevice {};

const char* side_name(JackClient::Side side) { return side == JackClient::Input ? "input" : "output"; }

bool is_our_port(const std::string& name) {
  for (int s = 0; s < 2; ++s)
    for (int c = 0; c < JackClient::kChannels; ++c)
      if (name == JackClient::PortName(static_cast<JackClient::Side>(s), c)) return true;
  return false;
}

}  // namespace

JackDriverModel::JackDriverModel() = default;

JackDriverModel::~JackDriverModel() {
  running_.store(false);
  wake_.Post();
  if (worker_.joinable()) worker_.join();
  client_.reset();
}

// --- worker ---

void JackDriverModel::Open(AudioDriverLock&) {
  told_no_server_ = false;
  running_.store(true);
  worker_ = std::thread([this] { WorkerThread(); });
}

void JackDriverModel::Close(AudioDriverLock&) {
  running_.store(false);
  wake_.Post();
  if (worker_.joinable()) worker_.join();
  if (server_ != JackServerInfo()) {
    server_ = JackServerInfo();
    server_changed_(server_);
  }
}

template <class F>
bool JackDriverModel::WithModelLock(F handle) {
  // Close holds the model lock while it waits for this thread to end: the lock is tried, and
  // the running flag read, in turn.
  while (!this->try_lock()) {
    if (!running_.load()) return false;
    std::this_thread::sleep_for(kLockRetry);
  }
  if (running_.load()) {
    AudioDriverLock lock(*this);
    handle(lock);
  }
  this->unlock();
  return true;
}

void JackDriverModel::WorkerThread() {
  while (running_.load()) {
    wake_.Wait(kRetry);
    if (!running_.load()) break;
    WithModelLock([this](AudioDriverLock& lock) { HandleEvents(lock); });
  }
}

void JackDriverModel::HandleEvents(AudioDriverLock& lock) {
  const auto now = Clock::now();
  if (client_ && client_->TakeShutdown()) {
    LOG(log::Warning, "[jack] The JACK server has stopped (%s): no sound until it is back; trying again every second",
        client_->shutdown_reason());
    if (state_ == 2) DoStopStream(lock);
    DoCloseDevices(lock);
    for (Side* side : {&input_, &output_}) {
      if (Wanted(*side)) SetStatus(*side, {2, 1, 0});
    }
    told_no_server_ = true;
    last_try_ = now;
    UpdateServerInfo();
  }
  if (client_ && client_->TakeFormatChange()) {
    const auto* stream = dynamic_cast<const JackStream*>(stream_);
    const bool changed = stream && (stream->GetInfo().buffer_frames != client_->buffer_size() ||
                                    static_cast<std::uint32_t>(std::max(stream->GetInfo().output_sample_rate,
                                                                        stream->GetInfo().input_sample_rate)) !=
                                        client_->sample_rate());
    if (changed) {
      LOG(log::Info, "[jack] The JACK server runs at %u Hz with %u frames now: the stream is built again",
          client_->sample_rate(), client_->buffer_size());
      DoStopStream(lock);
      DoStartStream(lock);
    }
    UpdateServerInfo();
  }
  if (client_ && client_->TakeConnectionChange()) {
    RememberConnections();
    UpdateServerInfo();
  }

  const std::int64_t xruns = wake_.xruns.load();
  if (xruns != xruns_logged_ && now - xruns_logged_at_ >= kXrunRecordPeriod) {
    LOG(log::Warning, "[jack] Xrun: the JACK server reported %lld (%lld in all); playing on",
        static_cast<long long>(xruns - xruns_logged_), static_cast<long long>(xruns));
    xruns_logged_ = xruns;
    xruns_logged_at_ = now;
  }

  // A side that found no server while the other one did (the server was busy a moment) opens with
  // the client the other one has.
  const auto missing = [this](const Side& side) {
    const AudioDeviceStatus status = ReadStatus(side);
    return Wanted(side) && !side.open && status.state == 2 && status.error == 1;
  };
  if (state_ >= 1 && client_ && !client_->gone() && (missing(input_) || missing(output_)) && now - last_try_ >= kRetry) {
    last_try_ = now;
    LOG(log::Info, "[jack] The devices are opened again on the JACK server");
    ReopenDevices(lock);
  }
  if (state_ >= 1 && !client_ && (Wanted(input_) || Wanted(output_)) && now - last_try_ >= kRetry) {
    last_try_ = now;
    // A quiet attempt first, so that nothing changes on the page while no server answers.
    client_ = JackClient::Open(wake_, nullptr, true);
    if (client_) {
      LOG(log::Info, "[jack] A JACK server is running again: the devices are opened again");
      told_no_server_ = false;
      wired_[0] = wired_[1] = false;
      ReopenDevices(lock);
      UpdateServerInfo();
    }
  }
}

// --- devices ---

void JackDriverModel::EnumerateDevices(AudioDriverLock&, AudioDeviceList& inputs, AudioDeviceList& outputs) {
  inputs = {DisabledDeviceInfo, DefaultDeviceInfo};
  outputs = {DisabledDeviceInfo, DefaultDeviceInfo};
}

bool JackDriverModel::Wanted(const Side& side) const { return side.device && side.device->status != AudioDeviceInfo::Disabled; }

bool JackDriverModel::EnsureClient() {
  if (client_) return true;
  jack_status_t status = static_cast<jack_status_t>(0);
  client_ = JackClient::Open(wake_, &status, told_no_server_);
  // A server that runs but failed to talk to us (a busy one) is asked again at once.
  for (int again = 0; !client_ && again < kOpenAgain && (status & JackServerError) && !(status & JackServerFailed); ++again) {
    std::this_thread::sleep_for(kOpenPause);
    client_ = JackClient::Open(wake_, &status, told_no_server_);
  }
  if (!client_) {
    if (!told_no_server_) {
      if (status & JackServerFailed) {
        LOG(log::Warning, "[jack] No JACK server is running: no sound until one starts; trying again every second");
      } else {
        LOG(log::Warning, "[jack] The JACK server refused the client (status 0x%x): no sound; trying again every second",
            static_cast<unsigned>(status));
      }
    }
    told_no_server_ = true;
    last_try_ = Clock::now();
    UpdateServerInfo();
    return false;
  }
  told_no_server_ = false;
  wired_[0] = wired_[1] = false;
  LOG(log::Info, "[jack] Client \"%s\" on the JACK server at %u Hz, %u frames", client_->name(), client_->sample_rate(),
      client_->buffer_size());
  UpdateServerInfo();
  return true;
}

void JackDriverModel::CloseClient() {
  if (!client_) return;
  RememberConnections();
  client_.reset();
  wired_[0] = wired_[1] = false;
  UpdateServerInfo();
}

AudioDevice* JackDriverModel::CreateInputDevice(AudioDriverLock&) { return CreateDevice(input_, JackClient::Input); }
AudioDevice* JackDriverModel::CreateOutputDevice(AudioDriverLock&) { return CreateDevice(output_, JackClient::Output); }

AudioDevice* JackDriverModel::CreateDevice(Side& side, JackClient::Side which) {
  if (!side.device) return nullptr;
  if (side.device->status == AudioDeviceInfo::Disabled) {
    SetStatus(side, {0, 0, 0});
    return nullptr;
  }
  if (!EnsureClient()) {
    SetStatus(side, {2, 1, 0});
    return nullptr;
  }
  if (!client_->RegisterPorts(which)) {
    LOG(log::Error, "[jack] The JACK server refused the ports of the %s", side_name(which));
    SetStatus(side, {2, 0, kPortsRefused});
    const Side& other = which == JackClient::Input ? output_ : input_;
    if (!other.open) CloseClient();
    return nullptr;
  }
  wired_[which] = false;
  SetStatus(side, {1, 0, 0});
  return new JackDevice;
}

void JackDriverModel::DeleteInputDevice(AudioDriverLock&, AudioDevice* device) { DeleteDevice(device, JackClient::Input); }
void JackDriverModel::DeleteOutputDevice(AudioDriverLock&, AudioDevice* device) { DeleteDevice(device, JackClient::Output); }

void JackDriverModel::DeleteDevice(AudioDevice* device, JackClient::Side which) {
  if (client_) {
    RememberConnections(which);
    client_->UnregisterPorts(which);
    wired_[which] = false;
  }
  delete device;
  const Side& other = which == JackClient::Input ? output_ : input_;
  if (!other.open) CloseClient();
}

// --- connections ---

std::string JackDriverModel::SystemPeer(JackClient::Side side, int channel) const {
  const std::vector<std::string> ports = client_->PhysicalPorts(side);
  if (ports.empty()) return {};
  return ports[static_cast<std::size_t>(channel) % ports.size()];
}

void JackDriverModel::WirePorts() {
  const auto unwired = [this](JackClient::Side which) { return client_->HasPorts(which) && !wired_[which]; };
  if (!unwired(JackClient::Input) && !unwired(JackClient::Output)) return;
  // The server publishes what was registered (our ports, and other programs' new ones) with the
  // graph at the start of a cycle: a port looked up before then may not be found yet.
  client_->WaitForPublishedGraph();
  for (const JackClient::Side which : {JackClient::Input, JackClient::Output}) {
    if (!client_->HasPorts(which) || wired_[which]) continue;
    wired_[which] = true;
    for (int c = 0; c < JackClient::kChannels; ++c) {
      const std::string ours = client_->FullName(which, c);
      if (connect_system_) {
        const std::string peer = SystemPeer(which, c);
        if (peer.empty()) {
          LOG(log::Warning, "[jack] The JACK server has no system port for %s", ours);
        } else if (!client_->Connect(which, c, peer)) {
          LOG(log::Warning, "[jack] Could not connect %s with %s", ours, peer);
        }
      }
      const auto kept = connections_.find(JackClient::PortName(which, c));
      if (kept == connections_.end()) continue;
      for (const std::string& peer : kept->second) {
        if (!client_->PortExists(peer)) {
          LOG(log::Warning, "[jack] The port %s that %s was connected to does not exist: skipped", peer, ours);
        } else if (!client_->Connect(which, c, peer)) {
          LOG(log::Warning, "[jack] Could not connect %s with %s again", ours, peer);
        }
      }
    }
  }
}

void JackDriverModel::RememberConnections() {
  RememberConnections(JackClient::Input);
  RememberConnections(JackClient::Output);
}

void JackDriverModel::RememberConnections(JackClient::Side which) {
  // Ports not wired yet, or of a server that went, say nothing of what the user connected.
  if (!client_ || client_->gone() || !client_->HasPorts(which) || !wired_[which]) return;
  for (int c = 0; c < JackClient::kChannels; ++c) {
    std::vector<std::string> live = client_->Connections(which, c);
    if (connect_system_) {
      const std::string peer = SystemPeer(which, c);
      live.erase(std::remove(live.begin(), live.end(), peer), live.end());
    }
    const std::string key = JackClient::PortName(which, c);
    // A connection to a port that is gone went with the program that had it (it quit, or has not
    // started yet): it is kept for when that program is back. One to a port that is still there
    // was broken by the user, and is forgotten.
    if (const auto kept = connections_.find(key); kept != connections_.end()) {
      for (const std::string& peer : kept->second) {
        if (std::find(live.begin(), live.end(), peer) == live.end() && !client_->PortExists(peer)) live.push_back(peer);
      }
    }
    if (live.empty()) {
      connections_.erase(key);
    } else {
      connections_[key] = std::move(live);
    }
  }
}

JackDriverModel::Connections JackDriverModel::GetConnections(AudioDriverLock&) {
  RememberConnections();
  return connections_;
}

void JackDriverModel::SetConnectSystemPorts(AudioDriverLock&, bool on) {
  if (on == connect_system_) return;
  RememberConnections();
  connect_system_ = on;
  connect_system_changed_(on);
  if (!client_ || !client_->active() || client_->gone()) return;
  for (const JackClient::Side which : {JackClient::Input, JackClient::Output}) {
    if (!client_->HasPorts(which) || !wired_[which]) continue;
    for (int c = 0; c < JackClient::kChannels; ++c) {
      const std::string peer = SystemPeer(which, c);
      if (peer.empty()) continue;
      if (on) {
        client_->Connect(which, c, peer);
      } else {
        client_->Disconnect(which, c, peer);
      }
    }
  }
  RememberConnections();
}

// --- stream ---

AudioStream* JackDriverModel::CreateStream(AudioDriverLock&) {
  if (!client_ || (!input_.open && !output_.open)) return nullptr;
  if (!client_->Activate()) {
    LOG(log::Error, "[jack] The JACK server did not activate the client \"%s\"", client_->name());
    for (Side* side : {&input_, &output_}) {
      if (side->open) SetStatus(*side, {2, 0, kNotActivated});
    }
    return nullptr;
  }
  WirePorts();
  auto* stream = new JackStream(*client_);
  client_->Attach(stream);
  UpdateServerInfo();
  return stream;
}

void JackDriverModel::DeleteStream(AudioDriverLock&, AudioStream* stream) {
  if (auto* jack = dynamic_cast<JackStream*>(stream)) jack->client().Attach(nullptr);
  delete stream;
}

void JackDriverModel::UpdateServerInfo() {
  JackServerInfo info;
  if (client_ && !client_->gone()) {
    info.state = JackServerInfo::Running;
    info.client = client_->name();
    info.sample_rate = client_->sample_rate();
    info.buffer_size = client_->buffer_size();
    // A sample that the engine writes in a cycle sounds a buffer later at the soonest.
    const std::uint32_t frames = std::max(client_->OutputLatency(), info.buffer_size);
    if (info.sample_rate > 0) info.output_latency_ms = 1000.0 * frames / info.sample_rate;
  } else if (told_no_server_) {
    info.state = JackServerInfo::NotRunning;
  }
  if (info == server_) return;
  server_ = info;
  server_changed_(server_);
}

// --- settings ---

void JackDriverModel::LoadSettings(AudioDriverLock& lock, const boost::property_tree::ptree& tree) {
  const std::string connect = tree.get<std::string>("connect_system_ports", "true");
  const bool on = connect != "false";
  if (on != connect_system_) {
    connect_system_ = on;
    connect_system_changed_(on);
  }
  connections_.clear();
  if (const auto kept = tree.get_child_optional("connections")) {
    for (const auto& [port, peers] : *kept) {
      if (!is_our_port(port)) continue;
      std::vector<std::string> names;
      for (const auto& peer : peers) {
        if (!peer.second.data().empty()) names.push_back(peer.second.data());
      }
      if (!names.empty()) connections_[port] = std::move(names);
    }
  }
  AudioDriverModel2Impl::LoadSettings(lock, tree);
}

boost::property_tree::ptree JackDriverModel::SaveSettings(AudioDriverLock& lock) {
  boost::property_tree::ptree tree = AudioDriverModel2Impl::SaveSettings(lock);
  tree.put("connect_system_ports", connect_system_ ? "true" : "false");
  RememberConnections();
  if (!connections_.empty()) {
    boost::property_tree::ptree kept;
    for (const auto& [port, peers] : connections_) {
      boost::property_tree::ptree list;
      for (const std::string& peer : peers) list.push_back({"", boost::property_tree::ptree(peer)});
      kept.add_child(boost::property_tree::ptree::path_type(port, '\0'), list);
    }
    tree.add_child("connections", kept);
  }
  return tree;
}

}  // namespace yoreva::device::audio::jack
