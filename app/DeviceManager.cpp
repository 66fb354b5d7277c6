/*
 * Makes the three real device models and hands them to the template base, whose Initialize later
 * opens them.
 */
#include "app/DeviceManager.h"

#include "device/audio/wasapi/WasapiAudioModel.h"

namespace yoreva::app {

// Compiles every member against the real models, used or not.
template class BasicDeviceManager<device::camera::CameraModel, device::audio::AudioModel,
                                  device::midi::YorevaRtMidiModel>;

DeviceManager::DeviceManager(Config& config)
    : BasicDeviceManager(config, std::make_shared<device::camera::CameraModel>(), device::audio::CreateAudioModel(),
                         std::make_shared<device::midi::YorevaRtMidiModel>()) {}

}  // namespace yoreva::app
