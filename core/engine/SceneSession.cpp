/*
 * Plays one scene over and over. position_ holds the current tick and names the same scene as
 * current and next, so a loop end leads back into it. The base class asks for the position through
 * the overrides, with its mutex held, and carries the answer to the layers; listeners get the
 * ticks through tick_changed_.
 */
#include "core/engine/SceneSession.h"

#include "core/engine/Core.h"
#include "core/engine/SessionScene.h"
#include "core/model/Model.h"

namespace yoreva::core {

SceneSession::SceneSession(const std::shared_ptr<Core>& engine, const std::shared_ptr<Model>& owner,
                           const std::shared_ptr<Scene>& scene)
    : Session(engine, owner) {
  position_.scene = scene;
  position_.next_scene = scene;
}

std::shared_ptr<SceneSession> SceneSession::create(const std::shared_ptr<Core>& engine,
                                                   const std::shared_ptr<Scene>& scene) {
  if (!scene) return nullptr;
  const std::shared_ptr<Model> owner = scene_owner(*scene);
  std::shared_ptr<SceneSession> session(new SceneSession(engine, owner, scene));
  // init needs a shared_ptr that already owns the session, so it can't run in the constructor. The
  // seek comes after it, because it hands the position to the layers made there.
  session->init();
  Lock lock(*session);
  session->seek(lock, 0);
  return session;
}

void SceneSession::seek(Lock&, std::int64_t tick) {
  position_.tick_data = TickData{tick, tick, 0};
  set_position(Position(position_));
  tick_changed_(position_.tick_data);
}

void SceneSession::next(Lock&) {}

Session::Position SceneSession::position(Lock&) { return position_; }

Session::Position SceneSession::tick_process(Lock&, const TickData& tick) {
  position_.tick_data = tick;
  tick_changed_(tick);
  return position_;
}

Session::Position SceneSession::loop_end_process(Lock&, const TickData& tick) {
  position_.tick_data = tick;
  // The offset stays: a loop end with offset 12 gives tick 0 with offset 12.
  position_.tick_data.global_tick = 0;
  position_.tick_data.tick = 0;
  tick_changed_(tick);
  return position_;
}

void SceneSession::midi_event(MidiEvent) {}

realtime::Connection SceneSession::connect_tick(const TickSignal::slot_type& slot) {
  return tick_changed_.connect(slot);
}

}  // namespace yoreva::core
