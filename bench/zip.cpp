// Reading and writing a mixed archive of about 100 MB (media that does not deflate, sampled
// sound, JSON text) with the zip container, against Info-ZIP zip and unzip doing the same work in
// the same run: "zip -r -6" of the same files, and "unzip -p" of the same archive. Prints the
// throughput ratios (ours / Info-ZIP); the wall clock counts, as the reference runs in a process
// of its own. YOREVA_BENCH_ZIP_MB sets another size.
#include "common/util/Utf.h"
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceZip.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using namespace yoreva::core;

// The input that all four benchmarks share. The names are relative to tree, with forward slashes,
// and serve both as paths on disk and as entry names in the archives. The byte count is the
// uncompressed total, against which the read benchmark checks its own count.
struct Fixture {
  fs::path root;
  fs::path tree;
  std::vector<std::string> names;
  std::uint64_t bytes = 0;
  fs::path reference_archive;  // written by Info-ZIP zip, read by both readers
};

// One instance for the whole process, empty until make_fixture fills it; main does that before it
// runs the benchmarks.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void write_file(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Splits the total by kind and cuts each share into files. With 100 MB (104857600 bytes) that
// gives 40 media files of 1 MiB, 10 sound files of up to 3 MiB and 60 text files of 512 KiB, 110
// entries in all.
void make_fixture(std::uint64_t total) {
  Fixture& f = fixture();
  f.root = fs::temp_directory_path() / fs::unique_path("yoreva-bench-zip-%%%%-%%%%");
  f.tree = f.root / "tree";
  // The fixed seed makes every run of one build compress the same bytes. All three loops draw from
  // this one generator, so a change in one also changes the data of those after it.
  std::mt19937 gen(42);
  auto add = [&](const std::string& name, std::string data) {
    f.bytes += data.size();
    f.names.push_back(name);
    write_file(f.tree / name, data);
  };
  // Four tenths media that does not deflate (pictures), three tenths 16-bit sound, three tenths text.
  const std::uint64_t media = total * 4 / 10, sound = total * 3 / 10, text = total - media - sound;
  for (std::uint64_t done = 0, i = 0; done < media; ++i) {
    std::string data(std::min<std::uint64_t>(1 << 20, media - done), '\0');
    // The low byte of each random number: no byte value is favoured and nothing repeats, so
    // deflate finds nothing to shorten.
    for (auto& c : data) c = static_cast<char>(gen());
    done += data.size();
    add("files/media" + std::to_string(i), std::move(data));
  }
  for (std::uint64_t done = 0, i = 0; done < sound; ++i) {
    // Rounded down to an even size, so that a file holds whole 16-bit samples.
    std::string data(std::min<std::uint64_t>(3 << 20, sound - done) & ~std::uint64_t(1), '\0');
    for (std::size_t k = 0; k + 1 < data.size(); k += 2) {
      const double t = static_cast<double>(k / 2) / 44100.0;
      // Two sines with a little noise. The peak is at most 9000 + 3000 + 100 = 12100, which fits
      // in 16 bits.
      const auto v = static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 331 * t) +
                                               static_cast<int>(gen() % 200) - 100);
      data[k] = static_cast<char>(v & 0xFF);
      data[k + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    // The extra one guarantees progress: with a single byte left the size rounds down to 0, and
    // without it the loop would never end. The share therefore comes out a few bytes short, which
    // does no harm because add counts the real sizes.
    done += data.size() + 1;
    add("sounds/loop" + std::to_string(i) + ".wav", std::move(data));
  }
  for (std::uint64_t done = 0, i = 0; done < text; ++i) {
    std::string data;
    const std::uint64_t size = std::min<std::uint64_t>(512 << 10, text - done);
    while (data.size() < size) {
      data += "{\"scene\": " + std::to_string(gen() % 1000) + ", \"block\": {\"name\": \"item" +
              std::to_string(gen() % 100) + "\", \"x\": " + std::to_string(gen() % 1920) + "}},\n";
    }
    // The last record usually runs past the size, so it is cut there and the share is met exactly.
    data.resize(size);
    done += size;
    add("songs/contents" + std::to_string(i) + ".json", std::move(data));
  }
  f.reference_archive = f.root / "infozip.zip";
  // Zipping from inside the tree gives the entries the same relative names as the fixture's list,
  // which BM_ReadOurs looks up. The archive lies outside the tree, so zip does not pack it into
  // itself.
  const std::string command = "cd '" + f.tree.string() + "' && zip -q -r -6 '" + f.reference_archive.string() + "' .";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "zip failed: %s\n", command.c_str());
}

