/*
 * Creates icons and blocks from dropped pictures or item files and wraps each in a command that
 * adds it to a scene. The factories do the work that can fail, reading the record, building the
 * item and loading its media, and return empty when no item results, so a command always holds a
 * complete item. Execute and Redo both insert that item through Add, and Undo takes it out again.
 * The command keeps the item alive while it is outside the scene, so a redo brings back the same
 * object.
 */
#include "app/creator/ItemAddCommands.h"

#include "app/creator/CommandSupport.h"
#include "app/creator/IconCommands.h"
#include "common/util/Guid.h"
#include "core/function/Quantize.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Block.h"
#include "core/model/ICore.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/Scene.h"
#include "core/model/yss/yss.h"

#include <boost/thread/locks.hpp>

#include <cmath>
#include <vector>

namespace yoreva::app {
namespace {

// The stored size of a record centred on the point.
core::Rect2f CentredOn(const core::Rect2f& stored, const cv::Point2f& point) {
  // A stored size of 100x50 centred on (200, 120) gets its corner at (150, 95). Rounding keeps the
  // corner on whole units when a side is odd; the stored position is ignored.
  return core::Rect2f{std::round(point.x - stored.width * 0.5f), std::round(point.y - stored.height * 0.5f),
                      stored.width, stored.height};
}

// Loads what the item's record asked for (its pictures and sounds) here and now.
void DrainMedia(const core::Model& model, core::ResourceLoadBatch<core::ImageResource>& images,
                core::ResourceLoadBatch<core::SoundResource>& sounds) {
  // The item's creation only collects requests in the two batches. Running them before the factory
  // returns means that inserting the item later involves no loading.
  std::vector<std::uint8_t> work;
  core::load_image_requests(images, work, TexturesOf(model), {});
  core::load_sound_requests(sounds, {});
}

// The item of an icon or block file with its media loaded: its record read (`adjust` may change
// it) and built with `make`.
template <class Item, class Record, class Load, class Adjust, class Make>
std::shared_ptr<Item> LoadItemFile(const std::shared_ptr<core::Model>& model, const core::ResourceEntry& file,
                                   Load load, Adjust adjust, Make make) {
  // Covers callers that pass the result of locking a scene's weak owner, which is null once the
  // model has gone.
  if (!model) return {};
  const std::shared_ptr<core::Resource> container = core::open_resource(file);
  if (!container) return {};
  Record record;
  if (load(container, record) != 0) return {};
  // Must come before make, because the item is built from the record and takes its id and position
  // from there.
  adjust(record);
  core::ResourceLoadBatch<core::ImageResource> images;
  core::ResourceLoadBatch<core::SoundResource> sounds;
  const auto item = make(model, container, record, images, sounds);
  if (!item) return {};
  DrainMedia(*model, images, sounds);
  return item;
}

// Gives icon creation the same signature as MakeBlock, so LoadItemFile can build either kind.
std::shared_ptr<core::Icon> MakeIcon(const std::shared_ptr<core::Model>& model,
                                     const std::shared_ptr<core::Resource>& container,
                                     const core::model::YorevaSoundSet::Icon& record,
                                     core::ResourceLoadBatch<core::ImageResource>& images,
                                     core::ResourceLoadBatch<core::SoundResource>& sounds) {
  return core::Icon::create_from_record(model, container, record, images, sounds);
}

std::shared_ptr<core::Block> MakeBlock(const std::shared_ptr<core::Model>& model,
                                       const std::shared_ptr<core::Resource>& container,
                                       const core::model::YorevaSoundSet::Block& record,
                                       core::ResourceLoadBatch<core::ImageResource>& images,
                                       core::ResourceLoadBatch<core::SoundResource>& sounds) {
  return core::Block::load(model, container, record, images, sounds);
}

// A new id, the stored size centred on the point, and `more` on top.
template <class Record, class More>
auto Placed(const cv::Point2f& point, More more) {
  // The point is captured by value, so the returned function does not depend on the caller's
  // variable.
  return [point, more](Record& record) {
    // A fresh id for each placement lets the same file be added several times without two items
    // sharing the id stored in it.
    record.id = make_guid_string();
    record.position = CentredOn(record.position, point);
    more(record);
  };
}

// Ensures that a placed block has at least one element: a record without any gets a default one,
// others stay as they are.
void WithCell(core::model::YorevaSoundSet::Block& record) {
  if (record.elements.empty()) record.elements.emplace_back();
}

}  // namespace

// Exactly one of icon_ and block_ is set, depending on the constructor. The other methods test
// icon_ and otherwise use block_ unchecked, so neither constructor may be given a null item.
ItemAddCommand::ItemAddCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::Icon> icon)
    : scene_(std::move(scene)), icon_(std::move(icon)) {}

ItemAddCommand::ItemAddCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::Block> block)
    : scene_(std::move(scene)), block_(std::move(block)) {}

std::shared_ptr<core::IItem> ItemAddCommand::GetItem() const {
  if (icon_) return icon_;
  return block_;
}

