#include "core/engine/PerformanceEvents.h"

#include "core/engine/Session.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Scene.h"

#include <boost/thread/lock_types.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace yoreva::core {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

std::int64_t duration_of_frames(std::int64_t frames, std::uint32_t rate) {
  return frames / rate * kNanosecondsPerSecond + frames % rate * kNanosecondsPerSecond / rate;
}

bool playing(Status status) { return status == Status::Play || status == Status::SyncPlay; }

float level_of(std::uint32_t level) {
  return static_cast<float>(std::min(level, Icon::kHitLevel)) / static_cast<float>(Icon::kHitLevel);
}

}  // namespace

void PerformanceEvent::set_scene_id(std::string_view id) noexcept {
  const std::size_t n = std::min(id.size(), kIdBytes - 1);
  std::memcpy(scene_id, id.data(), n);
  scene_id[n] = '\0';
}

std::string_view PerformanceEvent::scene() const noexcept { return std::string_view(scene_id, ::strnlen(scene_id, kIdBytes)); }

bool PerformanceEvents::push(const PerformanceEvent& event) noexcept {
  if (!enabled()) return false;
  PerformanceEvent copy = event;
  if (queue_.push(copy)) return true;
  dropped_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

bool PerformanceEvents::pop(PerformanceEvent& event) noexcept { return queue_.pop(event); }

void PerformanceEvents::begin_output_buffer(std::int64_t now, std::uint32_t frames, std::uint32_t rate) noexcept {
  last_frames_ = frames;
  last_rate_ = rate;
  if (rate == 0) {
    timeline_.begin_buffer(now, frames, 0);
    return;
  }
  // The first frame of the buffer is heard once the frames that the output holds ahead of it
  // have played: what it holds once the buffer is in, less the buffer; without a latency, one
  // buffer later. The timeline keeps that time per buffer, earliest first (a late callback
  // delays it); it adds a buffer of its own, which heard_at takes off again.
  const std::uint32_t latency = latency_.load(std::memory_order_relaxed);
  const std::int64_t ahead = latency > 0 ? (latency > frames ? latency - frames : 0) : frames;
  timeline_.begin_buffer(now + duration_of_frames(ahead, rate), frames, rate);
}

std::int64_t PerformanceEvents::heard_at(std::int32_t offset) const noexcept {
  std::int64_t at = 0;
  if (last_rate_ == 0 || !timeline_.play_time(offset, at)) return 0;
  return at - duration_of_frames(last_frames_, last_rate_);
}

void PerformanceEvents::put_levels(ItemLevels& levels) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(levels_, levels);
    levels_waiting_ = true;
  }
  changed_.notify_one();
}

bool PerformanceEvents::take_levels(ItemLevels& levels) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!levels_waiting_) return false;
  std::swap(levels_, levels);
  levels_waiting_ = false;
  return true;
}

void PerformanceEvents::wait(std::int64_t deadline_ns) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline_ns)),
                      [this] { return woken_ || levels_waiting_; });
  woken_ = false;
}

void PerformanceEvents::wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  changed_.notify_one();
}

void PerformanceEvents::set_model(const std::weak_ptr<Model>& model) {
  std::lock_guard<std::mutex> lock(mutex_);
  model_ = model;
}

std::shared_ptr<Model> PerformanceEvents::model() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_.lock();
}

void report_item_levels(core_thread_tag, PerformanceEvents& events, Session& session) {
  if (!events.enabled() || !playing(session.GetStatus())) return;
  const std::shared_ptr<Scene> scene = session.GetScene();
  if (!scene) return;
  Scene::IconList icons;
  Scene::BlockList blocks;
  {
    boost::shared_lock<Scene::Mutex> lock(scene->mutex);
    icons = scene->icons();
    blocks = scene->blocks();
  }
  ItemLevels frame;
  frame.scene_id = scene->id();
  frame.levels.reserve(icons.size() + blocks.size());
  for (const auto& icon : icons) {
    ItemLock lock(*icon);
    frame.levels.push_back(level_of(icon->level(lock)));
  }
  for (const auto& block : blocks) {
    ItemLock lock(*block);
    std::uint32_t highest = 0;
    for (const auto& cell : block->elements) {
      ItemLock cell_lock(*cell);
      highest = std::max(highest, cell->last_level(cell_lock));
    }
    frame.levels.push_back(level_of(highest));
  }
  events.put_levels(frame);
}

void SessionReports::follow(ui_thread_tag, const std::shared_ptr<Session>& session) {
  if (const std::shared_ptr<Session> old = session_.lock()) {
    // Under the session's mutex, with which it emits: no slot runs once this returns.
    Session::Lock lock(*old);
    scene_.disconnect();
    status_.disconnect();
    tempo_.disconnect();
  } else {
    scene_.disconnect();
    status_.disconnect();
    tempo_.disconnect();
  }
  session_ = session;
  if (!session) {
    events_->set_model({});
    return;
  }
  events_->set_model(session->owner());
  // Plain pointers: a tracked slot would allocate at every emission, some of which come on the
  // audio thread (a loop end brings a new scene and its tempo).
  PerformanceEvents* events = events_.get();
  Session* raw = session.get();
  Session::Lock lock(*session);
  scene_ = session->connect_scene([events](const std::shared_ptr<Scene>& scene) {
    PerformanceEvent e;
    e.kind = PerformanceEvent::Kind::Scene;
    if (scene) e.set_scene_id(scene->id());
    events->push(e);
  });
  status_ = session->connect_status([events, raw](Status status) {
    PerformanceEvent e;
    e.kind = PerformanceEvent::Kind::State;
    e.value = playing(status) ? 1.0f : 0.0f;
    events->push(e);
    if (!playing(status)) return;
    // A start tells the scene it starts with.
    PerformanceEvent scene;
    scene.kind = PerformanceEvent::Kind::Scene;
    if (const std::shared_ptr<Scene> current = raw->GetScene()) scene.set_scene_id(current->id());
    events->push(scene);
  });
  tempo_ = session->connect_tempo([events](float tempo) {
    PerformanceEvent e;
    e.kind = PerformanceEvent::Kind::Tempo;
    e.value = tempo;
    events->push(e);
  });
}

}  // namespace yoreva::core
