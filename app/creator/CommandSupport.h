#pragma once
// What the scene commands share: reading and replacing a scene's icon and block lists, silencing
// an item that leaves the scene, the engine's texture manager of a model, and the two shapes of
// command that several kinds of item use:
//   SceneListCommand   the scene's icon or block list replaced by another order of it;
//   ItemStateCommand   one item changed in place, undone and redone through detached copies.
// GUI thread.
#include "app/creator/ICommand.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace yoreva::core {
class ITextureManager;
}

namespace yoreva::app {

// The engine's texture manager of the model's engine; empty when it is gone.
std::shared_ptr<core::ITextureManager> TexturesOf(const core::Model& model);

// Copies of the scene's lists, read under its lock held shared.
core::Scene::IconList ReadIcons(const core::Scene& scene);
core::Scene::BlockList ReadBlocks(const core::Scene& scene);
// Each replaces the list under the scene's lock held exclusively, then marks the song modified.
void WriteList(core::Scene& scene, const core::Scene::IconList& icons);
void WriteList(core::Scene& scene, const core::Scene::BlockList& blocks);
// Both lists in one step.
void WriteLists(core::Scene& scene, const core::Scene::IconList& icons, const core::Scene::BlockList& blocks);
inline void ReadList(const core::Scene& scene, core::Scene::IconList& icons) { icons = ReadIcons(scene); }
inline void ReadList(const core::Scene& scene, core::Scene::BlockList& blocks) { blocks = ReadBlocks(scene); }

// The entries of `before` that `after` no longer holds.
template <class T>
std::vector<std::shared_ptr<T>> Gone(const std::vector<std::shared_ptr<T>>& before,
                                     const std::vector<std::shared_ptr<T>>& after) {
  std::vector<std::shared_ptr<T>> gone;
  for (const auto& item : before) {
    if (std::find(after.begin(), after.end(), item) == after.end() &&
        std::find(gone.begin(), gone.end(), item) == gone.end()) {
      gone.push_back(item);
    }
  }
  return gone;
}

// An item leaving the scene: its play state starts over and its sounds stop at once. Takes the
// item's lock; never call it with the scene's lock held.
void Silence(core::Icon& icon);
void Silence(core::Block& block);

// Detached copies for ItemStateCommand; empty when the item's model (or block) is gone.
std::shared_ptr<core::Icon> CopyState(core::Icon& icon);
std::shared_ptr<core::Block> CopyState(core::Block& block);
std::shared_ptr<core::BlockElement> CopyState(core::BlockElement& element);

// A new order of the scene's icons or blocks; the builder fills `before`, `after` and
// `selection`. Recorded only when the order changed.
template <class Item>
class SceneListCommand : public ICommand {
 public:
  using List = std::vector<std::shared_ptr<Item>>;

  explicit SceneListCommand(std::shared_ptr<core::Scene> scene_) : scene(std::move(scene_)) {}

  bool Execute() override {
    if (!scene || before == after) return false;
    Redo();
    return true;
  }
  void Redo() override { WriteList(*scene, after); }
  void Undo() override { WriteList(*scene, before); }
  CommandContext GetContext() const override { return {CommandContext::kScene, scene}; }
  SelectionChange GetRedoSelection() const override { return selection; }
  SelectionChange GetUndoSelection() const override { return selection; }
  std::shared_ptr<core::Scene> GetModel() const override { return scene; }

  std::shared_ptr<core::Scene> scene;
  SelectionChange selection;
  List before;
  List after;
};

// The scene's list with `item` moved to the end (drawn last, on top) or to the start; empty when
// the scene or the item is missing or the item is not in the list.
template <class Item>
std::shared_ptr<SceneListCommand<Item>> MakeReorderCommand(const std::shared_ptr<core::Scene>& scene,
                                                           const std::shared_ptr<Item>& item, bool to_front) {
  if (!scene || !item) return nullptr;
  auto command = std::make_shared<SceneListCommand<Item>>(scene);
  ReadList(*scene, command->before);
  typename SceneListCommand<Item>::List rest;
  for (const auto& entry : command->before) {
    if (entry != item) rest.push_back(entry);
  }
  if (rest.size() == command->before.size()) return nullptr;
  if (to_front) {
    rest.push_back(item);
  } else {
    rest.insert(rest.begin(), item);
  }
  command->after = std::move(rest);
  command->selection = SelectionChange{SelectionChange::kSet, core::ItemSelection(item)};
  return command;
}

// Undo and redo of one item's state: `item` takes the state of `target`, a copy; `left` is the
// copy of the state that it leaves (may be null).
template <class Item>
void Restore(Item& item, Item& target, Item* /*left*/) {
  item.assign(target);
}
// An icon keeps the animation frames it has (the Animation frames dialog sets them, and no
// command records that) while its picture stays: both copies that show that picture take the
// icon's frames first, so a later step back to either brings them too.
void Restore(core::Icon& icon, core::Icon& target, core::Icon* left);

// One item changed in place: the constructor copies the state before, Execute the state after
// (the builder changes the item in between); Undo and Redo assign the copies back.
template <class Item>
class ItemStateCommand : public ICommand {
 public:
  ItemStateCommand(std::shared_ptr<core::Scene> scene_, std::shared_ptr<Item> item_)
      : scene(std::move(scene_)), item(std::move(item_)), before_state(CopyState(*item)) {}

  bool Execute() override {
    after_state = CopyState(*item);
    return true;
  }
  void Redo() override {
    if (after_state) Restore(*item, *after_state, before_state.get());
  }
  void Undo() override {
    if (before_state) Restore(*item, *before_state, after_state.get());
  }
  std::shared_ptr<core::Scene> GetModel() const override { return scene; }
  std::shared_ptr<core::IItem> GetRedoTarget(bool&) const override { return item; }
  std::shared_ptr<core::IItem> GetUndoTarget() const override { return item; }

  std::shared_ptr<core::Scene> scene;
  std::shared_ptr<Item> item;
  std::shared_ptr<Item> before_state;
  std::shared_ptr<Item> after_state;
};

// An ItemStateCommand for `item`, changed at once by `change` (called with the item's lock held);
// empty without an item. The audio thread fires and mixes the item under that lock, so `change`
// only stores what the factory loaded and prepared beforehand without it (a decoded sound, a
// picture with its masks).
template <class Item, class Change>
std::shared_ptr<ItemStateCommand<Item>> ChangeItem(const std::shared_ptr<core::Scene>& scene,
                                                   const std::shared_ptr<Item>& item, Change change) {
  if (!item) return nullptr;
  auto command = std::make_shared<ItemStateCommand<Item>>(scene, item);
  core::ItemLock lock(*item);
  change(lock);
  return command;
}

}  // namespace yoreva::app
