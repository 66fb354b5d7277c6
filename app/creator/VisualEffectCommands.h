#pragma once
// Adding an effect to a scene's effect chain from an effect file, as one undoable edit. GUI
// thread; the chain is replaced under the scene's lock held exclusively.
#include "app/creator/ICommand.h"
#include "core/io/Resource.h"

#include <memory>
#include <vector>

namespace yoreva::core {
class Scene;
class VisualEffect;
}  // namespace yoreva::core

namespace yoreva::app {

// A new order of the scene's effect chain; recorded only when it changed.
class VisualEffectsCommand : public ICommand {
 public:
  using List = std::vector<std::shared_ptr<core::VisualEffect>>;

  explicit VisualEffectsCommand(std::shared_ptr<core::Scene> scene);

  bool Execute() override;
  void Redo() override;
  void Undo() override;
  CommandContext GetContext() const override { return {CommandContext::kScene, scene}; }

  std::shared_ptr<core::Scene> scene;
  List before;
  List after;

 private:
  void Write(const List& chain);
};

// The chain with a new effect inserted before `insert_before` (at the end when that is empty or
// not in the chain); the new effect is what the creator shows after Redo.
class VisualEffectAddCommand : public VisualEffectsCommand {
 public:
  VisualEffectAddCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::VisualEffect> effect,
                         const std::shared_ptr<core::VisualEffect>& insert_before);

  SelectionChange GetRedoSelection() const override;

  std::shared_ptr<core::VisualEffect> effect;
};

// Loads the effect file (a ".yvfx" container or a "res:" folder), compiles its shader on the
// engine, and gives its parameters their declared defaults. Empty without a scene or its song,
// or when the entry does not open; a shader that does not compile still gives an effect.
std::shared_ptr<VisualEffectAddCommand> CreateVisualEffectAddCommand(
    const std::shared_ptr<core::Scene>& scene, const core::ResourceEntry& entry,
    const std::shared_ptr<core::VisualEffect>& insert_before);

}  // namespace yoreva::app
