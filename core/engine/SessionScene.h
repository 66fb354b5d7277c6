#pragma once
// What the sessions read of a scene and its loop. Each function takes the locks it needs: the
// scene's shared lock to reach its parts, the loop's own lock to read its data.
#include <cstdint>
#include <memory>
#include <optional>

namespace yoreva::core {

class Model;
class Scene;

// The loop of a scene as the clock sees it.
struct SceneLoopFacts {
  // Beats per minute.
  float tempo = 0;
  // Bars x beats per bar x 24.
  std::int64_t length_ticks = 0;
};

// True when both are set and are the same scene: the same object or equal ids.
bool same_scene(const std::shared_ptr<Scene>& a, const std::shared_ptr<Scene>& b);

// The scene's loop, read under the loop's lock; nothing when the scene has no loop.
std::optional<SceneLoopFacts> scene_loop(const Scene& scene);

// Resets the per-play state of the scene's icons and blocks.
void reset_scene_play_state(Scene& scene);

// The model that owns the scene, empty when it is gone.
std::shared_ptr<Model> scene_owner(const Scene& scene);

}  // namespace yoreva::core
