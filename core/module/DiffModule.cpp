/*
 * Measures movement between consecutive grey frames. reset lays the smoothed frame, its
 * predecessor and the difference as three bands over one buffer; update_diff fills them for each
 * new frame, and hit_level averages the difference band under a mask. A level therefore reflects
 * the last update or reset. The bands stay inside the buffer only while frames keep their size,
 * which is why a new size goes back through reset.
 */
#include "core/module/DiffModule.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace yoreva::core {

DiffModule::DiffModule() = default;
DiffModule::~DiffModule() = default;

// OpenCV writes into the existing memory of current_ when size and type match, so it stays a band
// of buffer_. The kernel is rebuilt only when the radius changes: radius 2 gives k = 5 and a sigma
// of 0.3 * 1 + 0.8 = 1.1.
void DiffModule::smooth(const cv::Mat& grey, int radius) {
  if (radius <= 0) {
    grey.copyTo(current_);
    return;
  }
  const int k = 2 * radius + 1;
  if (kernel_.rows != k || kernel_.cols != 1) {
    // The usual sigma for a kernel of size k when none is given, passed explicitly so that
    // small kernels are true Gaussians too.
    const double sigma = 0.3 * ((k - 1) * 0.5 - 1) + 0.8;
    kernel_ = cv::getGaussianKernel(k, sigma, CV_32F);
  }
  cv::sepFilter2D(grey, current_, CV_8U, kernel_, kernel_, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
}

void DiffModule::reset(const cv::Mat& grey, int smoothing) {
  if (grey.empty()) {
    current_.release();
    previous_.release();
    output_.release();
    buffer_.release();
    debug_image_.release();
    return;
  }
  CV_Assert(grey.type() == CV_8UC1);
  const int rows = grey.rows;
  const int cols = grey.cols;
  buffer_.create(3 * rows, cols, CV_8UC1);
  current_ = buffer_.rowRange(0, rows);
  previous_ = buffer_.rowRange(rows, 2 * rows);
  output_ = buffer_.rowRange(2 * rows, 3 * rows);
  // The bands must be in place before this call, or current_ would get memory of its own.
  smooth(grey, smoothing);
  // The frame becomes its own predecessor, so the next update compares with a real picture and not
  // with leftover memory.
  current_.copyTo(previous_);
  output_.setTo(0);
  debug_image_.create(rows, cols, CV_8UC3);
  debug_image_.setTo(0);
}

void DiffModule::update_diff(const cv::Mat& grey, const cv::Mat& mask, int smoothing) {
  if (grey.empty()) return;
  CV_Assert(grey.type() == CV_8UC1);
  // This also catches the first frame, as current_ is still empty then. It comes before the mask
  // test, so seeding needs no valid mask.
  if (current_.size() != grey.size()) {
    reset(grey, smoothing);
    return;
  }
  // Tested before smoothing, so a refused mask leaves current_ in step with the other two bands.
  if (mask.size() != grey.size() || mask.type() != CV_8UC1) return;
  smooth(grey, smoothing);

  // Every masked difference d (0..255) maps to one output value; a table of the 256 answers
  // reads the threshold and the gain once and keeps the pixel pass to a lookup.
  const std::int32_t threshold = threshold_;
  const float gain = gain_.load(std::memory_order_relaxed);
  std::array<std::uint8_t, 256> table{};
  for (unsigned d = 0; d < 256; ++d) {
    // With threshold 10 and gain 0.5, a difference of 9 gives 0, 10 gives 5 and 255 gives 127.
    const unsigned counted = d < static_cast<unsigned>(threshold) ? 0u : d;
    const int v = static_cast<int>(static_cast<float>(counted) * gain);
    // Compared as unsigned, a negative v ends at 255 just like one that is too large: gain 2 turns
    // 200 into 400, stored as 255.
    table[d] = static_cast<unsigned>(v) <= 255u ? static_cast<std::uint8_t>(v) : std::uint8_t{255};
  }

  int rows = grey.rows;
  int cols = grey.cols;
  // Without gaps between rows the picture can be walked as one long row. Each image has to
  // qualify, the caller's mask included.
  if (current_.isContinuous() && previous_.isContinuous() && output_.isContinuous() && mask.isContinuous()) {
    cols *= rows;
    rows = 1;
  }
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* cur = current_.ptr<std::uint8_t>(r);
    std::uint8_t* prev = previous_.ptr<std::uint8_t>(r);
    std::uint8_t* out = output_.ptr<std::uint8_t>(r);
    const std::uint8_t* m = mask.ptr<std::uint8_t>(r);
    for (int c = 0; c < cols; ++c) {
      const int d = std::abs(static_cast<int>(cur[c]) - static_cast<int>(prev[c]));
      // A mask byte of 255 keeps d and 0 turns it into 0; the index cannot exceed 255.
      out[c] = table[static_cast<unsigned>(d) & m[c]];
      // Stored for masked-out pixels too, so a pixel that enters the mask later is compared with
      // the frame just before.
      prev[c] = cur[c];
    }
  }
}

