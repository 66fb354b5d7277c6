/*
 * Pins the table of standard quantize patterns and how a pattern gates a running tick count. A
 * pattern is a row of flags, one per tick, that repeats from its end; an empty one lets each tick
 * through. The first test fixes the contents, the second steps through ticks to see which ones
 * fire.
 */
#include "core/function/Quantize.h"

#include <gtest/gtest.h>

#include <vector>

namespace yoreva::core {
namespace {

std::vector<std::size_t> true_positions(const std::vector<bool>& pattern) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i]) out.push_back(i);
  return out;
}

TEST(StandardQuantizes, LabelsLengthsAndPositionsInChooserOrder) {
  struct Row {
    const char* label;
    std::size_t length;
    std::vector<std::size_t> on;
  };
  // A quarter note is 24 ticks, so 1/16 falls on each sixth tick. Order matters as much as
  // content: the default and the firing test below pick patterns by index.
  const Row table[] = {
      {"None", 0, {}},
      {"4 bars", 384, {0}},
      {"2 bars", 192, {0}},
      {"1/1", 96, {0}},
      {"1/2", 48, {0}},
      {"1/4", 24, {0}},
      {"1/8", 12, {0}},
      {"1/16", 12, {0, 6}},
      {"1/32", 12, {0, 3, 6, 9}},
      {"1/4  Triplet", 16, {0}},
      {"1/8  Triplet", 8, {0}},
      {"1/16 Triplet", 4, {0}},
      {"1/32 Triplet", 4, {0, 2}},
      {"1/4  Backbeat", 48, {24}},
      {"1/8  Backbeat", 24, {12}},
      {"1/16 Backbeat", 12, {6}},
      {"1/32 Backbeat", 12, {3, 9}},
  };
  const auto& patterns = standard_quantizes();
  // Stops here on a wrong count, since the loop indexes up to 16.
  ASSERT_EQ(patterns.size(), 17u);
  for (std::size_t i = 0; i < 17; ++i) {
    EXPECT_EQ(patterns[i].label, table[i].label) << i;
    EXPECT_EQ(patterns[i].pattern.size(), table[i].length) << table[i].label;
    EXPECT_EQ(true_positions(patterns[i].pattern), table[i].on) << table[i].label;
  }
  EXPECT_EQ(patterns[kDefaultQuantizeIndex].label, "1/8");
}

TEST(StandardQuantizes, FiringTicks) {
  const auto& patterns = standard_quantizes();
  auto firing = [&](std::size_t index, std::uint64_t ticks) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t t = 0; t < ticks; ++t)
      if (quantize_allows(patterns[index].pattern, t)) out.push_back(t);
    return out;
  };
  EXPECT_EQ(firing(6, 61), (std::vector<std::uint64_t>{0, 12, 24, 36, 48, 60}));  // "1/8"
  // The pattern is 24 ticks long with only tick 12 set, so 12, 36 and 60 fire: each leaves 12 when
  // divided by 24.
  EXPECT_EQ(firing(14, 61), (std::vector<std::uint64_t>{12, 36, 60}));             // "1/8  Backbeat"
  EXPECT_EQ(firing(1, 384 * 2), (std::vector<std::uint64_t>{0, 384}));              // "4 bars"
  EXPECT_EQ(firing(0, 5), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));             // "None"
  EXPECT_EQ(firing(12, 9), (std::vector<std::uint64_t>{0, 2, 4, 6, 8}));            // "1/32 Triplet"
}

}  // namespace
}  // namespace yoreva::core
