/*
 * Carries out the locked reads and writes behind the scene commands. Lists are copied out under
 * the shared scene lock and replaced under the exclusive one, and the owner is notified after that
 * lock is released. Silence, Restore and CopyState work on single items instead, the last two
 * supplying the states that ItemStateCommand steps between.
 */
#include "app/creator/CommandSupport.h"

#include "core/audio/AudioSampler.h"
#include "core/model/ICore.h"

namespace yoreva::app {
namespace {

using SharedLock = boost::shared_lock<core::Scene::Mutex>;
using UniqueLock = boost::unique_lock<core::Scene::Mutex>;

}  // namespace

std::shared_ptr<core::ITextureManager> TexturesOf(const core::Model& model) {
  const std::shared_ptr<core::ICore> engine = model.engine.lock();
  return engine ? engine->getShared() : nullptr;
}

core::Scene::IconList ReadIcons(const core::Scene& scene) {
  SharedLock lock(scene.mutex);
  return scene.icons();
}

core::Scene::BlockList ReadBlocks(const core::Scene& scene) {
  SharedLock lock(scene.mutex);
  return scene.blocks();
}

void WriteList(core::Scene& scene, const core::Scene::IconList& icons) {
  {
    UniqueLock lock(scene.mutex);
    scene.set_icons(icons);
  }
  // Called outside the block above, so that code reached from the notice does not run under the
  // scene's exclusive lock.
  core::notify_owner(scene.owner());
}

void WriteList(core::Scene& scene, const core::Scene::BlockList& blocks) {
  {
    UniqueLock lock(scene.mutex);
    scene.set_blocks(blocks);
  }
  core::notify_owner(scene.owner());
}

void WriteLists(core::Scene& scene, const core::Scene::IconList& icons, const core::Scene::BlockList& blocks) {
  {
    // One lock spans both setters; with two, a reader could see the new icons beside the old
    // blocks.
    UniqueLock lock(scene.mutex);
    scene.set_icons(icons);
    scene.set_blocks(blocks);
  }
  core::notify_owner(scene.owner());
}

void Silence(core::Icon& icon) {
  core::ItemLock lock(icon);
  icon.reset_play_state(lock);
  if (icon.sampler()) icon.sampler()->clear();
}

void Silence(core::Block& block) {
  block.reset_play_state();
  core::ItemLock lock(block);
  if (block.sampler()) block.sampler()->clear();
}

void Restore(core::Icon& icon, core::Icon& target, core::Icon* left) {
  core::ItemLock lock(icon);
  const std::shared_ptr<core::ImageResource> picture = icon.image(lock);
  const core::Icon::AnimationFrames frames = icon.frames(lock);
  // The icon's masks are those of the same picture: nothing is made under its lock.
  const core::ItemPicture shown{picture, icon.masks(lock)};
  for (core::Icon* copy : {&target, left}) {
    if (!copy) continue;
    core::ItemLock copy_lock(*copy);
    // A copy showing another picture keeps its own frames, since the icon's frames belong to the
    // picture it shows now.
    if (copy->image(copy_lock) == picture && !(copy->frames(copy_lock) == frames)) {
      copy->apply_image(copy_lock, shown, frames);
    }
  }
  icon.assign(target);
}

std::shared_ptr<core::Icon> CopyState(core::Icon& icon) { return icon.clone(); }

std::shared_ptr<core::Block> CopyState(core::Block& block) { return block.clone(); }

std::shared_ptr<core::BlockElement> CopyState(core::BlockElement& element) {
  const std::shared_ptr<core::Block> block = element.block().lock();
  if (!block) return nullptr;
  std::shared_ptr<core::BlockElement> copy;
  {
    core::ItemLock lock(element);
    copy = std::make_shared<core::BlockElement>(block, element);
  }
  // Binding follows the copy, once the source element's lock has been released.
  copy->bind_owner();
  return copy;
}

}  // namespace yoreva::app
