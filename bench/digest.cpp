// SHA-1 of media-sized buffers (used to name every stored medium), against Boost's own SHA-1
// routine on the same bytes. Both digests are kept and compared, so neither side can be left
// out by the optimiser. Prints the throughput ratio (ours / reference).
#include "RatioMain.h"
#include "common/util/Digest.h"

#include <benchmark/benchmark.h>
#include <boost/uuid/detail/sha1.hpp>

#include <cstdio>
#include <vector>

namespace {

// Boost's digest, five big-endian words, as the 20 bytes of ours.
yoreva::Sha1Digest reference_sha1(const std::vector<char>& data) {
  boost::uuids::detail::sha1 sha;
  sha.process_bytes(data.data(), data.size());
  boost::uuids::detail::sha1::digest_type words;
  sha.get_digest(words);
  yoreva::Sha1Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (3 - i % 4)));
  return digest;
}

std::vector<char> make_data(std::size_t size) {
  std::vector<char> data(size);
  unsigned x = 12345;
  for (auto& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return data;
}

void BM_Sha1Ours(benchmark::State& state) {
  const auto data = make_data(static_cast<std::size_t>(state.range(0)));
  yoreva::Sha1Digest digest{};
  for (auto _ : state) {
    yoreva::sha1_of_buffer(digest, data.data(), data.size());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha1Reference(benchmark::State& state) {
  const auto data = make_data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    yoreva::Sha1Digest digest = reference_sha1(data);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Sha1Ours)->Arg(1 << 20);
BENCHMARK(BM_Sha1Reference)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
  const auto data = make_data(8 << 20);
  yoreva::Sha1Digest ours{};
  yoreva::Sha1Digest reference{};
  const int result = yoreva::bench::run_with_ratio(
      argc, argv, "sha1 throughput ratio (ours / reference)", 8,
      [&] {
        yoreva::sha1_of_buffer(ours, data.data(), data.size());
        benchmark::DoNotOptimize(ours);
      },
      [&] {
        reference = reference_sha1(data);
        benchmark::DoNotOptimize(reference);
      });
  if (ours != reference) {
    std::printf("sha1 digests differ: the measurement is void\n");
    return 1;
  }
  return result;
}
