#pragma once
// The audio session layer: endpoints and their enumerator, audio clients, events and real-time
// thread scheduling, standing on ALSA and on virtual endpoints of its own.
#include "platform/wasapi/AudioClient.h"
#include "platform/wasapi/Event.h"
#include "platform/wasapi/MMDevice.h"
#include "platform/wasapi/Mmcss.h"
#include "platform/wasapi/PropertyStore.h"
#include "platform/wasapi/Types.h"
