// Hit levels of 50 item masks on a 320 x 240 difference picture, against OpenCV's masked mean
// over each mask's bounding box on the same picture. Prints the speed ratio (ours / reference).
#include "core/module/DiffModule.h"

#include "bench/RatioMain.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

namespace {

using yoreva::core::DiffModule;

struct Item {
  cv::Rect rect;
  cv::Mat mask;
};

struct Scene {
  // The fixed seed gives the same noise pictures and the same 50 rectangles on every run, so
  // ratios from different runs compare equal work.
  Scene() {
    cv::RNG rng(12345);
    cv::Mat before(240, 320, CV_8UC1), after(240, 320, CV_8UC1);
    rng.fill(before, cv::RNG::UNIFORM, 0, 256);
    rng.fill(after, cv::RNG::UNIFORM, 0, 256);
    diff.set_gain(1.0f);
    diff.reset(before, 0);
    diff.update_diff(after, cv::Mat(240, 320, CV_8UC1, cv::Scalar(255)), 0);
    for (int i = 0; i < 50; ++i) {
      // RNG::uniform leaves out its upper bound: sides run from 24 to 95 and y stops at 239 - h,
      // so at least one row stays free below each rectangle. reference() relies on that spare row.
      const int w = rng.uniform(24, 96);
      const int h = rng.uniform(24, 96);
      Item item{{rng.uniform(0, 320 - w), rng.uniform(0, 240 - h), w, h}, cv::Mat::zeros(h, w, CV_8UC1)};
      cv::ellipse(item.mask, {w / 2, h / 2}, {w / 2, h / 2}, 0, 0, 360, cv::Scalar(255), cv::FILLED);
      items.push_back(item);
    }
  }

  std::uint64_t ours() const {
    std::uint64_t total = 0;
    for (const auto& item : items) total += diff.hit_level(item.rect, item.mask);
    return total;
  }

  // The same measure with OpenCV: the masked mean over the rectangle, times 256.
  std::uint64_t reference() const {
    std::uint64_t total = 0;
    const int rows = diff.output().rows;
    for (const auto& item : items) {
      // The rectangle's rows are counted from the opposite edge, shifted by one. With 240 rows, y
      // = 0 and height 24 start at row 215; the largest y, 239 - height, starts at row 0, so the
      // region never leaves the picture.
      const cv::Rect flipped(item.rect.x, rows - item.rect.height - item.rect.y - 1, item.rect.width,
                             item.rect.height);
      total += static_cast<std::uint64_t>(cv::mean(diff.output()(flipped), item.mask)[0] * 256);
    }
    return total;
  }

  DiffModule diff;
  std::vector<Item> items;
};

const Scene& scene() {
  static const Scene s;
  return s;
}

void BM_HitLevelOurs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(scene().ours());
}

void BM_HitLevelOpenCV(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(scene().reference());
}

BENCHMARK(BM_HitLevelOurs);
BENCHMARK(BM_HitLevelOpenCV);

}  // namespace

int main(int argc, char** argv) {
  // Builds the scene before any timing starts; later calls of scene() return the same static
  // object.
  const Scene& s = scene();
  return yoreva::bench::run_with_ratio(
      argc, argv, "hit_level speed ratio for 50 masks on 320 x 240 (ours / OpenCV masked mean)", 2000,
      [&] { benchmark::DoNotOptimize(s.ours()); }, [&] { benchmark::DoNotOptimize(s.reference()); });
}
