#include "core/SessionScene.h"

namespace yoreva::core {

bool same_scene(const std::shared_ptr<Scene>& a, const std::shared_ptr<Scene>& b) { return a && a == b; }

std::optional<SceneLoopFacts> scene_loop(const Scene&) { return std::nullopt; }

void reset_scene_play_state(Scene&) {}

std::shared_ptr<Model> scene_owner(const Scene&) { return nullptr; }

}  // namespace yoreva::core
