// The MIDI input callback logs the bytes it received without allocating or freeing on its thread:
// the text of the bytes is made in a fixed buffer and the record is deferred. Every allocation and
// free of that thread is counted.
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "support/CountedAllocations.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace yoreva::core {
namespace {

TEST(MidiInput, LogsItsBytesWithoutAllocating) {
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  const yoreva::testing::LogCapture log;
  const std::vector<unsigned char> note{0x90, 0x0a, 0x7f};
  std::vector<unsigned char> sysex(100, 0x42);
  sysex.front() = 0xf0;
  sysex.back() = 0xf7;
  std::size_t allocations = 1;
  std::size_t frees = 1;
  std::thread([&] {
    const yoreva::testing::ThreadAllocations counted;
    core->midiInCallback(note);
    core->midiInCallback(sysex);
    allocations = counted.allocations();
    frees = counted.frees();
  }).join();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
  std::string first_bytes = "f0 ";
  for (int i = 1; i < 64; ++i) first_bytes += "42 ";
  EXPECT_TRUE(log.has("[midiin] 90 a 7f \n")) << log.text();
  EXPECT_TRUE(log.has("[midiin] " + first_bytes + "\n")) << log.text();
}

}  // namespace
}  // namespace yoreva::core
