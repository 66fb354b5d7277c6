#pragma once
// The undoable edits of a song's scene list and of a scene's loop track:
//   SceneAddCommand     a new or duplicated scene inserted into the list;
//   SceneRemoveCommand  a scene taken out of the list, with the timeline's cues that play it;
//   LoopCommand         the loop as a whole (name, sound, volume, loop data), through copies;
//   LoopDataCommand     only the loop's beats per bar, bars and tempo.
// The scene-list commands belong to no particular scene (context kind 0, empty scene); the loop
// commands to the scene whose loop they change. GUI thread only. Lock order: the model's mutex,
// then the timeline's lock; a loop's lock alone.
#include "app/creator/ICommand.h"
#include "core/io/Resource.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Timeline.h"

#include <memory>
#include <optional>
#include <vector>

namespace yoreva::core {
class Scene;
}

namespace yoreva::app {

// The scene added or removed, and the model's scene list before and after.
class SceneCommand : public ICommand {
 public:
  using SceneList = core::Model::SceneList;

  SceneCommand(std::shared_ptr<core::Model> model, std::shared_ptr<core::Scene> scene);

  CommandContext GetContext() const override { return {CommandContext::kScene, nullptr}; }

  std::shared_ptr<core::Model> model;
  // What the callers read after running the command.
  std::shared_ptr<core::Scene> scene;
  SceneList before;
  SceneList after;

 protected:
  void Store(const SceneList& list);
};

// `scene` inserted right after `insert_after` (at the end when that is empty or not listed).
class SceneAddCommand : public SceneCommand {
 public:
  SceneAddCommand(std::shared_ptr<core::Model> model, std::shared_ptr<core::Scene> scene,
                  const std::shared_ptr<core::Scene>& insert_after);

  // No change without a model or when the lists are the same.
  bool Execute() override;
  void Redo() override;
  void Undo() override;
  // After Redo the added scene is selected; after Undo the selection stays.
  SelectionChange GetRedoSelection() const override;
};

// `scene` taken out of the list together with every cue that plays it. The lists are taken
// when it executes.
class SceneRemoveCommand : public SceneCommand {
 public:
  using CueList = core::Timeline::CueList;

  SceneRemoveCommand(std::shared_ptr<core::Model> model, std::shared_ptr<core::Scene> scene);

  // False without a model or a scene; otherwise the scene is removed.
  bool Execute() override;
  void Redo() override;
  void Undo() override;
  // After Undo the scene is selected again.
  SelectionChange GetUndoSelection() const override;

  // Present only when the removal changed the timeline.
  std::optional<CueList> before_cues;
  std::optional<CueList> after_cues;

 private:
  void Store(const SceneList& scenes, const std::optional<CueList>& cues);
};

// The scene's whole loop, before and after an edit that the builder makes in between.
class LoopCommand : public ICommand {
 public:
  explicit LoopCommand(std::shared_ptr<core::Scene> scene);

  // False without a loop; otherwise takes the state after.
  bool Execute() override;
  void Redo() override;
  void Undo() override;
  std::shared_ptr<core::Scene> GetModel() const override { return scene; }

  std::shared_ptr<core::Scene> scene;
  // Empty when there is no scene.
  std::shared_ptr<core::Loop> loop;
  std::shared_ptr<core::Loop> before_state;
  std::shared_ptr<core::Loop> after_state;

 private:
  void Assign(const std::shared_ptr<core::Loop>& state);
};

// New beats per bar, bars and tempo for the scene's loop.
class LoopDataCommand : public ICommand {
 public:
  LoopDataCommand(std::shared_ptr<core::Scene> scene, const core::Loop::LoopData& data);

  // False without a loop or when the data are those the loop has.
  bool Execute() override;
  void Redo() override;
  void Undo() override;
  std::shared_ptr<core::Scene> GetModel() const override { return scene; }

  std::shared_ptr<core::Scene> scene;
  std::shared_ptr<core::Loop> loop;
  core::Loop::LoopData old_data;
  core::Loop::LoopData new_data;

 private:
  void Store(const core::Loop::LoopData& data);
};

// A new scene named "Scene %3d" after the first number from the scene count + 1 (up to 999) that
// no scene is named after, with the loop data of `reference` (4 beats, 4 bars, 120 bpm without
// one), to go right after `insert_after`. Empty without a model.
std::shared_ptr<SceneAddCommand> MakeSceneAddCommand(const std::shared_ptr<core::Model>& model,
                                                     const std::shared_ptr<core::Scene>& reference,
                                                     const std::shared_ptr<core::Scene>& insert_after);
// A deep copy of `scene` under a new id, to go right after it; empty without a model or a scene.
std::shared_ptr<SceneAddCommand> MakeSceneDuplicateCommand(const std::shared_ptr<core::Model>& model,
                                                           const std::shared_ptr<core::Scene>& scene);
std::shared_ptr<SceneRemoveCommand> MakeSceneRemoveCommand(const std::shared_ptr<core::Model>& model,
                                                           const std::shared_ptr<core::Scene>& scene);

// The loop as it is now; the caller changes it, then runs the command.
std::shared_ptr<LoopCommand> MakeLoopCommand(const std::shared_ptr<core::Scene>& scene);
// The loop given the sound of `entry` (with its name and loop data), to be run next; empty
// without a scene.
std::shared_ptr<LoopCommand> MakeLoopSoundCommand(const std::shared_ptr<core::Scene>& scene,
                                                  const core::ResourceEntry& entry);
// The loop's name and sound cleared, to be run next; empty without a scene.
std::shared_ptr<LoopCommand> MakeLoopClearCommand(const std::shared_ptr<core::Scene>& scene);
// Empty without a scene.
std::shared_ptr<LoopDataCommand> MakeLoopDataCommand(const std::shared_ptr<core::Scene>& scene,
                                                     const core::Loop::LoopData& data);

}  // namespace yoreva::app
