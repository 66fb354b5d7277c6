// On a thread whose records are deferred, logging allocates and frees nothing, for the arguments
// that the real-time threads log (wide texts included), while a sink takes every record and the
// queue runs full. Every allocation and free of that thread is counted.
#include "common/logger/LogSinks.h"
#include "common/logger/Logger.h"
#include "support/CountedAllocations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

namespace yoreva::log {
namespace {

TEST(DeferredLog, AllocatesAndFreesNothingOnTheDeferredThread) {
  std::ostringstream out;
  const auto sink = install_stdout_sink(out);
  std::size_t allocations = 0;
  std::size_t frees = 0;
  std::thread([&] {
    defer_on_this_thread();
    const std::string text = "a string";
    const std::wstring wide = L"une cha\u00eene";
    char bytes[16] = "90 3c 7f ";
    const std::int64_t dropped = dropped_records();
    const yoreva::testing::ThreadAllocations counted;
    // Until the queue is full and drops (a bound far past its room).
    for (int i = 0; dropped_records() < dropped + 10 && i < 20000; ++i) {
      LOG(Verbose, "[audiolooptracker] global_tick %lld tick %d/%d offset %d pos %d/%d  in-out=%d",
          static_cast<long long>(i), i, 16u, std::int64_t{3}, static_cast<std::uint32_t>(7), 9u, std::int64_t{-2});
      LOG(Info, "SetTempo tempo=%g (%g/%g)", 1.25f, 150.0f, 120.0f);
      LOG(Debug, "%s %s %s %d", text, bytes, "literal", true);
      LOG(Info, L"[rssdk] id=%d %s %s", i, wide, L"wide literal");
      LOG(Debug, "");
    }
    allocations = counted.allocations();
    frees = counted.frees();
  }).join();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
  remove_sink(sink);
  EXPECT_NE(out.str().find("SetTempo tempo=1.25 (150/120)\n"), std::string::npos);
  EXPECT_NE(out.str().find("[rssdk] id=0 une cha\xC3\xAEne wide literal\n"), std::string::npos);
}

}  // namespace
}  // namespace yoreva::log
