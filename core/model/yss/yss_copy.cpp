#include <memory>

#include "core/io/ResourceLocator.h"
#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/yss/yss.h"

namespace yoreva::core::model::yss {
namespace {

// The entry's copy in `target`, or the empty entry when it could not be copied or is already
// there (same container object and path).
ResourceEntry copied_entry(const ResourceEntry& entry, const std::shared_ptr<Resource>& target) {
  ResourceEntry copy = copy_into_resource(entry, target);
  if (!copy.resource || (copy.resource == entry.resource && copy.path == entry.path)) return {};
  return copy;
}

// The picture's copy in `target`, sharing its decoded frames; empty when it stays as it is.
std::shared_ptr<ImageResource> copied_image(const std::shared_ptr<ImageResource>& image,
                                            const std::shared_ptr<Resource>& target) {
  if (!image) return nullptr;
  ResourceEntry entry = copied_entry(*image, target);
  return entry.resource ? ImageResource::clone(*image, entry) : nullptr;
}

template <class Item>
void copy_sound(const ItemLock& lock, Item& item, const std::shared_ptr<Resource>& target) {
  auto sound = item.sound(lock);
  if (!sound) return;
  ResourceEntry entry = copied_entry(sound->entry, target);
  if (entry.resource) item.set_sound(lock, make_sound_resource_at(*sound, entry), item.range(lock));
}

}  // namespace

std::shared_ptr<Icon> copy_icon_into(const std::shared_ptr<Resource>& target, const std::shared_ptr<Icon>& icon) {
  if (!icon) return nullptr;
  auto clone = icon->clone();
  if (!clone) return nullptr;
  ItemLock lock(*clone);
  // The icon keeps its own animation frame ranges, not the picture's defaults.
  if (auto image = copied_image(clone->image(lock), target)) clone->set_animation_frames(lock, image, clone->frames(lock));
  copy_sound(lock, *clone, target);
  return clone;
}

std::shared_ptr<Block> copy_block_into(const std::shared_ptr<Resource>& target, const std::shared_ptr<Block>& block) {
  if (!block) return nullptr;
  auto clone = block->clone();
  if (!clone) return nullptr;
  ItemLock lock(*clone);
  if (auto image = copied_image(clone->image(lock), target)) clone->set_image(lock, image);
  if (auto animation = copied_image(clone->animation(lock), target)) clone->set_animation(lock, animation);
  {
    ItemLock elements_lock(*clone);
    for (const auto& element : clone->elements) {
      if (!element) continue;
      ItemLock element_lock(*element);
      copy_sound(element_lock, *element, target);
    }
  }
  return clone;
}

}  // namespace yoreva::core::model::yss
