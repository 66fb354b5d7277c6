/*
 * Builds the commands that reorder an icon or change its picture, sound or MIDI message. The two
 * reorder factories differ only in the flag they hand to MakeReorderCommand. The picture and sound
 * factories load their media first and then give ChangeItem a lambda that stores the finished
 * value under the item lock, so decoding is not done inside it.
 */
#include "app/creator/IconCommands.h"

#include "core/model/ImageResource.h"

#include <cstdint>
#include <vector>

namespace yoreva::app {

std::shared_ptr<core::ImageResource> LoadPicture(const core::Model& model, const core::ResourceEntry& entry) {
  const std::shared_ptr<core::ImageResource> picture = core::ImageResource::make(entry);
  std::vector<std::uint8_t> work;
  // The size is read only after load has succeeded. Refusing a zero size here lets callers divide
  // by width or height, as the icon-adding code does when it scales a picture.
  if (!picture->load(work, TexturesOf(model)) || picture->width <= 0 || picture->height <= 0) return nullptr;
  return picture;
}

std::shared_ptr<IconsCommand> CreateIconToFrontCommand(const std::shared_ptr<core::Scene>& scene,
                                                       const std::shared_ptr<core::Icon>& icon) {
  return MakeReorderCommand(scene, icon, true);
}

std::shared_ptr<IconsCommand> CreateIconToBackCommand(const std::shared_ptr<core::Scene>& scene,
                                                      const std::shared_ptr<core::Icon>& icon) {
  return MakeReorderCommand(scene, icon, false);
}

std::shared_ptr<IconCommand> CreateIconImageCommand(const std::shared_ptr<core::Scene>& scene,
                                                    const std::shared_ptr<core::Icon>& icon,
                                                    const core::ResourceEntry& image) {
  // A null icon or an expired model ends in a null picture and so in the empty result below. The
  // locked pointer keeps the model alive while its textures are in use.
  const std::shared_ptr<core::Model> model = icon ? icon->owner().lock() : nullptr;
  const std::shared_ptr<core::ImageResource> picture = model ? LoadPicture(*model, image) : nullptr;
  if (!picture) return nullptr;
  const core::ItemPicture ready = core::make_item_picture(picture);
  // The lambda refers to locals, so it must not be kept beyond this call.
  return ChangeItem(scene, icon, [&](const core::ItemLock& lock) { icon->set_image_fitted(lock, ready); });
}

std::shared_ptr<IconCommand> CreateIconSoundCommand(const std::shared_ptr<core::Scene>& scene,
                                                    const std::shared_ptr<core::Icon>& icon,
                                                    const core::ResourceEntry& sound) {
  // Tested here because owner() is called on the icon before ChangeItem receives it.
  if (!icon) return nullptr;
  const core::ReadySound loaded = core::load_sound_entry(icon->owner(), sound);
  return ChangeItem(scene, icon, [&](const core::ItemLock& lock) { icon->set_sound_entry(lock, loaded); });
}

std::shared_ptr<IconCommand> CreateIconMidiCommand(const std::shared_ptr<core::Scene>& scene,
                                                   const std::shared_ptr<core::Icon>& icon,
                                                   const core::MidiMessage& message) {
  return ChangeItem(scene, icon, [&](const core::ItemLock& lock) { icon->set_midi_action(lock, message); });
}

}  // namespace yoreva::app
