#pragma once
// Inside the layer: the hub's handles and the choice of what handles stand on.
#include "platform/winmm/MidiPorts.h"

#include <memory>
#include <string>

namespace platform::winmm::detail {

std::unique_ptr<MidiInHandle> CreateHubIn(const std::string& client_name);
std::unique_ptr<MidiOutHandle> CreateHubOut(const std::string& client_name);
void AddDefaultHubPorts();
// From now on every handle stands on the hub.
void UseHubBackend();
// The next handle chooses again, as the first one did.
void ResolveBackendAgain();

}  // namespace platform::winmm::detail
