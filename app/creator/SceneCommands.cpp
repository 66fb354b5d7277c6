/*
 * Carries out the undoable edits of the scene list and of a scene's loop, along with the factories
 * that prepare them. The list commands keep whole copies of the list before and after and put one
 * of them back; removal does the same for the timeline's cues. LoopCommand works the other way
 * round from the rest: it copies the loop when built, the edit is then made on the live loop, and
 * Execute only records the result. LoopDataCommand makes its change in Execute. Since Undo and
 * Redo write back whole states, they must run in the order of the edits, or a change made in
 * between is lost.
 */
#include "app/creator/SceneCommands.h"

#include "common/util/Guid.h"
#include "core/model/Scene.h"

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <cwchar>
#include <mutex>

namespace yoreva::app {

namespace {

using SceneList = core::Model::SceneList;
using CueList = core::Timeline::CueList;

// Scenes are counted up to this in their default names.
constexpr int kLastSceneNumber = 999;

// The number is padded with spaces to three places, so 7 gives "Scene", three spaces and "7".
// Names are compared exactly, so one typed with a single space does not count as taken.
std::wstring SceneName(int number) {
  wchar_t text[32];
  std::swprintf(text, sizeof text / sizeof text[0], L"Scene %3d", number);
  return text;
}

bool NameTaken(const SceneList& scenes, const std::wstring& name) {
  return std::any_of(scenes.begin(), scenes.end(),
                     [&](const std::shared_ptr<core::Scene>& scene) { return scene && scene->name() == name; });
}

// The first default name from the scene count + 1 on that no scene has; the last one tried when
// all up to 999 are taken. The caller holds the model's mutex.
std::wstring FreeSceneName(const SceneList& scenes) {
  // Counting starts after the number of scenes, so lower gaps are not filled: if two scenes are
  // named for 2 and 3, the first try is 3, which is taken, and the result is 4.
  int number = static_cast<int>(scenes.size()) + 1;
  std::wstring name;
  do {
    name = SceneName(number);
    // The number is raised before the test, so 999 is still tried, and at 1000 the loop ends. The
    // body runs at least once: a song of 1200 scenes gets the name for 1201 without a further try.
    ++number;
  } while (NameTaken(scenes, name) && number <= kLastSceneNumber);
  return name;
}

CueList CopyCues(core::Timeline& timeline) {
  core::ItemLock hold(timeline);
  // The copy is made before the lock is released, so the caller can compare and keep it without
  // the timeline's lock.
  return timeline.cues;
}

std::shared_ptr<core::Loop> LoopOf(const std::shared_ptr<core::Scene>& scene) {
  if (!scene) return nullptr;
  // The scene's mutex guards only the reading of the pointer; the loop's contents need the loop's
  // own lock, which the callers take afterwards.
  boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
  return scene->loop;
}

SelectionChange ShowScene(const std::shared_ptr<core::Scene>& scene) {
  return SelectionChange{SelectionChange::kSet, scene};
}

}  // namespace

// ----- SceneCommand -----

SceneCommand::SceneCommand(std::shared_ptr<core::Model> model_, std::shared_ptr<core::Scene> scene_)
    : model(std::move(model_)), scene(std::move(scene_)) {}

void SceneCommand::Store(const SceneList& list) {
  std::lock_guard<std::recursive_mutex> hold(model->mutex);
  model->set_scenes(list);
}

// ----- SceneAddCommand -----

SceneAddCommand::SceneAddCommand(std::shared_ptr<core::Model> model_, std::shared_ptr<core::Scene> scene_,
                                 const std::shared_ptr<core::Scene>& insert_after)
    : SceneCommand(std::move(model_), std::move(scene_)) {
  // Both lists then stay empty and equal, which makes Execute return false.
  if (!model) return;
  std::lock_guard<std::recursive_mutex> hold(model->mutex);
  before = model->scenes;
  after = before;
  // When `insert_after` is not in the list, find also gives the end, so both cases append.
  // Otherwise the step forward puts the scene behind it: after the first of three scenes, the new
  // one gets index 1 of four. Only the copy changes here; the model gets it in Execute.
  auto at = insert_after ? std::find(after.begin(), after.end(), insert_after) : after.end();
  if (at != after.end()) ++at;
  after.insert(at, scene);
}

bool SceneAddCommand::Execute() {
  if (!model || before == after) return false;
  Store(after);
  return true;
}

void SceneAddCommand::Redo() {
  if (model) Store(after);
}

void SceneAddCommand::Undo() {
  if (model) Store(before);
}

SelectionChange SceneAddCommand::GetRedoSelection() const { return ShowScene(scene); }

// ----- SceneRemoveCommand -----

SceneRemoveCommand::SceneRemoveCommand(std::shared_ptr<core::Model> model_, std::shared_ptr<core::Scene> scene_)
    : SceneCommand(std::move(model_), std::move(scene_)) {}

bool SceneRemoveCommand::Execute() {
  if (!model || !scene) return false;
  // Held to the end, so that no other holder of the model's mutex can change the scenes between
  // the two copies, and the difference is the removal's own.
  std::lock_guard<std::recursive_mutex> hold(model->mutex);
  const SceneList scenes_before = model->scenes;
  // A song without a timeline has no cues to take along.
  const std::shared_ptr<core::Timeline> timeline = model->timeline;
  CueList cues_before;
  if (timeline) cues_before = CopyCues(*timeline);
  // The scene removes itself from the model. The command does not work out the effect; it reads
  // the scenes and cues again and compares.
  scene->remove_from_model();
  after = model->scenes;
  if (timeline) {
    CueList cues_after = CopyCues(*timeline);
    // Without a difference both optionals stay empty, and Undo and Redo leave the timeline alone
    // instead of writing back an old cue list.
    if (cues_after != cues_before) {
      before_cues = std::move(cues_before);
      after_cues = std::move(cues_after);
    }
  }
  before = scenes_before;
  return true;
}

// Used by Undo and Redo, which need a successful Execute first: until then both scene lists are
// empty. The scenes are set before the cues, so on Undo the scene is in the list again when the
// cues that play it return.
void SceneRemoveCommand::Store(const SceneList& scenes, const std::optional<CueList>& cues) {
  if (!model) return;
  std::lock_guard<std::recursive_mutex> hold(model->mutex);
  model->set_scenes(scenes);
  if (cues && model->timeline) {
    core::ItemLock lock(*model->timeline);
    model->timeline->set_cues(lock, *cues);
  }
}

void SceneRemoveCommand::Redo() { Store(after, after_cues); }

void SceneRemoveCommand::Undo() { Store(before, before_cues); }

SelectionChange SceneRemoveCommand::GetUndoSelection() const { return ShowScene(scene); }

// ----- LoopCommand -----

LoopCommand::LoopCommand(std::shared_ptr<core::Scene> scene_) : scene(std::move(scene_)), loop(LoopOf(scene)) {
  // The loop was looked up through the member `scene`, as the parameter had been moved from; this
  // relies on `scene` being declared before `loop`.
  if (!loop) return;
  core::ItemLock lock(*loop);
  // A separate copy, so the edit that follows on the live loop does not reach it. It must be taken
  // before that edit, or Undo would have nothing to go back to.
  before_state = loop->clone(lock);
}

bool LoopCommand::Execute() {
  if (!loop) return false;
  core::ItemLock lock(*loop);
  // The loop already has its new contents at this point, so running the command changes nothing in
  // it.
  after_state = loop->clone(lock);
  return true;
}

// Copies the contents into the existing loop instead of putting another in the scene, so pointers
// to the loop held elsewhere stay valid. A state not yet taken, such as after_state before
// Execute, is ignored.
void LoopCommand::Assign(const std::shared_ptr<core::Loop>& state) {
  if (!loop || !state) return;
  core::ItemLock lock(*loop);
  loop->assign(lock, *state);
}

void LoopCommand::Redo() { Assign(after_state); }

void LoopCommand::Undo() { Assign(before_state); }

// ----- LoopDataCommand -----

LoopDataCommand::LoopDataCommand(std::shared_ptr<core::Scene> scene_, const core::Loop::LoopData& data)
    : scene(std::move(scene_)), loop(LoopOf(scene)), new_data(data) {
  if (!loop) return;
  core::ItemLock lock(*loop);
  // Undo returns to these values, read when the command is built and not when it runs.
  old_data = loop->loop_data;
}

bool LoopDataCommand::Execute() {
  // A loop at 120 bpm given the same beats, bars and tempo again yields false and is not written
  // to.
  if (!loop || old_data == new_data) return false;
  Store(new_data);
  return true;
}

void LoopDataCommand::Store(const core::Loop::LoopData& data) {
  if (!loop) return;
  core::ItemLock lock(*loop);
  loop->set_loop_data(lock, data);
}

void LoopDataCommand::Redo() { Store(new_data); }

void LoopDataCommand::Undo() { Store(old_data); }

// ----- factories -----

std::shared_ptr<SceneAddCommand> MakeSceneAddCommand(const std::shared_ptr<core::Model>& model,
                                                     const std::shared_ptr<core::Scene>& reference,
                                                     const std::shared_ptr<core::Scene>& insert_after) {
  if (!model) return nullptr;
  core::Loop::LoopData data{4, 4, 120.0f};
  // The lock lasts only for this block, so the loop's lock is released before the model's mutex is
  // taken below.
  if (const std::shared_ptr<core::Loop> loop = LoopOf(reference)) {
    core::ItemLock lock(*loop);
    data = loop->loop_data;
  }
  std::wstring name;
  {
    std::lock_guard<std::recursive_mutex> hold(model->mutex);
    name = FreeSceneName(model->scenes);
  }
  const std::shared_ptr<core::Scene> scene = core::Scene::create(model, make_guid_string(), name);
  if (!scene) return nullptr;
  {
    core::ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, data);
  }
  return std::make_shared<SceneAddCommand>(model, scene, insert_after);
}

