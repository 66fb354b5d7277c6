#pragma once
// What the tests of the creator's panels share: the program's layouts (ProjectFixtures.h) and a
// quantize pattern.
#include "core/function/ItemValues.h"
#include "tests/app/ProjectFixtures.h"

#include <initializer_list>

namespace yoreva::app::testing {

// A pattern of `length` ticks with the ticks of `set` on.
inline core::Quantize Pattern(int length, std::initializer_list<int> set) {
  core::Quantize q;
  q.bits.assign(static_cast<std::size_t>(length), false);
  for (int bit : set) q.bits[static_cast<std::size_t>(bit)] = true;
  return q;
}

}  // namespace yoreva::app::testing
