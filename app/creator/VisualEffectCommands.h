#pragma once
// The undoable edits of a scene's chain of visual effects: an effect added from an effect file,
// removed, the chain re-ordered, an effect switched on or off, its parameter bytes changed. They
// belong to the scene (context kind 0 with the scene). GUI thread; the chain is replaced under
// the scene's lock held exclusively, an effect's flag and bytes under the effect's lock.
#include "app/creator/ICommand.h"
#include "core/io/Resource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace yoreva::core {
class Scene;
class VisualEffect;
}  // namespace yoreva::core

namespace yoreva::app {

// An edit of the scene's effects; undone and redone only while that scene is edited.
class VisualEffectCommand : public ICommand {
 public:
  explicit VisualEffectCommand(std::shared_ptr<core::Scene> scene);

  CommandContext GetContext() const override { return {CommandContext::kScene, scene}; }

  std::shared_ptr<core::Scene> scene;
};

// A new order of the scene's effect chain; recorded only when it changed.
class VisualEffectsCommand : public VisualEffectCommand {
 public:
  using List = std::vector<std::shared_ptr<core::VisualEffect>>;

  explicit VisualEffectsCommand(std::shared_ptr<core::Scene> scene);

  bool Execute() override;
  void Redo() override;
  void Undo() override;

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

// The chain without every entry of `effect`; the effect, kept as it is, is what the creator shows
// after Undo.
class VisualEffectRemoveCommand : public VisualEffectsCommand {
 public:
  VisualEffectRemoveCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::VisualEffect> effect);

  SelectionChange GetUndoSelection() const override;

  std::shared_ptr<core::VisualEffect> effect;
};

// An effect switched on or off.
class VisualEffectOnCommand : public VisualEffectCommand {
 public:
  VisualEffectOnCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::VisualEffect> effect, bool on);

  // No change for the state the effect had.
  bool Execute() override;
  void Redo() override;
  void Undo() override;
  SelectionChange GetRedoSelection() const override;
  SelectionChange GetUndoSelection() const override;

  std::shared_ptr<core::VisualEffect> effect;
  std::uint8_t old_on = 0;
  std::uint8_t new_on = 0;

 private:
  void Store(std::uint8_t on);
};

// A change of an effect's parameter bytes that the user makes live (a slider gesture): built
// before the first change, it keeps the bytes before; run when the gesture ends, it takes the
// bytes that the gesture left.
class VisualEffectParamCommand : public VisualEffectCommand {
 public:
  VisualEffectParamCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::VisualEffect> effect);

  // Writes nothing; no change when the bytes are those before.
  bool Execute() override;
  void Redo() override;
  void Undo() override;
  SelectionChange GetRedoSelection() const override;
  SelectionChange GetUndoSelection() const override;

  std::shared_ptr<core::VisualEffect> effect;
  std::vector<std::uint8_t> old_params;
  std::vector<std::uint8_t> new_params;

 private:
  void Store(const std::vector<std::uint8_t>& params);
};

// A new effect of the scene's song from the effect file (a ".yvfx" container or a "res:"
// folder): its shader compiled on the engine, its parameters at their declared defaults. Empty
// without a scene or its song, or when the entry does not open; a shader that does not compile
// still gives an effect. The chain is not touched.
std::shared_ptr<core::VisualEffect> CreateVisualEffect(const std::shared_ptr<core::Scene>& scene,
                                                      const core::ResourceEntry& entry);

// Replaces the scene's chain under its lock held exclusively, emits its effects_changed and marks
// the song modified; no undo entry.
void StoreVisualEffects(const std::shared_ptr<core::Scene>& scene,
                        const std::vector<std::shared_ptr<core::VisualEffect>>& chain);

// The command that inserts the effect CreateVisualEffect makes; empty when it makes none.
std::shared_ptr<VisualEffectAddCommand> CreateVisualEffectAddCommand(
    const std::shared_ptr<core::Scene>& scene, const core::ResourceEntry& entry,
    const std::shared_ptr<core::VisualEffect>& insert_before);

// Each is empty without a scene or an effect.
std::shared_ptr<VisualEffectRemoveCommand> CreateVisualEffectRemoveCommand(
    const std::shared_ptr<core::Scene>& scene, const std::shared_ptr<core::VisualEffect>& effect);
std::shared_ptr<VisualEffectOnCommand> CreateVisualEffectOnCommand(const std::shared_ptr<core::Scene>& scene,
                                                                   const std::shared_ptr<core::VisualEffect>& effect,
                                                                   bool on);

}  // namespace yoreva::app
