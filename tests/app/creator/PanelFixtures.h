#pragma once
// What the tests of the creator's panels share: the program's layouts and a quantize pattern.
#include "app/Resources.h"
#include "core/function/ItemValues.h"

#include <wx/string.h>

#include <filesystem>
#include <initializer_list>

namespace yoreva::app::testing {

// The layouts and widget handlers of the program, from the folder of the built program.
inline void SetupProgramResources() {
  SetupResources(
      wxString(std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/app")
          .ToStdWstring());
}

// A pattern of `length` ticks with the ticks of `set` on.
inline core::Quantize Pattern(int length, std::initializer_list<int> set) {
  core::Quantize q;
  q.bits.assign(static_cast<std::size_t>(length), false);
  for (int bit : set) q.bits[static_cast<std::size_t>(bit)] = true;
  return q;
}

}  // namespace yoreva::app::testing
