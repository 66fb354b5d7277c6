#include "platform/winmm/MidiHub.h"

#include "platform/winmm/MidiPorts.h"
#include "platform/winmm/MidiPortsBackend.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::winmm {
namespace {

using hub::Call;
using hub::Sent;

struct Port {
  std::string name;  // "client:port"
  int client = 0;
  int number = 0;
  std::string listed() const { return name + " " + std::to_string(client) + ":" + std::to_string(number); }
};

class HubHandle;

struct Failure {
  Call call;
  RtMidiError::Type type;
  int count;
  std::string port;
  int after;
};

const char* call_name(Call call) {
  switch (call) {
    case Call::CreateIn: return "RtMidiIn";
    case Call::CreateOut: return "RtMidiOut";
    case Call::PortCount: return "getPortCount";
    case Call::PortName: return "getPortName";
    case Call::OpenPort: return "openPort";
    case Call::ClosePort: return "closePort";
    case Call::Send: return "sendMessage";
  }
  return "";
}

// What the destination ports received: the most recent kMaxRecorded messages in a ring of fixed
// records made with the hub, so that a message sent (by the engine's MIDI sending threads, real-time
// ones) allocates and frees nothing. A record names its port by its place in a list of the names
// of the ports opened, which a handle adds to when it opens its port; the bytes of a message
// longer than a record holds (system exclusive) are kept apart, in the order of their records.
class Received {
 public:
  Received() : records_(new Record[hub::kMaxRecorded]) {}

  // The index by which records name `port`; adds it to the names when it is new.
  std::uint32_t port_index(const std::string& port) {
    const auto found = std::find(names_.begin(), names_.end(), port);
    if (found != names_.end()) return static_cast<std::uint32_t>(found - names_.begin());
    names_.push_back(port);
    return static_cast<std::uint32_t>(names_.size() - 1);
  }

  void add(std::uint32_t port, const std::vector<unsigned char>& bytes, std::chrono::steady_clock::time_point time) {
    if (count_ == hub::kMaxRecorded) drop_oldest();
    Record& r = records_[(first_ + count_) % hub::kMaxRecorded];
    ++count_;
    r.time = time;
    r.port = port;
    r.size = static_cast<std::uint32_t>(bytes.size());
    if (bytes.size() <= sizeof r.bytes) {
      std::copy(bytes.begin(), bytes.end(), r.bytes);
    } else {
      long_.push_back(bytes);
    }
  }

  std::vector<Sent> list() const {
    std::vector<Sent> out;
    out.reserve(count_);
    std::size_t next_long = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      const Record& r = records_[(first_ + i) % hub::kMaxRecorded];
      Sent sent{names_[r.port], {}, r.time};
      if (r.size <= sizeof r.bytes) {
        sent.bytes.assign(r.bytes, r.bytes + r.size);
      } else {
        sent.bytes = long_[next_long++];
      }
      out.push_back(std::move(sent));
    }
    return out;
  }

  // The names stay: a handle keeps the index of its port while it is open.
  void clear() {
    first_ = 0;
    count_ = 0;
    long_.clear();
  }

 private:
  // Trivial, so that the ring's memory is not touched before it is used.
  struct Record {
    std::chrono::steady_clock::time_point time;
    std::uint32_t port;
    std::uint32_t size;
    unsigned char bytes[16];
  };

  void drop_oldest() {
    if (records_[first_].size > sizeof records_[first_].bytes) long_.pop_front();
    first_ = (first_ + 1) % hub::kMaxRecorded;
    --count_;
  }

  std::unique_ptr<Record[]> records_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::deque<std::vector<unsigned char>> long_;
  std::vector<std::string> names_;
};

class Hub {
 public:
  ~Hub() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  std::mutex mutex_;
  std::vector<Port> sources_;
  std::vector<Port> destinations_;
  std::map<std::string, int> client_numbers_;
  std::map<int, int> next_port_;
  Received received_;
  std::vector<Failure> failures_;
  std::vector<HubHandle*> handles_;

