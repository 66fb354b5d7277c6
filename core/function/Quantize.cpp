/*
 * Builds the table of quantize patterns on first use and hands out a reference to that one copy.
 * An entry starts as all-false ticks and gets its firing positions set.
 */
#include "core/function/Quantize.h"

#include <initializer_list>

namespace yoreva::core {
namespace {

StandardQuantize make(const char* label, std::size_t length, std::initializer_list<std::size_t> on) {
  StandardQuantize q{label, std::vector<bool>(length, false)};
  // Positions are not checked and must lie below length. Length 12 with {3, 9} fires on ticks 3,
  // 9, 15, 21.
  for (auto position : on) q.pattern[position] = true;
  return q;
}

}  // namespace

// The order is relied on: kDefaultQuantizeIndex 6 must keep landing on "1/8".
const std::vector<StandardQuantize>& standard_quantizes() {
  // "1/16" and "1/32" are stored as 12-tick patterns with two and four true positions.
  static const std::vector<StandardQuantize> patterns = {
      make("None", 0, {}),
      make("4 bars", 384, {0}),
      make("2 bars", 192, {0}),
      make("1/1", 96, {0}),
      make("1/2", 48, {0}),
      make("1/4", 24, {0}),
      make("1/8", 12, {0}),
      make("1/16", 12, {0, 6}),
      make("1/32", 12, {0, 3, 6, 9}),
      make("1/4  Triplet", 16, {0}),
      make("1/8  Triplet", 8, {0}),
      make("1/16 Triplet", 4, {0}),
      make("1/32 Triplet", 4, {0, 2}),
      make("1/4  Backbeat", 48, {24}),
      make("1/8  Backbeat", 24, {12}),
      make("1/16 Backbeat", 12, {6}),
      make("1/32 Backbeat", 12, {3, 9}),
  };
  return patterns;
}

}  // namespace yoreva::core
