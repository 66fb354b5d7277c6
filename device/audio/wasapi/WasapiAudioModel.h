#pragma once
// The program's audio model with its three drivers: WASAPI shared, WASAPI exclusive and JACK.
#include "device/audio/AudioModel.h"

#include <memory>

namespace yoreva::device::audio {

// "wasapi" ("WASAPI (Shared)"), "wasapiex" ("WASAPI (Exclusive)") and "jack" ("JACK"), in that
// order; closed.
std::shared_ptr<AudioModel> CreateAudioModel();

}  // namespace yoreva::device::audio
