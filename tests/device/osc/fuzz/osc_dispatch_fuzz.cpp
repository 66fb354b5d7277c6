// libFuzzer target of the OSC input's dispatch: any bytes as one packet (see OscDispatchFuzz.h).
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DYOREVA_SANITIZE=address -DYOREVA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_osc_dispatch
//   build-fuzz/fuzz_osc_dispatch -max_total_time=600 corpus tests/device/osc/fuzz/osc_dispatch_seeds
#include "tests/device/osc/fuzz/OscDispatchFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  yoreva::device::osc::fuzz::osc_dispatch_one_input(data, size);
  return 0;
}