  // Delivery of injected messages.
  std::deque<std::pair<std::string, std::vector<unsigned char>>> queue_;
  std::uint64_t injected_ = 0;
  std::uint64_t delivered_ = 0;
  bool stopping_ = false;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::thread thread_;
  std::thread::id thread_id_;
  // Held while callbacks run, so that closing a port can wait for a delivery in progress.
  std::mutex delivery_mutex_;

  // Throws the first armed failure of `call` that matches `port`; the caller holds the mutex.
  void check_locked(Call call, const std::string& port) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
      if (it->call != call || (!it->port.empty() && it->port != port)) continue;
      if (it->after > 0) {
        --it->after;
        return;
      }
      const RtMidiError::Type type = it->type;
      if (--it->count <= 0) failures_.erase(it);
      throw RtMidiError(std::string("virtual MIDI hub: ") + call_name(call) + " failed" +
                            (port.empty() ? std::string() : " on " + port),
                        type);
    }
  }

  void add(std::vector<Port>& list, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Port& p : list)
      if (p.name == name) return;
    const std::string client = name.substr(0, name.find(':'));
    auto found = client_numbers_.find(client);
    if (found == client_numbers_.end())
      found = client_numbers_.emplace(client, 128 + static_cast<int>(client_numbers_.size())).first;
    Port port;
    port.name = name;
    port.client = found->second;
    port.number = next_port_[found->second]++;
    list.push_back(port);
  }

  void remove(std::vector<Port>& list, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Port& p) { return p.name == name; }), list.end());
  }

  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    sources_.clear();
    destinations_.clear();
    client_numbers_.clear();
    next_port_.clear();
    received_.clear();
    failures_.clear();
  }

  void inject(const std::string& name, const std::vector<unsigned char>& message) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
        thread_id_ = thread_.get_id();
      }
      queue_.emplace_back(name, message);
      ++injected_;
    }
    wake_.notify_all();
  }

  void flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t target = injected_;
    done_.wait(lock, [&] { return delivered_ >= target; });
  }

  // A message sent to `port` (its name, and its index in received_), which is recorded while the
  // port is there; the caller holds the mutex.
  void record_locked(const std::string& port, std::uint32_t index, const std::vector<unsigned char>& bytes) {
    for (const Port& p : destinations_) {
      if (p.name != port) continue;
      received_.add(index, bytes, std::chrono::steady_clock::now());
      return;
    }
  }

  // Waits until no delivery is in progress, unless called from a callback on the hub's thread.
  void wait_for_delivery() {
    if (std::this_thread::get_id() == thread_id_) return;
    std::lock_guard<std::mutex> wait(delivery_mutex_);
  }

 private:
  void run();
};

Hub& the_hub() {
  static Hub hub;
  return hub;
}

const Port* port_at(const std::vector<Port>& list, unsigned int n) { return n < list.size() ? &list[n] : nullptr; }

class HubHandle {
 public:
  HubHandle(std::string client, bool input) : client_(std::move(client)), input_(input) {
    Hub& hub = the_hub();
    std::lock_guard<std::mutex> lock(hub.mutex_);
    hub.check_locked(input ? Call::CreateIn : Call::CreateOut, {});
    hub.handles_.push_back(this);
  }
  virtual ~HubHandle() {
    Hub& hub = the_hub();
    {
      std::lock_guard<std::mutex> lock(hub.mutex_);
      open_.clear();
      hub.handles_.erase(std::remove(hub.handles_.begin(), hub.handles_.end(), this), hub.handles_.end());
    }
    hub.wait_for_delivery();
  }
  HubHandle(const HubHandle&) = delete;
  HubHandle& operator=(const HubHandle&) = delete;

  unsigned int count() {
    Hub& hub = the_hub();
    std::lock_guard<std::mutex> lock(hub.mutex_);
    hub.check_locked(Call::PortCount, {});
    return static_cast<unsigned int>(ports(hub).size());
  }

