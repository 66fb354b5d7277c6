// libFuzzer target of the song library: any bytes as a song index and as page requests (see
// SongListFuzz.h).
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DYOREVA_SANITIZE=address -DYOREVA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_song_list
//   build-fuzz/fuzz_song_list -max_total_time=600 corpus tests/app/webview/fuzz/song_list_seeds
#include "tests/app/webview/fuzz/SongListFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  yoreva::app::fuzz::song_list_one_input(data, size);
  return 0;
}
