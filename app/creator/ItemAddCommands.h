#pragma once
// The commands that add one new item to a scene at a stage point: a new icon showing a picture,
// an icon read from an icon file, a block read from a block file. Each factory answers empty
// when the scene, its song, the file or its picture is missing or unusable; otherwise a command
// that adds the item when executed (and redone) and takes it out again when undone, and that
// names the item as what the stage selects afterwards. GUI thread.
#include "app/creator/ICommand.h"
#include "core/io/Resource.h"

#include <opencv2/core/types.hpp>

#include <memory>

namespace yoreva::core {
class Block;
class Icon;
class IItem;
class Model;
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

class ItemAddCommand : public ICommand {
 public:
  ItemAddCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::Icon> icon);
  ItemAddCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::Block> block);

  // Each marks the song modified.
  bool Execute() override;
  void Redo() override;
  void Undo() override;
  std::shared_ptr<core::Scene> GetModel() const override { return scene_; }
  std::shared_ptr<core::IItem> GetRedoTarget(bool& clear) const override;
  // Empty: the selection is cleared.
  std::shared_ptr<core::IItem> GetUndoTarget() const override { return {}; }

  // The icon or block that the command adds.
  std::shared_ptr<core::IItem> GetItem() const;

 private:
  void Add();

  std::shared_ptr<core::Scene> scene_;
  std::shared_ptr<core::Icon> icon_;
  std::shared_ptr<core::Block> block_;
};

// An icon showing the picture of `image`: its longer side 200 units, the other in proportion
// (integer arithmetic), centred on the rounded point, firing on the "1/8" grid.
std::shared_ptr<ItemAddCommand> CreateIconAddCommand(const std::shared_ptr<core::Scene>& scene,
                                                     const core::ResourceEntry& image, const cv::Point2f& point);
// The icon of an icon file under a new id, its stored size centred on the point.
std::shared_ptr<ItemAddCommand> CreateIconAddCommandFromFile(const std::shared_ptr<core::Scene>& scene,
                                                             const core::ResourceEntry& file, const cv::Point2f& point);
// The block of a block file, its stored size centred on the point; a block without cells gets
// one.
std::shared_ptr<ItemAddCommand> CreateBlockAddCommand(const std::shared_ptr<core::Scene>& scene,
                                                      const core::ResourceEntry& file, const cv::Point2f& point);

// The block of a block file as stored, its pictures and sounds loaded; empty when the model is
// gone or the file gives no block.
std::shared_ptr<core::Block> LoadBlockFile(const std::shared_ptr<core::Model>& model, const core::ResourceEntry& file);

}  // namespace yoreva::app
