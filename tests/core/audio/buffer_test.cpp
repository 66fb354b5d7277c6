#include "core/audio/AudioBuffer.h"

#include <gtest/gtest.h>

namespace yoreva::core {
namespace {

TEST(AudioBufferResize, ReusesStorageForFewerFramesOfTheSameChannels) {
  AudioBuffer b;
  b.Resize(2, 480);
  ASSERT_NE(b.data, nullptr);
  EXPECT_EQ(b.stride, 480u);
  EXPECT_EQ(b.channel(1), b.data + 480);
  const float* first = b.data;
  b.data[480] = 7.0f;

  b.Resize(2, 256);  // no allocation: the rows keep their places and their contents
  EXPECT_EQ(b.data, first);
  EXPECT_EQ(b.frames, 256u);
  EXPECT_EQ(b.stride, 480u);
  EXPECT_EQ(b.channel(1)[0], 7.0f);

  const auto small = b.storage;
  b.Resize(2, 512);  // larger: new storage
  EXPECT_NE(b.storage, small);
  EXPECT_EQ(b.stride, 512u);
  EXPECT_EQ(b.frames, 512u);
  EXPECT_EQ(b.channel(1), b.data + 512);

  const auto two_rows = b.storage;  // kept alive, so that the new storage has another address
  b.Resize(1, 256);  // another channel count: new storage although smaller
  EXPECT_NE(b.storage, two_rows);
  EXPECT_EQ(b.channels, 1u);
  EXPECT_EQ(b.stride, 256u);
}

TEST(AudioBufferResize, ZeroSizeLeavesNoStorageAndTheNextResizeAllocates) {
  AudioBuffer b;
  b.Resize(2, 480);
  b.Resize(0, 480);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_FALSE(b.storage);
  b.Resize(0, 0);
  b.Resize(0, 0);
  EXPECT_EQ(b.data, nullptr);
  b.Resize(2, 16);
  EXPECT_NE(b.data, nullptr);
  EXPECT_EQ(b.stride, 16u);
}

TEST(AudioBufferResize, CopiesShareTheStorage) {
  AudioBuffer a;
  a.Resize(2, 8);
  AudioBuffer copy = a;
  a.data[3] = 2.5f;
  EXPECT_EQ(copy.data[3], 2.5f);
  a.Resize(4, 8);  // a leaves; the copy keeps its share
  copy.data[3] = 1.0f;
  EXPECT_EQ(copy.storage.use_count(), 1);
}

TEST(AudioBufferAdd, SumsEveryInUseSampleWithAndWithoutGaps) {
  for (bool gaps : {false, true}) {
    AudioBuffer dst, a, b;
    for (AudioBuffer* buffer : {&dst, &a, &b}) {
      buffer->Resize(2, gaps ? 10 : 4);
      if (gaps) buffer->Resize(2, 4);
      for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < buffer->stride; ++i) buffer->channel(c)[i] = -100;
    }
    for (std::uint32_t c = 0; c < 2; ++c)
      for (std::uint32_t i = 0; i < 4; ++i) {
        a.channel(c)[i] = static_cast<float>(c * 10 + i);
        b.channel(c)[i] = 0.5f;
      }
    AudioBufferBase::add(dst, a, b);
    for (std::uint32_t c = 0; c < 2; ++c) {
      for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(dst.channel(c)[i], c * 10 + i + 0.5f) << gaps;
      if (gaps) {
        EXPECT_EQ(dst.channel(c)[4], -100) << "the gap after the in-use samples is left alone";
      }
    }
  }
}

TEST(AudioBufferClear, ZeroesInUseSamples) {
  AudioBuffer b;
  b.Resize(2, 6);
  b.Resize(2, 3);
  for (std::uint32_t i = 0; i < 12; ++i) b.data[i] = 1;
  b.clear();
  EXPECT_EQ(b.channel(0)[0], 0);
  EXPECT_EQ(b.channel(1)[2], 0);
  EXPECT_EQ(b.channel(0)[3], 1);
}

}  // namespace
}  // namespace yoreva::core
