// libFuzzer entry: any bytes read as a pack index.
#include "tests/app/creator/fuzz/PackIndexFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  yoreva::app::fuzz::pack_index_one_input(data, size);
  return 0;
}
