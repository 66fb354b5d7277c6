#pragma once
// The commands that change one icon of a scene: its place in the drawing order, its picture, its
// sound and its MIDI message. Each factory answers empty when it has nothing to build; the caller
// runs the command through ExecuteCommand. GUI thread.
#include "app/creator/CommandSupport.h"
#include "core/function/ItemValues.h"
#include "core/io/Resource.h"

#include <memory>

namespace yoreva::app {

using IconsCommand = SceneListCommand<core::Icon>;
using IconCommand = ItemStateCommand<core::Icon>;

// The icon moved to the end of the scene's list (drawn on top), respectively to its start; empty
// when the icon is not in the scene. An icon already in that place gives a command that records
// nothing.
std::shared_ptr<IconsCommand> CreateIconToFrontCommand(const std::shared_ptr<core::Scene>& scene,
                                                       const std::shared_ptr<core::Icon>& icon);
std::shared_ptr<IconsCommand> CreateIconToBackCommand(const std::shared_ptr<core::Scene>& scene,
                                                      const std::shared_ptr<core::Icon>& icon);

// The icon shows the picture of `image`, its rectangle fitted to the picture inside the old one;
// empty when the picture does not load. The change is made here; Execute records it.
std::shared_ptr<IconCommand> CreateIconImageCommand(const std::shared_ptr<core::Scene>& scene,
                                                    const std::shared_ptr<core::Icon>& icon,
                                                    const core::ResourceEntry& image);
// The icon plays the sound of `sound`, named after its file.
std::shared_ptr<IconCommand> CreateIconSoundCommand(const std::shared_ptr<core::Scene>& scene,
                                                    const std::shared_ptr<core::Icon>& icon,
                                                    const core::ResourceEntry& sound);
// The icon sends `message`.
std::shared_ptr<IconCommand> CreateIconMidiCommand(const std::shared_ptr<core::Scene>& scene,
                                                   const std::shared_ptr<core::Icon>& icon,
                                                   const core::MidiMessage& message);

// A picture decoded with the model's textures; empty when it does not load or has no size.
std::shared_ptr<core::ImageResource> LoadPicture(const core::Model& model, const core::ResourceEntry& entry);

}  // namespace yoreva::app
