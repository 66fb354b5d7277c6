// Loading a generated song of 20 scenes, 300 pictures and 100 sounds against the ideal of the
// loader's pools, measured in the same run: the time one thread takes to decode all pictures,
// divided by the two picture workers, or to decode all sounds, divided by the sound workers
// (one per hardware thread), whichever is larger. Prints the song load's wall time as a multiple
// of that ideal (1.0 is the ideal; the goal is at most 1.3).
#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/media/SoundResource.h"
#include "core/io/ResourceDir.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/yss/yss.h"
#include "tests/core/media/PngFixtures.h"
#include "tests/core/model/SceneTestSupport.h"

namespace {

namespace fs = boost::filesystem;
using namespace yoreva;
using namespace yoreva::core;

constexpr int kScenes = 20;
constexpr int kPictures = 300;
constexpr int kSounds = 100;

void write_all(const fs::path& file, const std::string& bytes) {
  fs::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A picture with smooth areas and some grain, like a rendered icon.
std::string picture(int seed) {
  return testing::encode_png(testing::rgba_picture(160, 160, [seed](int x, int y) {
    const unsigned grain = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u ^ unsigned(seed) * 977u) >> 28;
    const int dx = x - 80, dy = y - 80;
    const auto alpha = std::uint8_t(dx * dx + dy * dy < 5600 ? 255 : 0);
    return cv::Vec4b(std::uint8_t(x + grain + seed), std::uint8_t(y / 2 + grain), std::uint8_t((x + y) / 3), alpha);
  }));
}

// The song as a folder: every icon has a picture of its own, every third icon a sound.
struct GeneratedSong {
  GeneratedSong() : folder(fs::temp_directory_path() / fs::unique_path("yoreva-bench-song-%%%%-%%%%")) {
    fs::create_directories(folder / "files");
    model::YorevaSoundSet record;
    int sounds = 0;
    for (int s = 0; s < kScenes; ++s) {
      model::YorevaSoundSet::Scene scene;
      scene.id = "scene" + std::to_string(s);
      for (int i = 0; i < kPictures / kScenes; ++i) {
        const int n = s * (kPictures / kScenes) + i;
        model::YorevaSoundSet::Icon icon;
        icon.id = "icon" + std::to_string(n);
        icon.image = L"files/p" + std::to_wstring(n) + L".png";
        icon.position = Rect2f{float(100 + i * 100), 500.0f, 90.0f, 90.0f};
        write_all(folder / ("files/p" + std::to_string(n) + ".png"), picture(n));
        pictures.push_back(icon.image);
        if (n % 3 == 0 && sounds < kSounds) {
          icon.audio = L"files/s" + std::to_wstring(sounds) + L".wav";
          // Two seconds at the engine's rate, so that no item resamples.
          write_all(folder / ("files/s" + std::to_string(sounds) + ".wav"),
                    fixtures::wav_file(44100, 88200 + std::uint32_t(sounds)));
          this->sounds.push_back(icon.audio);
          ++sounds;
        }
        scene.icons.push_back(icon);
      }
      record.scenes.push_back(scene);
    }
    container = std::make_shared<ResourceDir>(folder.wstring());
    model::yss::save(container, record);
  }
  ~GeneratedSong() {
    boost::system::error_code ec;
    fs::remove_all(folder, ec);
  }

  fs::path folder;
  std::shared_ptr<ResourceDir> container;
  std::vector<std::wstring> pictures;
  std::vector<std::wstring> sounds;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Bench {
  Bench() : engine(Core::create(config)) {}

  double load_song() {
    auto model = Model::create(engine);
    const auto start = std::chrono::steady_clock::now();
    if (!model->load(song.container, nullptr)) std::fprintf(stderr, "the song did not load\n");
    return seconds_since(start);
  }
  double decode_pictures() {
    std::vector<std::uint8_t> work;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& path : song.pictures) ImageResource::make({song.container, path})->load(work, nullptr);
    return seconds_since(start);
  }
  double decode_sounds() {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& path : song.sounds) make_sound_resource({song.container, path})->load();
    return seconds_since(start);
  }

  Config config;
  std::shared_ptr<Core> engine;
  GeneratedSong song;
};

Bench& bench() {
  static Bench instance;
  return instance;
}

void BM_SongLoad(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(bench().load_song());
}
BENCHMARK(BM_SongLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PictureDecodeOneThread(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(bench().decode_pictures());
}
BENCHMARK(BM_PictureDecodeOneThread)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SoundDecodeOneThread(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(bench().decode_sounds());
}
BENCHMARK(BM_SoundDecodeOneThread)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  constexpr int kRounds = 5;
  Bench& b = bench();
  b.load_song();  // warms the file cache and the decoders
  double load = 0, pictures = 0, sounds = 0;
  for (int i = 0; i < kRounds; ++i) {
    load += b.load_song();
    pictures += b.decode_pictures();
    sounds += b.decode_sounds();
  }
  const double sound_workers = std::max(1u, std::thread::hardware_concurrency());
  const double ideal = std::max(pictures / 2.0, sounds / sound_workers);
  std::printf("song load against the ideal of its pools (2 picture workers, %.0f sound workers): %.2f\n",
              sound_workers, load / ideal);
  return 0;
}
