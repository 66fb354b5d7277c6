#include "device/osc/OscOutput.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <lo/lo.h>

#include <boost/thread/lock_types.hpp>

#include <netdb.h>
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

namespace yoreva::device::osc {

namespace {

using core::PerformanceEvent;

constexpr std::int64_t kBillion = 1000000000;
// Seconds from the NTP era (1900) to the Unix epoch (1970).
constexpr std::uint64_t kNtpToUnix = 2208988800ULL;
// How long the sender sleeps between looks into the queue: the real-time threads put events in
// without waking it, and a hit is heard no sooner than a buffer (several milliseconds) after it.
constexpr std::int64_t kPassNs = 1000000;
// How long the names of a scene are taken from what was read before.
constexpr std::int64_t kNamesFreshNs = 250000000;

std::int64_t now_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::int64_t>(t.tv_sec) * kBillion + t.tv_nsec;
}

std::int64_t steady_now() { return now_ns(CLOCK_MONOTONIC); }

// The NTP time of the system clock at the steady time `steady`.
lo_timetag ntp_time(std::int64_t steady) {
  const std::int64_t wall = now_ns(CLOCK_REALTIME) + (steady - steady_now());
  lo_timetag tag;
  tag.sec = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wall / kBillion) + kNtpToUnix);
  tag.frac = static_cast<std::uint32_t>((static_cast<std::uint64_t>(wall % kBillion) << 32) / kBillion);
  return tag;
}

}  // namespace

namespace output_names {

// The names of a scene of the song, and its place in the scene list (-1: not in the song).
struct SceneNames {
  int index = -1;
  std::string name;
  std::vector<std::string> items;               // icons, then blocks ("" for a block)
  std::vector<std::vector<std::string>> cells;  // per item: a block's cells
  std::int64_t read_at = 0;
};

SceneNames read_names(core::Model& model, std::string_view id) {
  SceneNames names;
  std::shared_ptr<core::Scene> scene;
  for (std::size_t i = 0; i < model.scenes.size(); ++i) {
    if (model.scenes[i] && model.scenes[i]->id() == id) {
      scene = model.scenes[i];
      names.index = static_cast<int>(i);
      break;
    }
  }
  if (!scene) return names;
  names.name = to_utf8(scene->name());
  core::Scene::IconList icons;
  core::Scene::BlockList blocks;
  {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    icons = scene->icons();
    blocks = scene->blocks();
  }
  for (const auto& icon : icons) {
    core::ItemLock lock(*icon);
    names.items.push_back(to_utf8(icon->name(lock)));
    names.cells.emplace_back();
  }
  for (const auto& block : blocks) {
    core::ItemLock lock(*block);
    names.items.emplace_back();
    std::vector<std::string> cells;
    for (const auto& cell : block->elements) {
      core::ItemLock cell_lock(*cell);
      cells.push_back(to_utf8(cell->name(cell_lock)));
    }
    names.cells.push_back(std::move(cells));
  }
  return names;
}

}  // namespace output_names

using output_names::read_names;
using output_names::SceneNames;

