// libFuzzer target of the library list readers: every input is read as both list documents,
// written back and read again.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DYOREVA_SANITIZE=address -DYOREVA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_library_lists
//   build-fuzz/fuzz_library_lists -max_total_time=600 corpus tests/app/creator/fuzz/seeds
#include "tests/app/creator/fuzz/LibraryListsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  yoreva::app::fuzz::library_lists_one_input(data, size);
  return 0;
}
