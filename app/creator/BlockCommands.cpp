/*
 * Builds the commands that reorder a block, change its picture or turn an icon into a block.
 * Reordering and picture changes go through the shared command helpers, while the conversion keeps
 * copies of the scene's icon and block lists from before and after, which Undo and Redo write back
 * whole.
 */
#include "app/creator/BlockCommands.h"

#include "app/creator/IconCommands.h"
#include "core/model/ImageResource.h"

#include <boost/thread/locks.hpp>

namespace yoreva::app {

std::shared_ptr<BlocksCommand> CreateBlockToFrontCommand(const std::shared_ptr<core::Scene>& scene,
                                                         const std::shared_ptr<core::Block>& block) {
  return MakeReorderCommand(scene, block, true);
}

std::shared_ptr<BlocksCommand> CreateBlockToBackCommand(const std::shared_ptr<core::Scene>& scene,
                                                        const std::shared_ptr<core::Block>& block) {
  return MakeReorderCommand(scene, block, false);
}

std::shared_ptr<BlockCommand> CreateBlockImageCommand(const std::shared_ptr<core::Scene>& scene,
                                                      const std::shared_ptr<core::Block>& block,
                                                      const core::ResourceEntry& image) {
  // A null block, a model that has gone or a picture that does not load all end in an empty
  // command. The picture is prepared before ChangeItem, so the callback that gets the lock just
  // assigns it.
  const std::shared_ptr<core::Model> model = block ? block->owner().lock() : nullptr;
  const std::shared_ptr<core::ImageResource> picture = model ? LoadPicture(*model, image) : nullptr;
  if (!picture) return nullptr;
  const core::ItemPicture ready = core::make_item_picture(picture, 1);
  return ChangeItem(scene, block, [&](const core::ItemLock& lock) { block->set_image_fitted(lock, ready); });
}

BlockConvertCommand::BlockConvertCommand(std::shared_ptr<core::Scene> scene_, std::shared_ptr<core::Icon> icon_)
    : scene(std::move(scene_)), icon(std::move(icon_)) {}

// Each failure returns before the lists are touched, so the scene stays unchanged.
bool BlockConvertCommand::Execute() {
  if (!scene) return false;
  const std::shared_ptr<core::Model> model = scene->owner().lock();
  if (!model) return false;
  // Built (its animation loaded) before the scene's lock is taken, which then covers only the
  // lists' copies and their change.
  block = core::Block::create_from_icon(model, icon);
  if (!block) return false;
  {
    // The upgrade lock lets readers continue during the copies but admits no other writer, so the
    // "before" lists match exactly what the change starts from.
    boost::upgrade_lock<core::Scene::Mutex> read(scene->mutex);
    before_icons = scene->icons();
    before_blocks = scene->blocks();
    boost::upgrade_to_unique_lock<core::Scene::Mutex> write(read);
    scene->add_block(block);
    scene->remove_icon(icon);
    after_icons = scene->icons();
    after_blocks = scene->blocks();
  }
  // Runs after the lock is released, so code it calls can lock the scene itself.
  core::notify_owner(scene->owner());
  return true;
}

// Needs a successful Execute, which fills the lists. Redo brings back the same block object and
// does not build a new one.
void BlockConvertCommand::Redo() { WriteLists(*scene, after_icons, after_blocks); }

void BlockConvertCommand::Undo() { WriteLists(*scene, before_icons, before_blocks); }

// Changes nothing yet; the block is built when Execute runs.
std::shared_ptr<BlockConvertCommand> MakeBlockConvertCommand(const std::shared_ptr<core::Scene>& scene,
                                                             const std::shared_ptr<core::Icon>& icon) {
  if (!scene || !icon) return nullptr;
  return std::make_shared<BlockConvertCommand>(scene, icon);
}

}  // namespace yoreva::app
