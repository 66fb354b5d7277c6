#pragma once
// One input of the OSC dispatch fuzzer: the bytes are one UDP packet as the input's port takes
// it, decoded by liblo and dispatched. Every message must end in exactly one of a command (of a
// known kind, with a tempo above 0 and an index from 0) or a counted refusal, and nothing else.
#include "device/osc/OscInput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace yoreva::device::osc::fuzz {

inline void osc_dispatch_one_input(const std::uint8_t* data, std::size_t size) {
  static std::int64_t commands = 0;
  static OscInput input([](const OscCommand& c, const std::string& address, const std::string&) {
    ++commands;
    if (address.rfind("/yoreva/", 0) != 0) std::abort();
    switch (c.kind) {
      case OscCommand::Kind::Tempo:
        if (!std::isfinite(c.tempo) || c.tempo <= 0) std::abort();
        break;
      case OscCommand::Kind::Scene:
      case OscCommand::Kind::Cue:
      case OscCommand::Kind::Hit:
        if (c.index < 0) std::abort();
        break;
      case OscCommand::Kind::Start:
      case OscCommand::Kind::Stop:
      case OscCommand::Kind::Next:
        break;
      default:
        std::abort();
    }
  });
  const std::int64_t before = commands + input.refused();
  input.dispatch_packet(data, size);
  // A packet holds at most as many messages as it has bytes for.
  if (commands + input.refused() - before > static_cast<std::int64_t>(size / 8 + 1)) std::abort();
}

}  // namespace yoreva::device::osc::fuzz