  std::string name(unsigned int n) {
    Hub& hub = the_hub();
    std::lock_guard<std::mutex> lock(hub.mutex_);
    const Port* port = port_at(ports(hub), n);
    hub.check_locked(Call::PortName, port ? port->name : std::string());
    // As RtMidi: a port number out of range gives an empty name.
    return port ? port->listed() : std::string();
  }

  void open(unsigned int n, const std::string& port_name) {
    Hub& hub = the_hub();
    std::lock_guard<std::mutex> lock(hub.mutex_);
    const Port* port = port_at(ports(hub), n);
    hub.check_locked(Call::OpenPort, port ? port->name : std::string());
    if (!open_.empty()) return;  // RtMidi warns and keeps the connection it has
    if (!port)
      throw RtMidiError("virtual MIDI hub: openPort: the port number " + std::to_string(n) + " is invalid",
                        RtMidiError::INVALID_PARAMETER);
    open_ = port->name;
    if (!input_) open_index_ = hub.received_.port_index(open_);
    own_port_ = port_name;
  }

  void close() {
    Hub& hub = the_hub();
    {
      std::lock_guard<std::mutex> lock(hub.mutex_);
      if (open_.empty()) return;
      hub.check_locked(Call::ClosePort, open_);
      open_.clear();
    }
    hub.wait_for_delivery();
  }

  bool is_open() const {
    std::lock_guard<std::mutex> lock(the_hub().mutex_);
    return !open_.empty();
  }

  // Read under the hub's mutex.
  std::string client_;
  bool input_;
  std::string open_;
  std::uint32_t open_index_ = 0;  // an output's: open_ as the records name it
  std::string own_port_;
  MidiInputCallback callback_ = nullptr;
  void* user_data_ = nullptr;
  bool ignore_sysex_ = true;
  bool ignore_timing_ = true;
  bool ignore_sensing_ = true;
  std::chrono::steady_clock::time_point last_delivery_{};

 private:
  std::vector<Port>& ports(Hub& hub) const { return input_ ? hub.sources_ : hub.destinations_; }
};

bool passes(const HubHandle& handle, const std::vector<unsigned char>& message) {
  if (message.empty()) return false;
  const unsigned char status = message[0];
  if (status == 0xF0 && handle.ignore_sysex_) return false;
  if ((status == 0xF1 || status == 0xF8 || status == 0xF9) && handle.ignore_timing_) return false;
  if (status == 0xFE && handle.ignore_sensing_) return false;
  return true;
}

void Hub::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    auto [source, message] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    {
      std::lock_guard<std::mutex> delivering(delivery_mutex_);
      struct Target {
        MidiInputCallback callback;
        void* user_data;
        double stamp;
      };
      std::vector<Target> targets;
      {
        std::lock_guard<std::mutex> state(mutex_);
        const bool present =
            std::any_of(sources_.begin(), sources_.end(), [&](const Port& p) { return p.name == source; });
        const auto now = std::chrono::steady_clock::now();
        for (HubHandle* h : handles_) {
          if (!present || !h->input_ || h->open_ != source || !h->callback_ || !passes(*h, message)) continue;
          const double stamp = h->last_delivery_.time_since_epoch().count() == 0
                                   ? 0.0
                                   : std::chrono::duration<double>(now - h->last_delivery_).count();
          h->last_delivery_ = now;
          targets.push_back({h->callback_, h->user_data_, stamp});
        }
      }
      for (const Target& t : targets) {
        std::vector<unsigned char> copy = message;
        t.callback(t.stamp, &copy, t.user_data);
      }
    }
    lock.lock();
    ++delivered_;
    done_.notify_all();
  }
}

