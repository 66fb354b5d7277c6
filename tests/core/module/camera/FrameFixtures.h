#pragma once
// Camera frames for the tests: random bytes in any layout, JPEG frames made and decoded by
// TurboJPEG (libjpeg-turbo's own one-call API, independent of the module's decoder), and the
// grey picture that OpenCV's own conversion gives for a frame.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <turbojpeg.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace yoreva::testing {

inline cv::Mat random_frame(int rows, int cols, int type, std::uint64_t seed = 1) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// A picture with smooth gradients and a few sharp edges, as JPEG frames usually carry.
inline cv::Mat scene_picture(int rows, int cols) {
  cv::Mat m(rows, cols, CV_8UC3);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>(x * 255 / cols), static_cast<std::uint8_t>(y * 255 / rows),
                                        static_cast<std::uint8_t>((x + y) % 256));
  cv::circle(m, {cols / 3, rows / 2}, rows / 4, cv::Scalar(250, 20, 90), cv::FILLED);
  cv::rectangle(m, {cols / 2, rows / 5}, {cols * 4 / 5, rows * 3 / 5}, cv::Scalar(10, 200, 30), cv::FILLED);
  return m;
}

// An RGB picture as a baseline JPEG with 4:2:2 chroma (as webcams send) and the standard tables.
inline std::vector<std::uint8_t> encode_jpeg(const cv::Mat& rgb, int quality = 90) {
  tjhandle handle = tjInitCompress();
  unsigned char* data = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(handle, rgb.data, rgb.cols, static_cast<int>(rgb.step), rgb.rows, TJPF_RGB, &data, &size,
                             TJSAMP_422, quality, 0);
  std::vector<std::uint8_t> out;
  if (rc == 0) out.assign(data, data + size);
  tjFree(data);
  tjDestroy(handle);
  if (rc != 0) throw std::runtime_error("tjCompress2 failed");
  return out;
}

// The reference decode of a JPEG frame into RGB.
inline cv::Mat decode_jpeg_reference(const std::vector<std::uint8_t>& jpeg) {
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  cv::Mat out;
  if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colorspace) == 0) {
    out.create(height, width, CV_8UC3);
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data, width, static_cast<int>(out.step), height, TJPF_RGB,
                      0) != 0)
      out.release();
  }
  tjDestroy(handle);
  return out;
}

// The frame without its DHT segments, as many cameras send it.
inline std::vector<std::uint8_t> strip_huffman_tables(const std::vector<std::uint8_t>& jpeg) {
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);  // SOI
  std::size_t p = 2;
  while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF) {
    const std::uint8_t marker = jpeg[p + 1];
    const std::size_t length = (std::size_t{jpeg[p + 2]} << 8) | jpeg[p + 3];
    if (marker == 0xDA) break;  // start of scan: the rest is copied as it is
    if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + static_cast<long>(p), jpeg.begin() + static_cast<long>(p + 2 + length));
    p += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + static_cast<long>(p), jpeg.end());
  return out;
}

// The grey picture of `grey_size` that OpenCV gives for a frame: its full-size grey conversion,
// down-scaled nearest-neighbour.
inline cv::Mat reference_grey(const cv::Mat& source, int gray_code, cv::Size grey_size) {
  cv::Mat full, out;
  if (gray_code < 0)
    full = source;
  else
    cv::cvtColor(source, full, gray_code);
  cv::resize(full, out, grey_size, 0, 0, cv::INTER_NEAREST);
  return out;
}

inline double max_difference(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return 1e9;
  return cv::norm(a, b, cv::NORM_INF);
}

}  // namespace yoreva::testing
