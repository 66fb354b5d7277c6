// Takes written as 16-bit PCM WAV files: read back by the decoder and by sox, clipped rather than
// wrapped at full scale, and never left half written.
#include "core/media/SoundWriter.h"

#include "core/media/AudioData.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace yoreva::core {
namespace {

namespace fs = boost::filesystem;

// Left is a sine of peak 0.8 and right climbs from -0.5 to just under 0.5, so no value reaches
// full scale and swapped channels would show in a comparison.
std::vector<float> stereo_ramp(std::size_t frames) {
  std::vector<float> v(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    v[2 * i] = std::sin(0.01f * static_cast<float>(i)) * 0.8f;
    v[2 * i + 1] = -0.5f + static_cast<float>(i) / static_cast<float>(frames);
  }
  return v;
}

// Reads a little-endian sample or header field; `at + 1` must lie inside `bytes`. The casts to
// unsigned keep a byte of 0x80 or more from being sign-extended into the other: bytes 00 80 give
// 0x8000, returned as -32768.
std::int16_t le16_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

TEST(SoundWriterTest, ATakeReadsBackAsSixteenBitPcm) {
  yoreva::testing::TempDir dir;
  const std::vector<float> take = stereo_ramp(4800);
  const fs::path path = dir / "take.wav";
  std::string error;
  ASSERT_TRUE(write_pcm16_wav(path, take.data(), take.size(), 48000, 2, error)) << error;

  const std::string bytes = yoreva::testing::read_file(path);
  // Guards the fixed header offsets read below, the last of which ends at byte 35.
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  EXPECT_EQ(le16_at(bytes, 20), 1);   // PCM
  EXPECT_EQ(le16_at(bytes, 22), 2);   // channels
  EXPECT_EQ(le16_at(bytes, 34), 16);  // bits

  std::ifstream in(path.string(), std::ios::binary);
  const AudioData back = load_audio_data(in);
  ASSERT_EQ(back.channels, 2);
  ASSERT_EQ(back.samplerate, 48000);
  ASSERT_EQ(back.frames, 4800);
  // The tolerance is two 16-bit steps, about 0.00006, which leaves room for rounding. The loop
  // covers all 9600 interleaved values.
  for (std::size_t i = 0; i < take.size(); ++i) ASSERT_NEAR(back.samples[i], take[i], 2.0f / 32768) << i;

  // An independent reader agrees on the format and length.
  const std::string info = (dir / "info.txt").string();
  // Needs `soxi` on the path. Its error output goes to the same file.
  ASSERT_EQ(std::system(("soxi '" + path.string() + "' > '" + info + "' 2>&1").c_str()), 0);
  const std::string text = yoreva::testing::read_file(info);
  EXPECT_NE(text.find("16-bit Signed Integer PCM"), std::string::npos) << text;
  // A sample here is one per channel, so 4800 and not 9600.
  EXPECT_NE(text.find("4800 samples"), std::string::npos) << text;
}

TEST(SoundWriterTest, ValuesBeyondFullScaleAreClipped) {
  const std::vector<float> loud = {1.5f, -1.5f, 1.0f, -1.0f};
  std::string bytes, error;
  ASSERT_TRUE(encode_pcm16_wav(loud.data(), loud.size(), 44100, 1, bytes, error)) << error;
  // Four mono samples of two bytes follow a 44-byte header, which fixes the offsets used below.
  ASSERT_EQ(bytes.size(), 44u + 8u);
  // Wrapped instead of clipped, 1.5 * 32768 = 49152 would come back as -16384.
  EXPECT_EQ(le16_at(bytes, 44), 32767);
  EXPECT_EQ(le16_at(bytes, 46), -32768);
  EXPECT_EQ(le16_at(bytes, 48), 32767);
  // Either -32767 or -32768 is accepted, since -1.0 may be scaled by 32767 or by 32768.
  EXPECT_LE(le16_at(bytes, 50), -32767);
}

TEST(SoundWriterTest, AFailedWriteLeavesNoFile) {
  yoreva::testing::TempDir dir;
  const std::vector<float> take = stereo_ramp(100);
  std::string error;
  const fs::path missing = dir / "no-such-folder" / "take.wav";
  EXPECT_FALSE(write_pcm16_wav(missing, take.data(), take.size(), 48000, 2, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(missing));
  // A format libsndfile refuses: nothing is written either.
  const fs::path refused = dir / "refused.wav";
  // The folder exists this time, so the sample rate of 0 is what makes the write fail.
  EXPECT_FALSE(write_pcm16_wav(refused, take.data(), take.size(), 0, 2, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(refused));
  // Also catches a partial file left under another name.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace yoreva::core