namespace {

// Sum of `values[i]` and count of i where `mask[i]` is not 0, over n bytes.
inline void masked_sum(const std::uint8_t* values, const std::uint8_t* mask, int n, std::uint64_t& sum,
                       std::uint64_t& count) {
  int i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(1);
  __m128i sums = zero;
  __m128i counts = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
    const __m128i unset = _mm_cmpeq_epi8(m, zero);
    // Against zero, _mm_sad_epu8 adds each group of eight bytes into a 64-bit lane, so byte sums
    // cannot overflow. Clearing unset bytes first leaves only masked values.
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_andnot_si128(unset, v), zero));
    counts = _mm_add_epi64(counts, _mm_sad_epu8(_mm_andnot_si128(unset, ones), zero));
  }
  alignas(16) std::uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
  sum += lanes[0] + lanes[1];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counts);
  count += lanes[0] + lanes[1];
#endif
  // Takes the bytes after the last full block of 16, 3 of them for n = 35, or the whole row
  // without SSE2.
  for (; i < n; ++i) {
    if (mask[i]) {
      sum += values[i];
      ++count;
    }
  }
}

}  // namespace

std::uint32_t DiffModule::hit_level(cv::Rect rect, const cv::Mat& mask) const {
  if (mask.empty()) return 0;
  if (output_.rows == 0 || output_.cols == 0) return 0;
  CV_Assert(mask.type() == CV_8UC1);

  const int rows = output_.rows;
  const int cols = output_.cols;
  const int flipped_y = rows - rect.height - rect.y - 1;
  const int x0 = std::max(rect.x, 0);
  const int y0 = std::max(flipped_y, 0);
  const int x1 = std::min(rect.x + rect.width, cols);
  const int y1 = std::min(flipped_y + rect.height, rows);
  const int w = x1 - x0;
  const int h = y1 - y0;
  if (w <= 0 || h <= 0) return 0;

  const cv::Mat mask_region =
      (w == mask.cols && h == mask.rows) ? mask : mask(cv::Rect(x0 - rect.x, y0 - flipped_y, w, h));
  std::uint64_t sum = 0;
  std::uint64_t count = 0;
  for (int k = 0; k < h; ++k) {
    // The mask is read bottom-up against the picture.
    const std::uint8_t* values = output_.ptr<std::uint8_t>(y1 - 1 - k) + x0;
    masked_sum(values, mask_region.ptr<std::uint8_t>(k), w, sum, count);
  }
  if (count == 0) return 0;
  // Multiplying before dividing keeps the fraction: a sum of 10 over 4 pixels gives 2560 / 4 =
  // 640, which is 2.5 times 256.
  return static_cast<std::uint32_t>(sum * 256 / count);
}

}  // namespace yoreva::core
