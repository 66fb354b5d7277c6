/*
 * Checks the plain data side of the audio device code, with no device or stream involved. One
 * small integer code, 0 to 5, names a sample format throughout: it builds a format record, is read
 * back from one, is saved as text and picks the conversion to or from the engine's floats. Code 0
 * stands for a format that is not recognised, and each step has its own answer to it. The
 * remaining tests cover copying records out of raw memory, device descriptions in settings, and
 * the text and reason of errors.
 */
#include "device/audio/AudioDeviceInfo.h"
#include "device/audio/wasapi/SampleConversion.h"
#include "device/audio/wasapi/WasapiFormatInfo.h"
#include "platform/wasapi/Types.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

namespace yoreva::device::audio::wasapi {
namespace {

namespace pw = platform::wasapi;
using boost::property_tree::ptree;

// Invalid JSON throws from read_json, so a null result from a loader below means that the loader
// refused the content, not that the text failed to parse.
ptree json(const std::string& text) {
  std::istringstream in(text);
  ptree tree;
  boost::property_tree::read_json(in, tree);
  return tree;
}

TEST(WasapiFormatInfo, BuildsTheExtensibleRecordOfEachCode) {
  const WasapiFormatInfo f(2, 48000, 3);
  EXPECT_EQ(f.format.Format.wFormatTag, 0xFFFE);
  EXPECT_EQ(f.format.Format.wBitsPerSample, 32);
  EXPECT_EQ(f.format.Samples.wValidBitsPerSample, 24);
  // Frame and byte rates follow from the container, not from the valid bits: 2 channels of 32 bits
  // are 8 bytes, and 48000 of those are 384000 bytes a second.
  EXPECT_EQ(f.format.Format.nBlockAlign, 8);
  EXPECT_EQ(f.format.Format.nAvgBytesPerSec, 384000u);
  EXPECT_EQ(f.format.Format.cbSize, 22);
  EXPECT_EQ(f.format.dwChannelMask, 3u);
  EXPECT_EQ(f.GetSampleFormat(), 3);

  struct Row {
    int code, bits, valid;
    bool pcm, is_float;
  };
  // Codes 3 and 4 share a 32-bit container and differ only in the valid bits, while 4 and 5 differ
  // only in the subformat. Codes 0 and 9 leave the bits at zero and match neither subformat.
  for (const Row& r : {Row{1, 16, 16, true, false}, Row{2, 24, 24, true, false}, Row{3, 32, 24, true, false},
                       Row{4, 32, 32, true, false}, Row{5, 32, 32, false, true}, Row{0, 0, 0, false, false}, Row{9, 0, 0, false, false}}) {
    const WasapiFormatInfo g(6, 44100, r.code);
    EXPECT_EQ(g.format.Format.wBitsPerSample, r.bits) << r.code;
    EXPECT_EQ(g.format.Samples.wValidBitsPerSample, r.valid) << r.code;
    EXPECT_EQ(g.format.SubFormat == pw::KSDATAFORMAT_SUBTYPE_PCM, r.pcm) << r.code;
    EXPECT_EQ(g.format.SubFormat == pw::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, r.is_float) << r.code;
    // The mask stays at the two front channels even for this six-channel record.
    EXPECT_EQ(g.format.dwChannelMask, 3u);
    // An unknown code is not kept: a record built with 9 reads back as 0.
    EXPECT_EQ(g.GetSampleFormat(), r.code == 9 ? 0 : r.code);
  }
}

TEST(WasapiFormatInfo, PlainRecordsAndForeignSubFormats) {
  WasapiFormatInfo f;
  // On a plain record the float tag alone gives code 5, whereas the PCM tag below gives 0 even at
  // 16 bits.
  f.format.Format.wFormatTag = pw::WAVE_FORMAT_IEEE_FLOAT;
  EXPECT_EQ(f.GetSampleFormat(), 5);
  f.format.Format.wFormatTag = pw::WAVE_FORMAT_PCM;
  f.format.Format.wBitsPerSample = 16;
  EXPECT_EQ(f.GetSampleFormat(), 0);
  WasapiFormatInfo g(2, 48000, 5);
  // The float subformat is not enough by itself; with 64 bits it is no known format.
  g.format.Format.wBitsPerSample = 64;
  EXPECT_EQ(g.GetSampleFormat(), 0);
  g.format.SubFormat = pw::GUID{};
  EXPECT_EQ(g.GetSampleFormat(), 0);
  // Equals takes a bare pointer; the temporary that owns the object lives until the end of the
  // full expression. The pair on the next line differs only in its valid bits, 32 against 24.
  EXPECT_TRUE(WasapiFormatInfo(2, 48000, 4).Equals(std::make_shared<WasapiFormatInfo>(2, 48000, 4).get()));
  EXPECT_FALSE(WasapiFormatInfo(2, 48000, 4).Equals(std::make_shared<WasapiFormatInfo>(2, 48000, 3).get()));
  EXPECT_FALSE(WasapiFormatInfo(2, 48000, 4).Equals(nullptr));
}

TEST(MakeFormatInfo, CopiesWhatTheRecordSaysItHolds) {
  // 40 bytes are the 18 of the plain head plus the 22 that cbSize announces. The 0xAB filling
  // makes bytes copied by mistake visible.
  std::vector<pw::BYTE> bytes(40, 0xAB);
  WAVEFORMATEXTENSIBLE whole = WasapiFormatInfo(2, 48000, 1).format;
  std::memcpy(bytes.data(), &whole, 40);
  EXPECT_EQ(std::memcmp(&MakeFormatInfo(reinterpret_cast<const WAVEFORMATEX*>(bytes.data()))->format, &whole, 40), 0);

  std::vector<pw::BYTE> plain(40, 0xAB);
  WAVEFORMATEX head = whole.Format;
  // With cbSize at 0 the record ends after 18 bytes. The 0xAB bytes behind it must not be copied,
  // and the rest of the result has to be zero.
  head.cbSize = 0;
  std::memcpy(plain.data(), &head, 18);
  const auto copied = MakeFormatInfo(reinterpret_cast<const WAVEFORMATEX*>(plain.data()));
  const auto* out = reinterpret_cast<const pw::BYTE*>(&copied->format);
  EXPECT_EQ(std::memcmp(out, &head, 18), 0);
  for (int i = 18; i < 40; ++i) EXPECT_EQ(out[i], 0) << i;
}

// A property value may be shorter than its record says: only its own bytes are read.
TEST(MakeFormatInfo, ReadsAPropertyValueWithinItsSize) {
  std::vector<pw::BYTE> value(40, 0xAB);
  const WAVEFORMATEXTENSIBLE whole = WasapiFormatInfo(2, 48000, 4).format;  // cbSize 22
  // Only the head is copied, so its cbSize still promises 22 more bytes that are really filler.
  std::memcpy(value.data(), &whole, 18);
  const auto info = MakeFormatInfo(value.data(), 18);
  const auto* out = reinterpret_cast<const pw::BYTE*>(&info->format);
  EXPECT_EQ(std::memcmp(out, &whole, 18), 0);
  for (int i = 18; i < 40; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(MakeFormatInfo(value.data(), 40)->GetSampleFormat(), 0);  // 22 bytes of 0xAB after the head
  EXPECT_EQ(MakeFormatInfo(&whole, 40)->GetSampleFormat(), 4);
  // Four bytes hold just the tag and the channel count, two bytes each; the sample rate starts at
  // offset 4 and stays zero.
  const auto part = MakeFormatInfo(value.data(), 4);
  EXPECT_EQ(part->format.Format.nChannels, 2);
  EXPECT_EQ(part->format.Format.nSamplesPerSec, 0u);
}

TEST(DeviceSettings, DescriptionsAndFormatsRoundTrip) {
  EXPECT_EQ(LoadDeviceInfo(ptree()), DefaultDeviceInfo);
  // An enabled entry without an id names no device, so it falls back to the default one. In the
  // next line "disabled" wins although an id is present.
  EXPECT_EQ(LoadDeviceInfo(json(R"({"status": "enabled"})")), DefaultDeviceInfo);
  EXPECT_EQ(LoadDeviceInfo(json(R"({"status": "disabled", "id": "x"})")), DisabledDeviceInfo);
  const AudioDeviceInfo card(AudioDeviceInfo::Enabled, L"alsa:out:hw:CARD=Ü,DEV=0", L"Karte Ü");
  // The umlauts check that wide ids and names survive the narrow strings of the property tree.
  const auto back = LoadDeviceInfo(SaveDeviceInfo(card));
  EXPECT_EQ(back->status, 1);
  EXPECT_EQ(back->id, card.id);
  EXPECT_EQ(back->name, card.name);
  EXPECT_TRUE(back->Equals(&card));
  // Ids are compared with case. For the default device, on the next line, a different name makes
  // no difference.
  EXPECT_FALSE(AudioDeviceInfo(1, L"a", L"n").Equals(std::make_shared<AudioDeviceInfo>(1, L"A", L"n").get()));
  EXPECT_TRUE(DefaultDeviceInfo->Equals(std::make_shared<AudioDeviceInfo>(2, L"", L"other").get()));
  EXPECT_FALSE(DisabledDeviceInfo->Equals(DefaultDeviceInfo.get()));
  EXPECT_EQ(SaveDeviceInfo(*DisabledDeviceInfo).get<std::string>("status"), "disabled");
  EXPECT_EQ(SaveDeviceInfo(*DefaultDeviceInfo).get<std::string>("status"), "default");

  const auto f = LoadFormatInfo(json(R"({"channels": 2, "samplerate": 48000, "format": "int32"})"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->format.Format.wBitsPerSample, 32);
  EXPECT_EQ(f->format.Samples.wValidBitsPerSample, 32);
  // A missing sample rate gives null, not a record with a made-up rate; the format name is matched
  // with case, so "INT32" is refused as well.
  EXPECT_FALSE(LoadFormatInfo(json(R"({"channels": 2, "format": "int32"})")));
  EXPECT_FALSE(LoadFormatInfo(json(R"({"channels": 2, "samplerate": 48000, "format": "INT32"})")));
  const ptree saved = SaveFormatInfo(WasapiFormatInfo(1, 44100, 3));
  std::vector<std::string> keys;
  for (const auto& kv : saved) keys.push_back(kv.first + "=" + kv.second.data());
  EXPECT_EQ(keys, (std::vector<std::string>{"channels=1", "samplerate=44100", "format=int24/32"}));
  // Code 0 has no name to save, so the key is left out altogether.
  EXPECT_FALSE(SaveFormatInfo(WasapiFormatInfo(1, 44100, 0)).count("format"));
}

TEST(WasapiRuntimeError, TextAndReason) {
  const WasapiRuntimeError e("IMMDevice::Activate failed", static_cast<HRESULT>(0x88890004u));
  // The code is printed as unsigned lowercase hex without padding, as the 1f below shows.
  EXPECT_STREQ(e.what(), "IMMDevice::Activate failed: hr=88890004");
  EXPECT_EQ(e.reason, 2);
  EXPECT_EQ(WasapiRuntimeError("x", static_cast<HRESULT>(0x80070490u)).reason, 1);
  EXPECT_STREQ(WasapiRuntimeError("x", 0x1f).what(), "x: hr=1f");
  EXPECT_EQ(WasapiRuntimeError("x", 0x1f).reason, 0);
  const WasapiRuntimeError empty;
  // A default error has an empty text, without the hr suffix.
  EXPECT_STREQ(empty.what(), "");
  EXPECT_EQ(empty.hr, 0);
}

TEST(SampleConversion, InputFromEveryDeviceFormat) {
  const std::int16_t s16[] = {32767, -32768};
  float out[2];
  ConvertInput(1, reinterpret_cast<const std::uint8_t*>(s16), 1, 2, out);
  // 16-bit input is divided by 32767, so the top value is exactly full scale and -32768 comes out
  // slightly below -1.
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_LT(out[1], -1.0f);
  // Little-endian triples: 0x800000 is the lowest 24-bit value and 0x7FFFFF the highest. Here the
  // divisor is 2^23, so only the negative end reaches full scale.
  const std::uint8_t s24[] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F};
  ConvertInput(2, s24, 2, 1, out);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[1], 1.0f - std::ldexp(1.0f, -23));  // the largest the format holds
  const std::int32_t s32[] = {std::numeric_limits<std::int32_t>::min(), 1 << 30};
  ConvertInput(4, reinterpret_cast<const std::uint8_t*>(s32), 2, 1, out);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[1], 0.5f);
  // Filled with something other than zero first, so the silence must really be written.
  out[0] = out[1] = 7;
  ConvertInput(0, s24, 2, 1, out);  // an unknown format reaches the engine as silence
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
}

TEST(SampleConversion, OutputToEveryDeviceFormat) {
  core::AudioBuffer in;
  in.Resize(1, 4);
  const float values[] = {1.0f, -1.0f, 0.5f, 0.0f};
  std::copy(values, values + 4, in.channel(0));

  std::int16_t s16[4];
  ASSERT_TRUE(ConvertOutput(1, in, 4, reinterpret_cast<std::uint8_t*>(s16)));
  EXPECT_EQ(s16[0], 32767);
  EXPECT_EQ(s16[1], -32767);
  // 0.5 x 32767 is 16383.5, and the fraction is cut off, not rounded up.
  EXPECT_EQ(s16[2], 16383);
  std::uint8_t s24[12];
  ASSERT_TRUE(ConvertOutput(2, in, 4, s24));
  EXPECT_EQ(std::vector<int>(s24 + 3, s24 + 6), (std::vector<int>{0x00, 0x00, 0x80}));
  EXPECT_EQ(std::vector<int>(s24, s24 + 3), (std::vector<int>{0xFF, 0xFF, 0x7F}));  // 1.0 is held at the top
  // Both 32-bit codes scale by 2^31. For 1.0 that is one more than the type can hold, so it is
  // held at the maximum; 0.5 becomes 2^30.
  for (int code : {3, 4}) {
    std::int32_t s32[4];
    ASSERT_TRUE(ConvertOutput(code, in, 4, reinterpret_cast<std::uint8_t*>(s32)));
    EXPECT_EQ(s32[0], std::numeric_limits<std::int32_t>::max()) << code;
    EXPECT_EQ(s32[1], std::numeric_limits<std::int32_t>::min()) << code;
    EXPECT_EQ(s32[2], 1 << 30) << code;
  }
  std::uint8_t untouched[4] = {9, 9, 9, 9};
  // Unlike the input side, an unknown output format writes nothing and returns false, which leaves
  // the buffer's content to the caller.
  EXPECT_FALSE(ConvertOutput(0, in, 1, untouched));
  EXPECT_EQ(untouched[0], 9);

  core::AudioBuffer stereo;
  stereo.Resize(2, 3);
  for (int f = 0; f < 3; ++f) {
    // Multiples of 0.25 are exact in a float, so the interleaved result can be compared for
    // equality.
    stereo.channel(0)[f] = 0.25f * f;
    stereo.channel(1)[f] = -0.25f * f;
  }
  float interleaved[6];
  ASSERT_TRUE(ConvertOutput(5, stereo, 3, reinterpret_cast<std::uint8_t*>(interleaved)));
  EXPECT_EQ(std::vector<float>(interleaved, interleaved + 6), (std::vector<float>{0, 0, 0.25f, -0.25f, 0.5f, -0.5f}));
}

}  // namespace
}  // namespace yoreva::device::audio::wasapi