class HubIn : public MidiInHandle, private HubHandle {
 public:
  explicit HubIn(const std::string& client) : HubHandle(client, true) {}
  ~HubIn() override = default;
  unsigned int getPortCount() override { return count(); }
  std::string getPortName(unsigned int port) override { return name(port); }
  void openPort(unsigned int port, const std::string& port_name) override { open(port, port_name); }
  void closePort() override { close(); }
  bool isPortOpen() const override { return is_open(); }
  void setCallback(MidiInputCallback callback, void* user_data) override {
    std::lock_guard<std::mutex> lock(the_hub().mutex_);
    callback_ = callback;
    user_data_ = user_data;
  }
  void ignoreTypes(bool sysex, bool timing, bool sensing) override {
    std::lock_guard<std::mutex> lock(the_hub().mutex_);
    ignore_sysex_ = sysex;
    ignore_timing_ = timing;
    ignore_sensing_ = sensing;
  }
};

class HubOut : public MidiOutHandle, private HubHandle {
 public:
  explicit HubOut(const std::string& client) : HubHandle(client, false) {}
  ~HubOut() override = default;
  unsigned int getPortCount() override { return count(); }
  std::string getPortName(unsigned int port) override { return name(port); }
  void openPort(unsigned int port, const std::string& port_name) override { open(port, port_name); }
  void closePort() override { close(); }
  bool isPortOpen() const override { return is_open(); }
  // Allocates and frees nothing (but for a failure thrown): the engine's sending threads call it.
  void sendMessage(const std::vector<unsigned char>* message) override {
    Hub& hub = the_hub();
    std::lock_guard<std::mutex> lock(hub.mutex_);
    if (open_.empty()) return;
    hub.check_locked(Call::Send, open_);
    if (message && !message->empty()) hub.record_locked(open_, open_index_, *message);
  }
};

}  // namespace

namespace detail {

std::unique_ptr<MidiInHandle> CreateHubIn(const std::string& client_name) {
  return std::make_unique<HubIn>(client_name);
}
std::unique_ptr<MidiOutHandle> CreateHubOut(const std::string& client_name) {
  return std::make_unique<HubOut>(client_name);
}
void AddDefaultHubPorts() {
  hub::AddSource(std::string(kVirtualClient) + ":" + kVirtualIn);
  hub::AddDestination(std::string(kVirtualClient) + ":" + kVirtualOut);
}

}  // namespace detail

namespace hub {

void Use() {
  detail::UseHubBackend();
  Reset();
}
void Reset() { the_hub().reset(); }
void Release() { detail::ResolveBackendAgain(); }
void AddSource(const std::string& name) { the_hub().add(the_hub().sources_, name); }
void AddDestination(const std::string& name) { the_hub().add(the_hub().destinations_, name); }
void RemoveSource(const std::string& name) { the_hub().remove(the_hub().sources_, name); }
void RemoveDestination(const std::string& name) { the_hub().remove(the_hub().destinations_, name); }
void Inject(const std::string& name, const std::vector<unsigned char>& message) { the_hub().inject(name, message); }
void Flush() { the_hub().flush(); }

std::vector<Sent> Received() {
  std::lock_guard<std::mutex> lock(the_hub().mutex_);
  return the_hub().received_.list();
}

std::vector<Sent> Take() {
  std::lock_guard<std::mutex> lock(the_hub().mutex_);
  std::vector<Sent> out = the_hub().received_.list();
  the_hub().received_.clear();
  return out;
}

void Fail(Call call, RtMidiError::Type type, int count, const std::string& port, int after) {
  if (count <= 0) return;
  std::lock_guard<std::mutex> lock(the_hub().mutex_);
  the_hub().failures_.push_back({call, type, count, port, after});
}

void ClearFailures() {
  std::lock_guard<std::mutex> lock(the_hub().mutex_);
  the_hub().failures_.clear();
}

std::vector<std::string> Clients() {
  std::lock_guard<std::mutex> lock(the_hub().mutex_);
  std::vector<std::string> out;
  for (const HubHandle* h : the_hub().handles_) out.push_back(h->open_.empty() ? h->client_ : h->client_ + "\t" + h->own_port_);
  return out;
}

}  // namespace hub
}  // namespace platform::winmm
