/*
 * Checks that mix_output_buffer writes 0.7 times the sum of two buffers, limited to -1..1, into a
 * third, first with extreme inputs and then with padded rows.
 */
#include "core/AudioCallback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace yoreva::core {
namespace {

TEST(OutputMix, ScalesAndClipsTheSumOfLayerAndSampler) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float layer;
    float sampler;
    float out;
  };
  // 1 + 1 gives 1.4 and clips to 1, while -0.5 + 0.2 gives -0.21 unclipped; NaN from either input
  // must come out as -1, not spread.
  const Case cases[] = {
      {0.5f, 0.0f, 0.35f}, {1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f}, {nan, 0.0f, -1.0f},
      {0.0f, nan, -1.0f},  {inf, 0.0f, 1.0f},  {-inf, 0.0f, -1.0f},   {-0.5f, 0.2f, -0.21f},
  };
  for (const Case& c : cases) {
    AudioBuffer layer;
    AudioBuffer sampler;
    AudioBuffer out;
    for (AudioBuffer* b : {&layer, &sampler, &out}) b->Resize(2, 4);
    std::fill_n(layer.data, 8, c.layer);
    std::fill_n(sampler.data, 8, c.sampler);
    mix_output_buffer(out, sampler, layer);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out.data[i], c.out) << c.layer << " + " << c.sampler;
  }
}

// Rows stored with gaps are mixed row by row, and the gaps stay as they were.
TEST(OutputMix, RowsWithGapsAreMixedOneByOne) {
  AudioBuffer layer;
  AudioBuffer sampler;
  AudioBuffer out;
  for (AudioBuffer* b : {&layer, &sampler, &out}) {
    b->Resize(2, 8);
    std::fill_n(b->data, 16, 9.0f);
    // Shrinking keeps the row spacing of 8, so samples 5 to 7 of each row become gaps still
    // holding 9.
    b->Resize(2, 5);
  }
  std::fill_n(layer.channel(0), 5, 0.5f);
  std::fill_n(layer.channel(1), 5, -0.5f);
  std::fill_n(sampler.channel(0), 5, 0.0f);
  std::fill_n(sampler.channel(1), 5, 0.0f);
  mix_output_buffer(out, sampler, layer);
  for (int f = 0; f < 5; ++f) {
    EXPECT_FLOAT_EQ(out.channel(0)[f], 0.35f);
    EXPECT_FLOAT_EQ(out.channel(1)[f], -0.35f);
  }
  // Mixing across the gaps would turn 9 + 9 into a clipped 1.
  for (int f = 5; f < 8; ++f) {
    EXPECT_EQ(out.channel(0)[f], 9.0f);
    EXPECT_EQ(out.channel(1)[f], 9.0f);
  }
}

}  // namespace
}  // namespace yoreva::core
