#pragma once
// Scheduling of real-time audio threads. A task runs the calling thread at a real-time priority
// where the system allows it.
#include "platform/wasapi/Types.h"

namespace platform::wasapi {

// Raises the calling thread to the priority of the named task ("Pro Audio", "Audio"); returns the
// registration, or null when the system refuses (the thread then runs as before). Granted or not,
// the thread is a real-time one from here on (SetRealtimeThreadHook in Diagnostics.h).
HANDLE AvSetMmThreadCharacteristicsW(LPCWSTR task, DWORD* task_index);
// Gives the thread of the registration its former scheduling back and ends the registration.
BOOL AvRevertMmThreadCharacteristics(HANDLE registration);

}  // namespace platform::wasapi