// The flag is left as the caller set it.
std::shared_ptr<core::IItem> ItemAddCommand::GetRedoTarget(bool&) const { return GetItem(); }

void ItemAddCommand::Add() {
  if (icon_) {
    scene_->add_icon(icon_);
  } else {
    boost::unique_lock<core::Scene::Mutex> lock(scene_->mutex);
    scene_->add_block(block_);
  }
  // Sent for both kinds after the insertion, and outside the lock taken for a block.
  core::notify_owner(scene_->owner());
}

bool ItemAddCommand::Execute() {
  Add();
  return true;
}

void ItemAddCommand::Redo() { Add(); }

void ItemAddCommand::Undo() {
  // Silenced while still part of the scene and before its mutex is taken, so an item that is
  // sounding does not go on after its removal.
  if (icon_) {
    Silence(*icon_);
  } else {
    Silence(*block_);
  }
  {
    boost::unique_lock<core::Scene::Mutex> lock(scene_->mutex);
    if (icon_) {
      scene_->remove_icon(icon_);
    } else {
      scene_->remove_block(block_);
    }
  }
  // The inner block has released the mutex by now, so the notification does not run under it.
  core::notify_owner(scene_->owner());
}

std::shared_ptr<ItemAddCommand> CreateIconAddCommand(const std::shared_ptr<core::Scene>& scene,
                                                     const core::ResourceEntry& image, const cv::Point2f& point) {
  if (!scene) return {};
  const std::shared_ptr<core::Model> model = scene->owner().lock();
  if (!model) return {};
  const std::shared_ptr<core::ImageResource> picture = LoadPicture(*model, image);
  if (!picture) return {};

  std::int32_t width = 200;
  std::int32_t height = 200;
  // The longer side becomes 200 and the other follows the aspect ratio: 400x100 gives 200x50, and
  // 100x400 gives 50x200. LoadPicture has refused empty sizes, so neither division can be by zero.
  if (picture->width >= picture->height) {
    height = picture->height * 200 / picture->width;
  } else {
    width = picture->width * 200 / picture->height;
  }
  // For a 200x50 icon dropped at (300.4, 120) the point is rounded to (300, 120) and the corner
  // becomes (200, 95). Halving in integers keeps the corner whole for odd sizes too.
  const float left = std::round(std::round(point.x) - static_cast<float>(width / 2));
  const float top = std::round(std::round(point.y) - static_cast<float>(height / 2));

  const std::shared_ptr<core::Icon> icon = core::Icon::create(model);
  if (!icon) return {};
  {
    // The setters take the lock as proof that the item is held. It is released before the icon
    // goes into a command.
    core::ItemLock lock(*icon);
    icon->set_image(lock, picture);
    icon->set_position(lock, core::Rect2f{left, top, static_cast<float>(width), static_cast<float>(height)});
    // A bare picture brings no record with settings, so the quantize pattern comes from the
    // standard table's default entry.
    icon->set_quantize(lock, core::Quantize{core::standard_quantizes()[core::kDefaultQuantizeIndex].pattern});
  }
  return std::make_shared<ItemAddCommand>(scene, icon);
}

std::shared_ptr<ItemAddCommand> CreateIconAddCommandFromFile(const std::shared_ptr<core::Scene>& scene,
                                                             const core::ResourceEntry& file, const cv::Point2f& point) {
  if (!scene) return {};
  using Record = core::model::YorevaSoundSet::Icon;
  // The empty lambda means that an icon record needs nothing beyond the new id and the centred
  // position.
  const auto icon = LoadItemFile<core::Icon, Record>(scene->owner().lock(), file, core::model::yss::load_icon,
                                         Placed<Record>(point, [](Record&) {}), MakeIcon);
  if (!icon) return {};
  return std::make_shared<ItemAddCommand>(scene, icon);
}

std::shared_ptr<ItemAddCommand> CreateBlockAddCommand(const std::shared_ptr<core::Scene>& scene,
                                                      const core::ResourceEntry& file, const cv::Point2f& point) {
  if (!scene) return {};
  using Record = core::model::YorevaSoundSet::Block;
  // Differs from the icon version by WithCell, which runs after the record has been given its id
  // and position.
  const auto block = LoadItemFile<core::Block, Record>(scene->owner().lock(), file, core::model::yss::load_block,
                                          Placed<Record>(point, WithCell), MakeBlock);
  if (!block) return {};
  return std::make_shared<ItemAddCommand>(scene, block);
}

// The record is used as it was read: id, position and elements stay those of the file, in contrast
// to CreateBlockAddCommand. The block belongs to no scene yet, and the result is empty when the
// file cannot be read.
std::shared_ptr<core::Block> LoadBlockFile(const std::shared_ptr<core::Model>& model, const core::ResourceEntry& file) {
  using Record = core::model::YorevaSoundSet::Block;
  return LoadItemFile<core::Block, Record>(model, file, core::model::yss::load_block, [](Record&) {}, MakeBlock);
}

}  // namespace yoreva::app
