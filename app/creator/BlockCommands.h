#pragma once
// The commands that change one block of a scene as a whole: its place in the drawing order, its
// picture, and the conversion of an icon into a block. GUI thread.
#include "app/creator/CommandSupport.h"
#include "core/io/Resource.h"

#include <memory>

namespace yoreva::app {

using BlocksCommand = SceneListCommand<core::Block>;
using BlockCommand = ItemStateCommand<core::Block>;

std::shared_ptr<BlocksCommand> CreateBlockToFrontCommand(const std::shared_ptr<core::Scene>& scene,
                                                         const std::shared_ptr<core::Block>& block);
std::shared_ptr<BlocksCommand> CreateBlockToBackCommand(const std::shared_ptr<core::Scene>& scene,
                                                        const std::shared_ptr<core::Block>& block);

// The block shows the picture of `image`, its rectangle fitted to the picture; empty when the
// picture does not load.
std::shared_ptr<BlockCommand> CreateBlockImageCommand(const std::shared_ptr<core::Scene>& scene,
                                                      const std::shared_ptr<core::Block>& block,
                                                      const core::ResourceEntry& image);

// Replaces an icon by a block of one cell with its picture, place and action. Execute builds
// the block, and records nothing when the icon has no picture of a positive size or the song is
// gone.
class BlockConvertCommand : public ICommand {
 public:
  BlockConvertCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::Icon> icon);

  bool Execute() override;
  void Redo() override;
  void Undo() override;
  std::shared_ptr<core::Scene> GetModel() const override { return scene; }
  std::shared_ptr<core::IItem> GetRedoTarget(bool&) const override { return block; }
  std::shared_ptr<core::IItem> GetUndoTarget() const override { return icon; }

  std::shared_ptr<core::Scene> scene;
  std::shared_ptr<core::Icon> icon;
  // The block made by Execute.
  std::shared_ptr<core::Block> block;
  core::Scene::IconList before_icons;
  core::Scene::IconList after_icons;
  core::Scene::BlockList before_blocks;
  core::Scene::BlockList after_blocks;
};

std::shared_ptr<BlockConvertCommand> MakeBlockConvertCommand(const std::shared_ptr<core::Scene>& scene,
                                                             const std::shared_ptr<core::Icon>& icon);

}  // namespace yoreva::app