// What runs on the sender's thread: the address, the names read, and what was sent last of the
// messages that go out only on a change.
class OscOutput::Sender {
 public:
  Sender(OscOutput& owner, lo_address address) : owner_(owner), address_(address) {}
  ~Sender() { lo_address_free(address_); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  void pass() {
    tell_drops();
    PerformanceEvent e;
    std::int64_t bundle_at = -1;
    lo_bundle bundle = nullptr;
    const auto flush = [&] {
      if (!bundle) return;
      send(bundle);
      bundle = nullptr;
      bundle_at = -1;
    };
    while (owner_.events_->pop(e)) {
      if (e.kind == PerformanceEvent::Kind::Hit || e.kind == PerformanceEvent::Kind::Beat) {
        // The hits and beats of one frame share a bundle.
        if (bundle && bundle_at != e.heard) flush();
        if (!bundle) {
          bundle = lo_bundle_new(e.heard != 0 ? ntp_time(e.heard) : LO_TT_IMMEDIATE);
          bundle_at = e.heard;
        }
        add(bundle, e);
        continue;
      }
      flush();
      lo_bundle single = lo_bundle_new(LO_TT_IMMEDIATE);
      if (add(single, e)) {
        send(single);
      } else {
        lo_bundle_free_recursive(single);
      }
    }
    flush();
    core::ItemLevels levels;
    if (owner_.events_->take_levels(levels)) send_levels(levels);
  }

 private:
  // Drops are told before the next events, as the log queue tells of its own.
  void tell_drops() {
    const std::int64_t dropped = owner_.events_->dropped();
    if (dropped == told_drops_) return;
    LOG(log::Warning, "[osc] %d events of the performance were dropped: the queue was full", dropped - told_drops_);
    told_drops_ = dropped;
  }

  // Adds the event's message; false when it is one that goes out only on a change and did not.
  bool add(lo_bundle bundle, const PerformanceEvent& e) {
    lo_message m = lo_message_new();
    const char* path = nullptr;
    switch (e.kind) {
      case PerformanceEvent::Kind::Hit: {
        const SceneNames& names = names_of(e.scene());
        const auto item = static_cast<std::size_t>(e.first);
        std::string item_name;
        if (e.first >= 0 && item < names.items.size()) {
          item_name = names.items[item];
          if (e.second >= 0 && static_cast<std::size_t>(e.second) < names.cells[item].size())
            item_name = names.cells[item][static_cast<std::size_t>(e.second)];
        }
        lo_message_add_int32(m, names.index);
        lo_message_add_int32(m, e.first);
        lo_message_add_string(m, names.name.c_str());
        lo_message_add_string(m, item_name.c_str());
        path = "/yoreva/hit";
        break;
      }
      case PerformanceEvent::Kind::Beat:
        lo_message_add_int32(m, e.first);
        lo_message_add_int32(m, e.second);
        path = "/yoreva/beat";
        break;
      case PerformanceEvent::Kind::Scene: {
        const SceneNames& names = names_of(e.scene(), true);
        lo_message_add_int32(m, names.index);
        lo_message_add_string(m, names.name.c_str());
        path = "/yoreva/scene";
        break;
      }
      case PerformanceEvent::Kind::Tempo:
        if (has_tempo_ && tempo_ == e.value) break;
        has_tempo_ = true;
        tempo_ = e.value;
        lo_message_add_float(m, e.value);
        path = "/yoreva/tempo";
        break;
      case PerformanceEvent::Kind::State: {
        const int state = e.value != 0 ? 1 : 0;
        if (state_ == state) break;
        state_ = state;
        lo_message_add_string(m, state ? "play" : "stop");
        path = "/yoreva/state";
        break;
      }
    }
    if (!path) {
      lo_message_free(m);
      return false;
    }
    lo_bundle_add_message(bundle, path, m);
    return true;
  }

  void send_levels(const core::ItemLevels& levels) {
    if (levels.levels.empty()) return;
    const int scene = names_of(levels.scene_id).index;
    lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    for (std::size_t i = 0; i < levels.levels.size(); ++i) {
      lo_message m = lo_message_new();
      lo_message_add_int32(m, scene);
      lo_message_add_int32(m, static_cast<std::int32_t>(i));
      lo_message_add_float(m, levels.levels[i]);
      lo_bundle_add_message(bundle, "/yoreva/level", m);
    }
    send(bundle);
  }

  void send(lo_bundle bundle) {
    const int messages = static_cast<int>(lo_bundle_count(bundle));
    if (lo_send_bundle(address_, bundle) < 0) {
      // A receiver that is not there yet answers on loopback with "refused": said once.
      if (!send_failed_) LOG(log::Debug, "[osc] Could not send: %s", lo_address_errstr(address_));
      send_failed_ = true;
    } else {
      send_failed_ = false;
      owner_.sent_.fetch_add(messages, std::memory_order_relaxed);
    }
    lo_bundle_free_recursive(bundle);
  }

  // The names of the scene of `id` in the current song: read again when older than a moment (or
  // `fresh`), else as read before; while the song's scene list is locked for long (a save), the
  // names read before stand.
  const SceneNames& names_of(std::string_view id, bool fresh = false) {
    const std::string key(id);
    const std::int64_t now = steady_now();
    auto found = names_.find(key);
    if (found != names_.end() && !fresh && now - found->second.read_at < kNamesFreshNs) return found->second;
    const std::shared_ptr<core::Model> model = owner_.events_->model();
    if (!model) return names_[key] = SceneNames{};
    std::unique_lock<std::recursive_mutex> lock(model->mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      if (found != names_.end()) return found->second;
      lock.lock();
    }
    SceneNames names = read_names(*model, id);
    lock.unlock();
    names.read_at = now;
    // The names of a few songs' scenes at most: forgotten all at once when there are many.
    if (names_.size() > 256) names_.clear();
    return names_[key] = std::move(names);
  }

  OscOutput& owner_;
  lo_address address_;
  std::int64_t told_drops_ = 0;
  bool send_failed_ = false;
  bool has_tempo_ = false;
  float tempo_ = 0;
  int state_ = -1;
  std::map<std::string, SceneNames> names_;

  friend class OscOutput;
};

OscOutput::OscOutput(std::shared_ptr<core::PerformanceEvents> events) : events_(std::move(events)) {}

OscOutput::~OscOutput() { stop(); }

void OscOutput::start(const std::string& host, int port) {
  stop();
  const std::string where = host + ":" + std::to_string(port);
  set_status({OscStatus::State::Starting, OscStatus::Error::None, where, {}});
  stopping_ = false;
  thread_ = std::thread([this, host, port, where] {
    // The host as an address: a name is looked up here, off the GUI thread.
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // An IPv4 address first: receivers mostly listen there ("localhost" may name ::1 first).
    hints.ai_family = AF_INET;
    int failed = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (failed != 0) {
      hints.ai_family = AF_UNSPEC;
      failed = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    }
    char numeric[NI_MAXHOST] = {};
    if (failed == 0 && found) {
      getnameinfo(found->ai_addr, found->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST);
      freeaddrinfo(found);
    }
    if (failed != 0 || numeric[0] == '\0') {
      const std::string detail = failed != 0 ? gai_strerror(failed) : "no address";
      LOG(log::Error, "[osc] The output's host %s could not be resolved: %s", host, detail);
      set_status({OscStatus::State::Failed, OscStatus::Error::Host, host, detail});
      return;
    }
    lo_address address = lo_address_new(numeric, service.c_str());
    if (!address) {
      LOG(log::Error, "[osc] No output to %s", where);
      set_status({OscStatus::State::Failed, OscStatus::Error::Port, where, "no socket"});
      return;
    }
    Sender sender(*this, address);
    // What was queued while nothing sent is old: dropped unseen.
    for (PerformanceEvent stale; events_->pop(stale);) {
    }
    sender.told_drops_ = events_->dropped();
    events_->set_enabled(true);
    LOG(log::Info, "[osc] Sending to %s (%s)", where, numeric);
    set_status({OscStatus::State::Running, OscStatus::Error::None, where, {}});
    while (!stopping_) {
      events_->wait(steady_now() + kPassNs);
      sender.pass();
    }
    events_->set_enabled(false);
    sender.pass();
  });
}

void OscOutput::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  events_->wake();
  thread_.join();
  events_->set_enabled(false);
  LOG(log::Info, "[osc] The output stopped");
  set_status({});
}

}  // namespace yoreva::device::osc
