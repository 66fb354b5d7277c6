#pragma once
// Quantize patterns: an item may fire on the tick t of the session's grid (24 ticks per beat)
// whose position t mod length in its pattern is true. The empty pattern lets every tick fire.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace yoreva::core {

struct StandardQuantize {
  std::string label;  // as the quantize chooser shows it
  std::vector<bool> pattern;
};

// The 17 standard patterns in the chooser's order, built once. Users copy the pattern they take.
const std::vector<StandardQuantize>& standard_quantizes();

// The index of "1/8", the pattern of a new icon placed on the stage and of a new recorded item.
inline constexpr std::size_t kDefaultQuantizeIndex = 6;

// True when `pattern` lets an item fire on tick `tick`.
inline bool quantize_allows(const std::vector<bool>& pattern, std::uint64_t tick) {
  return pattern.empty() || pattern[static_cast<std::size_t>(tick % pattern.size())];
}

}  // namespace yoreva::core