std::shared_ptr<SceneAddCommand> MakeSceneDuplicateCommand(const std::shared_ptr<core::Model>& model,
                                                           const std::shared_ptr<core::Scene>& scene) {
  if (!model || !scene) return nullptr;
  // Passing the original as the place to insert puts the copy right behind it. No free name is
  // looked up on this path, unlike for a new scene.
  const std::shared_ptr<core::Scene> copy = scene->clone(make_guid_string());
  if (!copy) return nullptr;
  return std::make_shared<SceneAddCommand>(model, copy, scene);
}

std::shared_ptr<SceneRemoveCommand> MakeSceneRemoveCommand(const std::shared_ptr<core::Model>& model,
                                                           const std::shared_ptr<core::Scene>& scene) {
  // Never empty, unlike the other scene factories: without a model or a scene the command is still
  // made, and its Execute returns false.
  return std::make_shared<SceneRemoveCommand>(model, scene);
}

std::shared_ptr<LoopCommand> MakeLoopCommand(const std::shared_ptr<core::Scene>& scene) {
  return std::make_shared<LoopCommand>(scene);
}

std::shared_ptr<LoopCommand> MakeLoopSoundCommand(const std::shared_ptr<core::Scene>& scene,
                                                  const core::ResourceEntry& entry) {
  const std::shared_ptr<LoopCommand> command = MakeLoopCommand(scene);
  if (!command->loop) return nullptr;
  // The sound is loaded before the loop is locked, so the lock is held only while the result is
  // put in.
  const core::ReadySound loaded = core::load_sound_entry(command->loop->owner(), entry);
  core::ItemLock lock(*command->loop);
  command->loop->set_sound_entry(lock, loaded);
  // The loop has been changed by now, and the command holds only the state before. The caller must
  // still run Execute, or Redo has no state to restore.
  return command;
}

std::shared_ptr<LoopCommand> MakeLoopClearCommand(const std::shared_ptr<core::Scene>& scene) {
  const std::shared_ptr<LoopCommand> command = MakeLoopCommand(scene);
  if (!command->loop) return nullptr;
  core::ItemLock lock(*command->loop);
  // Both changes fall under one lock and between the two copies of one command, so a single Undo
  // brings back the name and the sound together.
  command->loop->set_name(lock, std::wstring());
  command->loop->set_sound(lock, nullptr);
  return command;
}

std::shared_ptr<LoopDataCommand> MakeLoopDataCommand(const std::shared_ptr<core::Scene>& scene,
                                                     const core::Loop::LoopData& data) {
  if (!scene) return nullptr;
  return std::make_shared<LoopDataCommand>(scene, data);
}

}  // namespace yoreva::app
