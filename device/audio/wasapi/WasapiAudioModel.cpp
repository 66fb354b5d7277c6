/*
 * Builds the audio model from three drivers, listed in a fixed order. Both WASAPI entries share
 * one class, told apart by its constructor flag.
 */
#include "device/audio/wasapi/WasapiAudioModel.h"

#include "device/audio/jack/JackDriverModel.h"
#include "device/audio/wasapi/WasapiDriverModel.h"

namespace yoreva::device::audio {

std::shared_ptr<AudioModel> CreateAudioModel() {
  std::vector<AudioDriver> drivers;
  drivers.push_back({"wasapi", L"WASAPI (Shared)", std::make_shared<wasapi::WasapiDriverModel>(false), {}});
  drivers.push_back({"wasapiex", L"WASAPI (Exclusive)", std::make_shared<wasapi::WasapiDriverModel>(true), {}});
  drivers.push_back({"jack", L"JACK", std::make_shared<jack::JackDriverModel>(), {}});
  // The list is moved, so the local vector must not be used afterwards.
  return std::make_shared<AudioModel>(std::move(drivers));
}

}  // namespace yoreva::device::audio
