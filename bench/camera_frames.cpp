// One 1280 x 720 camera frame made into the camera slot's RGB picture and its 320 x 180 grey
// picture, against the same work done the plain way in the same run:
// - YUY2: OpenCV's cvtColor to RGB, cvtColor to grey at full size, nearest-neighbour resize;
// - MJPG: OpenCV's imdecode of the same JPEG bytes into a 1280 x 720 8-bit colour picture (in
//   OpenCV's own BGR order: no channel swap is timed), cvtColor to grey, nearest-neighbour
//   resize; and, as a second reference, TurboJPEG's tjDecompress2 to RGB (libjpeg-turbo's
//   one-call API) with the same grey steps.
// Prints each speed ratio (reference time / our time; above 1 means ours is faster).
#include "core/module/camera/CameraBuffer.h"

#include "bench/RatioMain.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

using yoreva::core::module::CameraBuffer;
using yoreva::core::module::ColorFrame;

const cv::Size kFrame(1280, 720);
const cv::Size kGrey(320, 180);

struct Frames {
  Frames() {
    cv::RNG rng(7);
    yuy2.create(kFrame, CV_8UC2);
    rng.fill(yuy2, cv::RNG::UNIFORM, 0, 256);

    // A camera-like picture: gradients, shapes and some noise, as 4:2:2 JPEG at quality 85.
    cv::Mat picture(kFrame, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
      for (int x = 0; x < picture.cols; ++x)
        picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>(x / 5), static_cast<std::uint8_t>(y / 3),
                                                static_cast<std::uint8_t>((x + y) / 8));
    cv::circle(picture, {400, 360}, 200, cv::Scalar(240, 30, 80), cv::FILLED);
    cv::rectangle(picture, {700, 100}, {1100, 500}, cv::Scalar(20, 200, 40), cv::FILLED);
    cv::Mat noise(kFrame, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    picture += noise;
    tjhandle compress = tjInitCompress();
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (tjCompress2(compress, picture.data, picture.cols, static_cast<int>(picture.step), picture.rows, TJPF_RGB, &data,
                    &size, TJSAMP_422, 85, 0) != 0)
      throw std::runtime_error("tjCompress2 failed");
    jpeg.assign(data, data + size);
    tjFree(data);
    tjDestroy(compress);

    slot.image.create(kFrame, CV_8UC3);
    slot.grey.create(kGrey, CV_8UC1);
    slot.flip_flags = 3;
    buffer.set_target(&slot);
    decompress = tjInitDecompress();
    rgb.create(kFrame, CV_8UC3);
    decoded.create(kFrame, CV_8UC3);
    // The reference must decode what we decode: a frame of the full size in colour.
    reference_mjpg_opencv();
    if (decoded.size() != kFrame || decoded.type() != CV_8UC3) throw std::runtime_error("imdecode failed");
  }
  ~Frames() { tjDestroy(decompress); }

  void ours_yuy2() { buffer.write_packed_yuv(yuy2, cv::COLOR_YUV2RGB_YUY2, 0); }
  void ours_mjpg() { buffer.write_jpeg(jpeg.data(), jpeg.size()); }

  void reference_yuy2() {
    cv::cvtColor(yuy2, rgb, cv::COLOR_YUV2RGB_YUY2);
    cv::cvtColor(yuy2, full_grey, cv::COLOR_YUV2GRAY_YUY2);
    finish_grey();
  }
  void reference_mjpg_opencv() {
    cv::imdecode(jpeg, cv::IMREAD_COLOR, &decoded);
    cv::cvtColor(decoded, full_grey, cv::COLOR_BGR2GRAY);
    finish_grey();
  }
  void reference_mjpg_turbojpeg() {
    tjDecompress2(decompress, jpeg.data(), jpeg.size(), rgb.data, rgb.cols, static_cast<int>(rgb.step), rgb.rows,
                  TJPF_RGB, 0);
    cv::cvtColor(rgb, full_grey, cv::COLOR_RGB2GRAY);
    finish_grey();
  }
  void finish_grey() {
    cv::resize(full_grey, grey, kGrey, 0, 0, cv::INTER_NEAREST);
    cv::flip(grey, grey, -1);
  }

  cv::Mat yuy2;
  std::vector<std::uint8_t> jpeg;
  CameraBuffer buffer;
  ColorFrame slot;
  tjhandle decompress;
  cv::Mat rgb, decoded, full_grey, grey;
};

Frames& frames() {
  static Frames f;
  return f;
}

void BM_Yuy2Ours(benchmark::State& state) {
  for (auto _ : state) frames().ours_yuy2();
}
void BM_Yuy2OpenCV(benchmark::State& state) {
  for (auto _ : state) frames().reference_yuy2();
}
void BM_MjpgOurs(benchmark::State& state) {
  for (auto _ : state) frames().ours_mjpg();
}
void BM_MjpgOpenCV(benchmark::State& state) {
  for (auto _ : state) frames().reference_mjpg_opencv();
}
void BM_MjpgTurboJpeg(benchmark::State& state) {
  for (auto _ : state) frames().reference_mjpg_turbojpeg();
}

BENCHMARK(BM_Yuy2Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Yuy2OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MjpgOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MjpgOpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MjpgTurboJpeg)->Unit(benchmark::kMicrosecond);

// The two are timed in turns of ten calls each, so that a busy machine slows both alike.
double ratio(int rounds, void (Frames::*ours)(), void (Frames::*reference)()) {
  Frames& f = frames();
  // Warm both paths first, so that no allocation is timed.
  (f.*ours)();
  (f.*reference)();
  double ours_seconds = 0, reference_seconds = 0;
  for (int i = 0; i < rounds; i += 10) {
    ours_seconds += yoreva::bench::seconds_for([&] { (f.*ours)(); }, 10);
    reference_seconds += yoreva::bench::seconds_for([&] { (f.*reference)(); }, 10);
  }
  return reference_seconds / ours_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("YUY2 1280 x 720 to RGB and grey, speed ratio (ours / OpenCV cvtColor): %.2f\n",
              ratio(500, &Frames::ours_yuy2, &Frames::reference_yuy2));
  std::printf("MJPG 1280 x 720 to RGB and grey, speed ratio (ours / OpenCV imdecode): %.2f\n",
              ratio(200, &Frames::ours_mjpg, &Frames::reference_mjpg_opencv));
  std::printf("MJPG 1280 x 720 to RGB and grey, speed ratio (ours / TurboJPEG tjDecompress2): %.2f\n",
              ratio(200, &Frames::ours_mjpg, &Frames::reference_mjpg_turbojpeg));
  return 0;
}
