#pragma once
// The program's audio model with its two drivers, WASAPI shared and WASAPI exclusive.
#include "device/audio/AudioModel.h"

#include <memory>

namespace yoreva::device::audio {

// "wasapi" ("WASAPI (Shared)") and "wasapiex" ("WASAPI (Exclusive)"), in that order; closed.
std::shared_ptr<AudioModel> CreateAudioModel();

}  // namespace yoreva::device::audio
