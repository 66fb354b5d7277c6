#include "app/creator/ItemAddCommands.h"

#include "common/util/Guid.h"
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

std::shared_ptr<core::ITextureManager> TexturesOf(const core::Model& model) {
  const std::shared_ptr<core::ICore> engine = model.engine.lock();
  return engine ? engine->getShared() : nullptr;
}

// The stored size of a record centred on the point.
core::Rect2f CentredOn(const core::Rect2f& stored, const cv::Point2f& point) {
  return core::Rect2f{std::round(point.x - stored.width * 0.5f), std::round(point.y - stored.height * 0.5f),
                      stored.width, stored.height};
}

// Loads what the item's record asked for (its pictures and sounds) here and now.
void DrainMedia(const core::Model& model, core::ResourceLoadBatch<core::ImageResource>& images,
                core::ResourceLoadBatch<core::SoundResource>& sounds) {
  std::vector<std::uint8_t> work;
  core::load_image_requests(images, work, TexturesOf(model), {});
  core::load_sound_requests(sounds, {});
}

// The item of an icon or block file: its record read, given a new id and centred on the point
// (`adjust` may change it further), built with `make` and its media loaded.
template <class Record, class Load, class Adjust, class Make>
std::shared_ptr<ItemAddCommand> AddFromFile(const std::shared_ptr<core::Scene>& scene, const core::ResourceEntry& file,
                                            const cv::Point2f& point, Load load, Adjust adjust, Make make) {
  if (!scene) return {};
  const std::shared_ptr<core::Model> model = scene->owner().lock();
  if (!model) return {};
  const std::shared_ptr<core::Resource> container = core::open_resource(file);
  if (!container) return {};
  Record record;
  if (load(container, record) != 0) return {};
  record.id = make_guid_string();
  record.position = CentredOn(record.position, point);
  adjust(record);

  core::ResourceLoadBatch<core::ImageResource> images;
  core::ResourceLoadBatch<core::SoundResource> sounds;
  const auto item = make(model, container, record, images, sounds);
  if (!item) return {};
  DrainMedia(*model, images, sounds);
  return std::make_shared<ItemAddCommand>(scene, item);
}

}  // namespace

ItemAddCommand::ItemAddCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::Icon> icon)
    : scene_(std::move(scene)), icon_(std::move(icon)) {}

ItemAddCommand::ItemAddCommand(std::shared_ptr<core::Scene> scene, std::shared_ptr<core::Block> block)
    : scene_(std::move(scene)), block_(std::move(block)) {}

std::shared_ptr<core::IItem> ItemAddCommand::GetItem() const {
  if (icon_) return icon_;
  return block_;
}

std::shared_ptr<core::IItem> ItemAddCommand::GetRedoTarget(bool&) const { return GetItem(); }

void ItemAddCommand::Add() {
  if (icon_) {
    scene_->add_icon(icon_);
  } else {
    boost::unique_lock<boost::shared_mutex> lock(scene_->mutex);
    scene_->add_block(block_);
  }
  core::notify_owner(scene_->owner());
}

bool ItemAddCommand::Execute() {
  Add();
  return true;
}

void ItemAddCommand::Redo() { Add(); }

void ItemAddCommand::Undo() {
  {
    boost::unique_lock<boost::shared_mutex> lock(scene_->mutex);
    if (icon_) {
      scene_->remove_icon(icon_);
    } else {
      scene_->remove_block(block_);
    }
  }
  core::notify_owner(scene_->owner());
}

std::shared_ptr<ItemAddCommand> CreateIconAddCommand(const std::shared_ptr<core::Scene>& scene,
                                                     const core::ResourceEntry& image, const cv::Point2f& point) {
  if (!scene) return {};
  const std::shared_ptr<core::Model> model = scene->owner().lock();
  if (!model) return {};
  const std::shared_ptr<core::ImageResource> picture = core::ImageResource::make(image);
  std::vector<std::uint8_t> work;
  if (!picture->load(work, TexturesOf(*model)) || picture->width <= 0 || picture->height <= 0) return {};

  std::int32_t width = 200;
  std::int32_t height = 200;
  if (picture->width >= picture->height) {
    height = picture->height * 200 / picture->width;
  } else {
    width = picture->width * 200 / picture->height;
  }
  const float left = std::round(std::round(point.x) - static_cast<float>(width / 2));
  const float top = std::round(std::round(point.y) - static_cast<float>(height / 2));

  const std::shared_ptr<core::Icon> icon = core::Icon::create(model);
  if (!icon) return {};
  {
    core::ItemLock lock(*icon);
    icon->set_image(lock, picture);
    icon->set_position(lock, core::Rect2f{left, top, static_cast<float>(width), static_cast<float>(height)});
  }
  return std::make_shared<ItemAddCommand>(scene, icon);
}

std::shared_ptr<ItemAddCommand> CreateIconAddCommandFromFile(const std::shared_ptr<core::Scene>& scene,
                                                             const core::ResourceEntry& file, const cv::Point2f& point) {
  return AddFromFile<core::model::YorevaSoundSet::Icon>(
      scene, file, point, core::model::yss::load_icon, [](core::model::YorevaSoundSet::Icon&) {},
      [&](const std::shared_ptr<core::Model>& model, const std::shared_ptr<core::Resource>& container,
          const core::model::YorevaSoundSet::Icon& record, core::ResourceLoadBatch<core::ImageResource>& images,
          core::ResourceLoadBatch<core::SoundResource>& sounds) {
        return core::Icon::create_from_record(model, container, record, images, sounds);
      });
}

std::shared_ptr<ItemAddCommand> CreateBlockAddCommand(const std::shared_ptr<core::Scene>& scene,
                                                      const core::ResourceEntry& file, const cv::Point2f& point) {
  return AddFromFile<core::model::YorevaSoundSet::Block>(
      scene, file, point, core::model::yss::load_block,
      [](core::model::YorevaSoundSet::Block& record) {
        if (record.elements.empty()) record.elements.emplace_back();
      },
      [&](const std::shared_ptr<core::Model>& model, const std::shared_ptr<core::Resource>& container,
          const core::model::YorevaSoundSet::Block& record, core::ResourceLoadBatch<core::ImageResource>& images,
          core::ResourceLoadBatch<core::SoundResource>& sounds) {
        return core::Block::load(model, container, record, images, sounds);
      });
}

}  // namespace yoreva::app
