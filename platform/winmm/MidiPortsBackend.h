#pragma once
// Inside the layer: the hub's handles and the choice of what handles stand on.
#include "platform/winmm/MidiPorts.h"

#include <memory>
#include <string>

namespace platform::winmm::detail {

// The virtual device's client and port names, the same on the hub and on the sequencer.
inline constexpr char kVirtualClient[] = "Virtual MIDI";
inline constexpr char kVirtualIn[] = "Virtual MIDI In";
inline constexpr char kVirtualOut[] = "Virtual MIDI Out";

std::unique_ptr<MidiInHandle> CreateHubIn(const std::string& client_name);
std::unique_ptr<MidiOutHandle> CreateHubOut(const std::string& client_name);
void AddDefaultHubPorts();
// From now on every handle stands on the hub.
void UseHubBackend();
// The next handle chooses again, as the first one did.
void ResolveBackendAgain();

}  // namespace platform::winmm::detail