// The shortest time of each benchmark, in seconds. The maximum means that it did not run, for
// instance because of a filter, and main then leaves out the ratio.
double best_write_ours = std::numeric_limits<double>::max();
double best_write_reference = std::numeric_limits<double>::max();
double best_read_ours = std::numeric_limits<double>::max();
double best_read_reference = std::numeric_limits<double>::max();

template <class F>
double timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WriteOurs(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::wstring out = yoreva::from_utf8((f.root / "ours.zip").string());
  for (auto _ : state) {
    const double s = timed([&] {
      fs::remove(yoreva::to_utf8(out));
      ResourceZip zip(out);
      for (const auto& name : f.names) {
        zip.add_entry(yoreva::from_utf8(name),
                      ResourceEntry(ResourceAbsolute::instance(), yoreva::from_utf8((f.tree / name).string())));
      }
      if (!zip.write_out({})) state.SkipWithError("write_out failed");
    });
    state.SetIterationTime(s);
    best_write_ours = std::min(best_write_ours, s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_WriteInfoZip(benchmark::State& state) {
  const Fixture& f = fixture();
  const fs::path out = f.root / "reference.zip";
  const std::string command = "cd '" + f.tree.string() + "' && zip -q -r -6 '" + out.string() + "' .";
  for (auto _ : state) {
    // Info-ZIP updates an archive that already exists, so the old one must go for each round to
    // build it from nothing.
    fs::remove(out);
    const double s = timed([&] {
      if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
    });
    state.SetIterationTime(s);
    best_write_reference = std::min(best_write_reference, s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_ReadOurs(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::wstring archive = yoreva::from_utf8(f.reference_archive.string());
  std::vector<char> block(64 * 1024);
  for (auto _ : state) {
    std::uint64_t read = 0;
    const double s = timed([&] {
      const ResourceZip zip(archive);
      for (const auto& name : f.names) {
        auto in = zip.get_input_stream(yoreva::from_utf8(name));
        if (!in) {
          state.SkipWithError("entry missing");
          return;
        }
        // The last, short block makes read fail but still delivers data, so gcount decides too. A
        // file of 3145718 bytes gives 47 full blocks, then 65526 bytes with the stream failed; the
        // next read yields 0 and ends the loop.
        while (in->read(block.data(), static_cast<std::streamsize>(block.size())) || in->gcount() > 0) {
          read += static_cast<std::uint64_t>(in->gcount());
        }
      }
    });
    if (read != f.bytes) state.SkipWithError("bytes differ");
    state.SetIterationTime(s);
    best_read_ours = std::min(best_read_ours, s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_ReadInfoZip(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::string command = "unzip -p '" + f.reference_archive.string() + "' > /dev/null";
  for (auto _ : state) {
    const double s = timed([&] {
      if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    });
    state.SetIterationTime(s);
    best_read_reference = std::min(best_read_reference, s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

// Each iteration handles the whole archive, so three are enough. Manual time makes the library
// report what timed measured, without the work around it.
BENCHMARK(BM_WriteOurs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteInfoZip)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOurs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInfoZip)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* mb = std::getenv("YOREVA_BENCH_ZIP_MB");
  make_fixture(static_cast<std::uint64_t>(mb ? std::atoi(mb) : 100) << 20);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("zip: %zu entries, %.1f MB (best of 3 runs each)\n", fixture().names.size(),
              static_cast<double>(fixture().bytes) / (1 << 20));
  if (best_write_ours < std::numeric_limits<double>::max() && best_write_reference < std::numeric_limits<double>::max()) {
    // Both sides handle the same files, so the inverse ratio of the times is the ratio of the
    // throughputs: 2 s for Info-ZIP against 1 s for ours prints 2.00.
    std::printf("zip write throughput ratio (ours / Info-ZIP zip -6): %.2f\n", best_write_reference / best_write_ours);
  }
  if (best_read_ours < std::numeric_limits<double>::max() && best_read_reference < std::numeric_limits<double>::max()) {
    std::printf("zip read throughput ratio (ours / Info-ZIP unzip -p): %.2f\n", best_read_reference / best_read_ours);
  }
  // The error code keeps the size query from throwing when the write benchmarks were filtered out
  // and left no archives.
  boost::system::error_code ec;
  const auto ours = fs::file_size(fixture().root / "ours.zip", ec);
  const auto reference = fs::file_size(fixture().root / "reference.zip", ec);
  if (!ec) std::printf("zip archive sizes: ours %ju bytes, Info-ZIP %ju bytes\n", std::uintmax_t(ours), std::uintmax_t(reference));
  fs::remove_all(fixture().root, ec);
  return 0;
}
