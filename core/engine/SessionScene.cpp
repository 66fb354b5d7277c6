/*
 * Reads scenes and their loops for the sessions; scene_loop lets go of the scene's lock before it
 * takes the loop's, so the two are never nested here.
 */
#include "core/engine/SessionScene.h"

#include "core/function/TickData.h"
#include "core/model/LockableInterface.h"
#include "core/model/Loop.h"
#include "core/model/Scene.h"

#include <boost/thread/lock_types.hpp>

namespace yoreva::core {

bool same_scene(const std::shared_ptr<Scene>& a, const std::shared_ptr<Scene>& b) {
  if (!a || !b) return false;
  return a == b || a->id() == b->id();
}

std::optional<SceneLoopFacts> scene_loop(const Scene& scene) {
  std::shared_ptr<Loop> loop;
  {
    boost::shared_lock<Scene::Mutex> lock(scene.mutex);
    loop = scene.loop;
  }
  if (!loop) return std::nullopt;
  ItemLock lock(*loop);
  const Loop::LoopData& data = loop->loop_data;
  // 4 bars of 4 beats give 4 x 4 x 24 = 384 ticks, widened before the multiplication.
  return SceneLoopFacts{data.tempo, static_cast<std::int64_t>(data.bars) * data.beats * kTicksPerBeat};
}

void reset_scene_play_state(Scene& scene) { scene.reset_play_state(); }

std::shared_ptr<Model> scene_owner(const Scene& scene) { return scene.owner().lock(); }

}  // namespace yoreva::core
