#pragma once
// The session of the scene mode: it plays one scene, looping the scene's loop for as long as it
// plays. Its position is the scene, the same scene again as the next scene, and the current
// tick; a loop end brings it back to tick 0 of the same scene, keeping the tick's offset.
#include "core/engine/Session.h"

#include <memory>

namespace yoreva::core {

class SceneSession final : public Session {
 public:
  using TickSignal = realtime::Signal<void(const TickData&)>;

  // A stopped session at tick 0 of `scene`, owned by the scene's model; null when the scene is
  // null.
  static std::shared_ptr<SceneSession> create(const std::shared_ptr<Core>& engine, const std::shared_ptr<Scene>& scene);

  // Moves to tick `tick` (offset 0): song position, scene, audio and image layers; then emits
  // tick_changed.
  void seek(Lock& lock, std::int64_t tick) override;
  // A scene session has no next part.
  void next(Lock& lock) override;
  Position position(Lock& lock) override;
  // Stores the tick and emits it.
  Position tick_process(Lock& lock, const TickData& tick) override;
  // Back to tick 0 with the tick's offset; emits the tick as given, not the reset one.
  Position loop_end_process(Lock& lock, const TickData& tick) override;
  void midi_event(MidiEvent event) override;

  // Emitted whenever the session takes a new tick position, with the session's mutex held.
  realtime::Connection connect_tick(const TickSignal::slot_type& slot);

 private:
  SceneSession(const std::shared_ptr<Core>& engine, const std::shared_ptr<Model>& owner,
               const std::shared_ptr<Scene>& scene);

  TickSignal tick_changed_;
  Position position_;
};

}  // namespace yoreva::core
