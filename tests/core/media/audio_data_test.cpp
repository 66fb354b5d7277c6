/*
 * Builds sound files byte by byte, with sox or with libsndfile, and checks what load_audio_data
 * makes of them. The small writers stack up: little-endian numbers go into RIFF chunks, chunks
 * into a WAV file, and decode hands the finished bytes to the loader as a stream. Further helpers
 * patch the frame counts of Ogg and FLAC files or cut a stream short, so that a failure can be
 * checked by the log record it leaves. The last tests load sound resources from a container in
 * memory, a folder and zip archives. Tests that need an outside program skip themselves when it is
 * not installed.
 */
#include "core/media/AudioData.h"
#include "core/media/SoundResource.h"

#include "support/LogCapture.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceZip.h"
#include "support/CountedAllocations.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace yoreva::core {
namespace {

using testing::LogCapture;

// Shifting puts the low byte first whatever the byte order of the host: 0x01020304 becomes 04 03
// 02 01.
std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }
std::string le_float(float f) {
  std::uint32_t bits;
  // The bits are copied, not converted: 1.0f goes out as 0x3f800000, the bytes 00 00 80 3f.
  std::memcpy(&bits, &f, 4);
  return le32(bits);
}

std::string riff_chunk(const std::string& id, const std::string& data) {
  // The size leaves out the pad byte that follows data of odd length: 5 bytes of data give a size
  // of 5 in a chunk of 4 + 4 + 5 + 1 = 14 bytes. A reader steps over the pad to find the next
  // chunk, so without it everything behind an odd iXML text would be read one byte off.
  std::string c = id + le32(std::uint32_t(data.size())) + data;
  if (data.size() % 2) c += '\0';
  return c;
}

// A 16-bit PCM WAV file with the given chunks between "fmt " and "data". `data_size` replaces the
// size of the data chunk when it is not 0.
std::string make_wav(int rate, int channels, const std::vector<std::int16_t>& samples, const std::string& extra = "",
                     std::uint32_t data_size = 0) {
  // Format 1 (PCM), channels, rate, bytes per second, bytes per frame and bits per sample, 16
  // bytes in all. For 44100 Hz stereo the last three are 176400, 4 and 16.
  const std::string fmt = le16(1) + le16(std::uint16_t(channels)) + le32(std::uint32_t(rate)) +
                          le32(std::uint32_t(rate * channels * 2)) + le16(std::uint16_t(channels * 2)) + le16(16);
  std::string data;
  for (auto s : samples) data += le16(std::uint16_t(s));
  // `extra` must consist of whole chunks, as riff_chunk makes them. The data chunk is put together
  // by hand so that its size field can be untrue; 2-byte samples keep its length even, so it needs
  // no pad.
  std::string body = "WAVE" + riff_chunk("fmt ", fmt) + extra + "data" +
                     le32(data_size ? data_size : std::uint32_t(data.size())) + data;
  // This size stays true even when data_size is not. Without extra chunks the samples begin at
  // byte 44.
  return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

// A sawtooth from -10000 to 9999 in steps of 97: index 206 gives 9982 and index 207 wraps to
// -9921. The values depend on the index alone, so a test can call this again to learn what a
// decoded sample must be.
std::vector<std::int16_t> ramp(std::size_t count) {
  std::vector<std::int16_t> s(count);
  for (std::size_t i = 0; i < count; ++i) s[i] = std::int16_t((i * 97) % 20000 - 10000);
  return s;
}

// The loop information chunk: flags, root note, two unknown fields, beats, meter, tempo.
std::string acid_chunk(std::uint32_t beats, std::uint16_t numerator, std::uint16_t denominator, float tempo) {
  // The chunk stores the denominator before the numerator, the reverse of the parameter order. The
  // fields add up to 24 bytes, so no pad follows.
  return riff_chunk("acid", le32(0) + le16(60) + le16(0x8000) + le_float(0) + le32(beats) + le16(denominator) +
                                le16(numerator) + le_float(tempo));
}

// The element path is fixed here; the cases with another path or broken XML write their own chunk.
std::string ixml_chunk(const std::string& attrs) {
  return riff_chunk("iXML", "<?xml version=\"1.0\"?><BWFXML><STEINBERG><ATTR_LIST>" + attrs +
                                "</ATTR_LIST></STEINBERG></BWFXML>");
}

// `children` is raw XML and may be empty, which gives an attribute that has a name but no value.
std::string attr(const std::string& name, const std::string& children) {
  return "<ATTR><TYPE>x</TYPE><NAME>" + name + "</NAME>" + children + "</ATTR>";
}

// A rate of 0 keeps the rate of the file, and a null `info` asks for no musical information.
AudioData decode(const std::string& bytes, std::uint32_t rate = 0, MusicalInfo* info = nullptr) {
  std::istringstream in(bytes);
  return load_audio_data(in, rate, info);
}

bool have_sox() { return std::system("command -v sox >/dev/null") == 0; }

// ----- decoding -----

// Files made by sox decode to the samples that sox itself decodes.
TEST(AudioDataTest, DecodesLikeSox) {
  if (!have_sox()) GTEST_SKIP() << "sox is not installed";
  const struct {
    const char* name;
    const char* options;  // sox output options
    int rate, channels;
  } cases[] = {
      {"16bit_mono_44k.wav", "-b 16", 44100, 1},      {"16bit_stereo_48k.wav", "-b 16", 48000, 2},
      {"24bit_stereo_44k.wav", "-b 24", 44100, 2},    {"24bit_mono_48k.wav", "-b 24", 48000, 1},
      {"32bit_stereo_48k.wav", "-b 32 -e signed", 48000, 2},
      {"float_stereo_44k.wav", "-b 32 -e floating-point", 44100, 2},
      {"float_mono_48k.wav", "-b 32 -e floating-point", 48000, 1},
      {"vorbis_stereo_44k.ogg", "-C 5", 44100, 2},    {"vorbis_mono_48k.ogg", "-C 3", 48000, 1},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = (dir / c.name).string();
    const auto raw = file + ".f32";
    // The negative gain keeps the peaks below full scale, so nothing is clipped. In stereo each
    // channel gets its own frequency, so swapped channels would show up as a difference.
    const std::string tones = c.channels == 2 ? "synth 0.3 sine 440 sine 1250 gain -4" : "synth 0.3 sine 700 gain -2";
    // With -D sox adds no dither, here or in the decoding below. Dither is noise, and it would
    // blur the comparison of the samples.
    const std::string make = "sox -D -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " " +
                             c.options + " '" + file + "' " + tones;
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_EQ(std::system(("sox -D '" + file + "' -t f32 '" + raw + "'").c_str()), 0);
    const std::string reference = testing::read_file(raw);
    // The f32 output is raw: interleaved samples of 4 bytes each, with no header in front.
    const std::size_t count = reference.size() / 4;
    std::vector<float> want(count);
    std::memcpy(want.data(), reference.data(), count * 4);

    const AudioData a = decode(testing::read_file(file));
    ASSERT_TRUE(a.samples);
    EXPECT_EQ(a.samplerate, c.rate);
    EXPECT_EQ(a.channels, c.channels);
    // The loop below reads both arrays up to `count`, so a different length has to end the test
    // here.
    ASSERT_EQ(std::size_t(a.frames) * std::size_t(a.channels), count);
    float worst = 0;
    for (std::size_t i = 0; i < count; ++i) worst = std::max(worst, std::fabs(a.samples[i] - want[i]));
    // About three steps of a 16-bit sample (1/32768 is roughly 0.00003), which leaves room for
    // rounding in two separate decoders.
    EXPECT_LE(worst, 1e-4f);
  }
}

TEST(AudioDataTest, ResamplesToTheTargetRate) {
  const std::string file = make_wav(44100, 2, ramp(2 * 44100));
  const AudioData own = decode(file);
  ASSERT_EQ(own.frames, 44100);
  for (const std::uint32_t keep : {0u, 44100u}) {
    const AudioData same = resample_audio_data(own, keep);
    // Equal pointers show that nothing was copied: with a rate of 0 or the sound's own rate the
    // result shares the same array.
    EXPECT_EQ(same.samples.get(), own.samples.get());
    EXPECT_EQ(decode(file, keep).frames, 44100);
  }
  // The sound lasts one second, so the frame count must equal the new rate: 44100 * 48000 / 44100
  // = 48000.
  const AudioData up = decode(file, 48000);
  EXPECT_EQ(up.samplerate, 48000);
  EXPECT_EQ(up.channels, 2);
  EXPECT_EQ(up.frames, 48000);
  // Linear interpolation of a ramp stays between its neighbours; the end is not left unwritten.
  for (std::int32_t i = 0; i < up.frames * up.channels; ++i) ASSERT_LE(std::fabs(up.samples[std::size_t(i)]), 1.0f);

  const AudioData down = resample_audio_data(own, 22050);
  EXPECT_EQ(down.frames, 22050);

  // So low a rate that no frame is left.
  const AudioData tiny = decode(make_wav(48000, 1, ramp(10)));
  ASSERT_EQ(tiny.frames, 10);
  // 10 frames at 48000 Hz last 10/48000 of a second, which at 1 Hz is less than one frame. The
  // result must then be the empty sound, without a sample array.
  const AudioData none = resample_audio_data(tiny, 1);
  EXPECT_FALSE(none.samples);
  EXPECT_EQ(none.frames, 0);
}

TEST(AudioDataTest, UnreadableInputGivesAnEmptySoundAndItsMessage) {
  {
    LogCapture log;
    const AudioData a = decode(std::string(600, 'x'));
    EXPECT_FALSE(a.samples);
    EXPECT_EQ(a.frames, 0);
    // The expected text comes from libsndfile itself, so the test does not depend on how the
    // installed library words it.
    EXPECT_NE(log.text().find(std::string("AudioData loading error: ") + sf_error_number(SF_ERR_UNRECOGNISED_FORMAT)),
              std::string::npos)
        << log.text();
  }
  {
    // The header is valid and names 44100 Hz, but a sound without frames comes back as the empty
    // sound, so even the rate is 0.
    const AudioData a = decode(make_wav(44100, 2, {}));  // no frames
    EXPECT_FALSE(a.samples);
    EXPECT_EQ(a.samplerate, 0);
  }
}

// A stream that answers for its whole length but stops delivering bytes part of the way.
class FailingBuf : public std::stringbuf {
 public:
  // The base buffer gets all the bytes, so seeking to the end still reports the full length;
  // `readable` limits just the reading.
  FailingBuf(const std::string& bytes, std::size_t readable) : std::stringbuf(bytes, std::ios::in), readable_(readable) {}

 protected:
  // istream::read ends up here. A seek by 0 from the current position tells where the reader
  // stands without moving it, and the request is then cut to what is left below the limit: at
  // position 1600 with a limit of 1644, asking for 100 bytes gives 44, and the next call gives 0.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const auto pos = std::size_t(seekoff(0, std::ios::cur, std::ios::in));
    if (pos >= readable_) return 0;
    return std::stringbuf::xsgetn(s, std::min<std::streamsize>(n, std::streamsize(readable_ - pos)));
  }
  int_type underflow() override {
    const auto pos = std::size_t(seekoff(0, std::ios::cur, std::ios::in));
    return pos >= readable_ ? traits_type::eof() : std::stringbuf::underflow();
  }

 private:
  // Counted from the start of the stream, not from the current position.
  std::size_t readable_;
};

TEST(AudioDataTest, AShortReadIsReportedAndGivesNothing) {
  const std::string file = make_wav(44100, 1, ramp(1000));
  // The file has 44 header bytes and 2000 bytes of samples. With the last 400 bytes withheld, 1600
  // remain, which are the 800 samples of the message below.
  FailingBuf buf(file, file.size() - 400);
  std::istream in(&buf);
  LogCapture log;
  const AudioData a = load_audio_data(in);
  EXPECT_FALSE(a.samples);
  EXPECT_NE(log.text().find("AudioData loading error: could not read 800 expected 1000"), std::string::npos)
      << log.text();
}

// The CRC of an Ogg page (polynomial 0x04c11db7, not reflected), over the page with its CRC
// field zeroed.
std::uint32_t ogg_crc(const std::string& page) {
  std::uint32_t crc = 0;
  for (const char ch : page) {
    // Each byte enters at the top of the register, and eight shifts move it through; whenever a
    // one leaves at bit 31, the polynomial is folded in. The register starts at 0 and is not
    // inverted at the end.
    crc ^= std::uint32_t(std::uint8_t(ch)) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

// The Ogg file with the granule position of its last page replaced, so that it claims `frames`.
std::string claim_ogg_frames(std::string file, std::uint64_t frames) {
  // The last page runs to the end of the file, so file.substr(page) is exactly that page. In its
  // header the granule position takes 8 little-endian bytes from offset 6, and the CRC 4 bytes
  // from offset 22.
  const std::size_t page = file.rfind("OggS");
  for (int i = 0; i < 8; ++i) file[page + 6 + std::size_t(i)] = char(frames >> (8 * i));
  // The CRC field must be zero while the sum is taken, so it is cleared first and filled in
  // afterwards. An Ogg reader drops a page whose CRC does not match, and the claimed count would
  // then never reach the decoder.
  file.replace(page + 22, 4, std::string(4, '\0'));
  file.replace(page + 22, 4, le32(ogg_crc(file.substr(page))));
  return file;
}

// A sine of `frames` mono frames at 48 kHz, encoded by libsndfile in `format`.
std::string encoded_sine(int format, int frames) {
  testing::TempDir dir;
  const std::string path = (dir / "sound").string();
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // The empty string means that libsndfile could not create this format. The test checks for it
  // before patching, because the claim functions index into the file without looking at its
  // length.
  if (!file) return {};
  std::vector<float> samples(static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.4f * std::sin(0.05f * float(i));
  sf_writef_float(file, samples.data(), frames);
  // Closing writes out what the encoder still holds and completes the file, so it has to come
  // before the read.
  sf_close(file);
  return testing::read_file(path);
}

// The FLAC file with the total of its header replaced: the low 36 bits of bytes 10 to 17 of the
// stream information block, which follows "fLaC" and the block's 4-byte header.
std::string claim_flac_frames(std::string file, std::uint64_t frames) {
  // The 10 bytes skipped in the block are two block sizes of 2 bytes and two frame sizes of 3. The
  // next 8 bytes hold, high byte first, 20 bits of sample rate, 3 of channels, 5 of sample size
  // and the 36-bit total.
  constexpr std::size_t at = 4 + 4 + 10;
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | std::uint8_t(file[at + std::size_t(i)]);
  // The upper 28 bits stay as they are. `frames` must be below 2^36, or it would spill into the
  // sample size.
  v = (v & ~((std::uint64_t(1) << 36) - 1)) | frames;
  // Written from the last byte back to the first, since the low byte of `v` is the one at hand
  // after each shift.
  for (int i = 7; i >= 0; --i, v >>= 8) file[at + std::size_t(i)] = char(v & 0xFF);
  return file;
}

// A count in a header that the file cannot hold is refused before a buffer of that size is
// made: libsndfile believes the total of a FLAC header and the last granule position of an Opus
// file, and cuts the others to what the file holds.
TEST(AudioDataTest, CountsThatTheFileCannotHoldCostNoMemory) {
  {
    // 200 samples in two channels are 100 frames, and that is the count expected however large the
    // size field is.
    const AudioData a = decode(make_wav(44100, 2, ramp(200), "", 0xfffffff0u));
    EXPECT_EQ(a.frames, 100);
  }
  const std::string flac = encoded_sine(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000);
  const std::string opus = encoded_sine(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000);
  const std::string vorbis = encoded_sine(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000);
  // The unpatched files come first: they must decode in full, or a refusal further down would
  // prove nothing about the patched counts.
  for (const std::string* file : {&flac, &opus, &vorbis}) {
    ASSERT_FALSE(file->empty());
    EXPECT_EQ(decode(*file).frames, 48000);
  }
  struct Case {
    const char* what;
    std::string bytes;
    const char* record;  // the Error logged, or "" when libsndfile cuts the claim itself
  };
  // 0x7ffffff0 is 2147483632 and still fits a signed 32-bit frame count, so the FLAC file fails by
  // its short read, with the 48000 real frames in the message. 2^40 does not fit and gets the
  // message about length instead.
  const Case cases[] = {
      {"FLAC claiming 2^31 - 16 frames", claim_flac_frames(flac, 0x7ffffff0u),
       "AudioData loading error: could not read 48000 expected 2147483632"},
      {"Opus claiming 2^31 - 2^20 frames", claim_ogg_frames(opus, 0x7ff00000u + 312u),
       "AudioData loading error: could not read "},
      {"Opus claiming 2^40 frames", claim_ogg_frames(opus, 1ull << 40), "AudioData loading error: the sound is too long"},
      {"Vorbis claiming 2^31 - 2^16 frames", claim_ogg_frames(vorbis, 0x7fff0000u), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    AudioData a;
    std::size_t largest = 0;
    {
      // The counter lives for the decoding alone, so the strings and messages of the checks below
      // stay out of it. Its result is copied out before the scope ends.
      const testing::CountedAllocations counted;
      a = decode(c.bytes);
      largest = counted.largest();
    }
    // The limit is 16 MiB. A mono float buffer for the claimed 2147483632 frames would take almost
    // 8 GiB, while one for the 48000 real frames takes 192000 bytes.
    EXPECT_LT(largest, std::size_t(16) << 20) << "bytes allocated at once";
    if (*c.record) {
      EXPECT_FALSE(a.samples);
      EXPECT_NE(log.text().find(c.record), std::string::npos) << log.text();
    } else {
      EXPECT_LE(a.frames, 48000 * 2);
    }
  }
}

TEST(AudioDataTest, RangesShareTheSamples) {
  AudioData sound = AudioData::allocate(44100, 2, 1000);
  for (int i = 0; i < 2000; ++i) sound.samples[std::size_t(i)] = float(i);
  // A negative begin counts as 0, and an end of -1 or past the sound as its last frame: 100 to
  // 5000 gives the 900 frames from 100 to 999. A begin at or behind the end gives the empty sound,
  // with rate 0.
  const struct {
    std::int32_t begin, end;
    std::int32_t first, frames;  // first frame of the result; frames 0: empty
  } cases[] = {{-5, -1, 0, 1000}, {0, 1000, 0, 1000}, {100, 50, 0, 0}, {100, 5000, 100, 900},
               {10, 20, 10, 10},  {1000, -1, 0, 0},  {2000, 3000, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.begin << ".." << c.end);
    const AudioData part = sound.range({c.begin, c.end});
    if (c.frames == 0) {
      EXPECT_FALSE(part.samples);
      EXPECT_EQ(part.frames, 0);
      EXPECT_EQ(part.samplerate, 0);
      continue;
    }
    EXPECT_EQ(part.frames, c.frames);
    EXPECT_EQ(part.samplerate, 44100);
    EXPECT_EQ(part.channels, 2);
    // The range points into the same array. Frames are turned into samples by the two channels, so
    // frame 100 begins at sample 200.
    EXPECT_EQ(part.samples.get(), sound.samples.get() + 2 * c.first);
  }
  // A range keeps the whole array alive.
  AudioData tail = sound.range({990, -1});
  sound = AudioData{};
  EXPECT_EQ(tail.samples[19], 1999.0f);
  EXPECT_FALSE(AudioData{}.range({0, 10}).samples);
  EXPECT_FALSE(AudioData::allocate(0, 2, 10).samples);
  EXPECT_FALSE(AudioData::allocate(44100, 3, 0x7fffffff).samples);  // more than 2^32 samples
}

// ----- musical information -----

TEST(AudioDataTest, MusicalInfoFromLoopInformationOrIxml) {
  const std::string ixml = ixml_chunk(attr("MusicalTempo", "<VALUE>96.5</VALUE>") +
                                      attr("MusicalBeats", "<VALUE>8</VALUE>") +
                                      attr("MusicalSignature", "<NUMERATOR>3</NUMERATOR><DENOMINATOR>4</DENOMINATOR>"));
  const struct {
    const char* name;
    std::string chunks;
    // In the order beats, numerator, denominator, tempo. A value that was not found is expected as
    // 0. Values read before a bad one are kept: "+1.5e2" gives the tempo 150, then "8x" stops the
    // walk, and the signature behind it stays 0. An attribute without a value does not stop it, so
    // the later -12 is still found.
    MusicalInfo want;
  } cases[] = {
      {"loop information wins over iXML", acid_chunk(16, 4, 4, 120.0f) + ixml, {16, 4, 4, 120.0f}},
      {"iXML", ixml, {8, 3, 4, 96.5f}},
      {"a value that is not a number ends the walk",
       ixml_chunk(attr("MusicalTempo", "<VALUE>+1.5e2</VALUE>") + attr("MusicalBeats", "<VALUE>8x</VALUE>") +
                  attr("MusicalSignature", "<NUMERATOR>4</NUMERATOR>")),
       {0, 0, 0, 150.0f}},
      {"attributes without name or value are passed over",
       ixml_chunk("<ATTR><VALUE>3</VALUE></ATTR>" + attr("MusicalBeats", "") + attr("Other", "<VALUE>z</VALUE>") +
                  attr("MusicalBeats", "<VALUE>-12</VALUE>") + attr("MusicalTempo", "<VALUE>INF</VALUE>")),
       {-12, 0, 0, INFINITY}},
      {"another element on the path", riff_chunk("iXML", "<BWFXML><OTHER><ATTR_LIST>" +
                                                             attr("MusicalBeats", "<VALUE>8</VALUE>") +
                                                             "</ATTR_LIST></OTHER></BWFXML>"),
       {0, 0, 0, 0.0f}},
      {"names are case-sensitive", ixml_chunk(attr("musicalbeats", "<VALUE>8</VALUE>")), {0, 0, 0, 0.0f}},
      {"broken XML", riff_chunk("iXML", "<BWFXML><STEINBERG>"), {0, 0, 0, 0.0f}},
      {"neither", "", {0, 0, 0, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that no value of an earlier case can pass for a result.
    MusicalInfo info;
    const AudioData a = decode(make_wav(44100, 1, ramp(64), c.chunks), 0, &info);
    ASSERT_EQ(a.frames, 64);  // the musical information never fails the decoding
    EXPECT_EQ(info.beats, c.want.beats);
    EXPECT_EQ(info.numerator, c.want.numerator);
    EXPECT_EQ(info.denominator, c.want.denominator);
    // Exact comparison works because 96.5, 120 and 150 have exact float values, and infinity
    // equals itself.
    EXPECT_EQ(info.tempo, c.want.tempo);
  }
}

// ----- sound resources -----

class MemoryResource : public Resource {
 public:
  std::map<std::wstring, std::string> files;
  ResourceEntry location() const override { return {}; }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override {
    // An unknown path gives a null stream, which is how a missing file reaches the loader. For a
    // known one the stream holds its own copy of the bytes.
    const auto it = files.find(path);
    if (it == files.end()) return nullptr;
    return std::make_unique<std::istringstream>(it->second);
  }
};

TEST(SoundResourceTest, LoadsItsEntryAndSharesSamplesWithCopies) {
  auto container = std::make_shared<MemoryResource>();
  container->files[L"files/a.wav"] = make_wav(48000, 2, ramp(600));
  container->files[L"files/empty.wav"] = make_wav(48000, 2, {});
  container->files[L"files/text.wav"] = "not a sound at all, just some text that is long enough";

  auto sound = make_sound_resource({container, L"files/a.wav"});
  EXPECT_EQ(sound->entry.path, L"files/a.wav");
  // Making the resource reads nothing; the samples appear with load().
  EXPECT_FALSE(sound->audio.samples);
  ASSERT_TRUE(sound->load());
  EXPECT_EQ(sound->audio.frames, 300);
  EXPECT_EQ(sound->audio.samplerate, 48000);  // the file's own rate

  // The new resource takes over the samples together with its own entry. The container has no
  // b.wav, so the frames seen here cannot come from loading it.
  const auto copy = make_sound_resource_at(*sound, {container, L"files/b.wav"});
  EXPECT_EQ(copy->entry.path, L"files/b.wav");
  EXPECT_EQ(copy->audio.samples.get(), sound->audio.samples.get());
  EXPECT_EQ(copy->audio.frames, 300);
  EXPECT_EQ(copy->shared_from_this(), copy);

  // Three ways to fail: no stream, a valid file without frames, and bytes of no known format.
  // `sound` is still loaded when the first round begins, which shows that a failed load also drops
  // the earlier samples.
  for (const wchar_t* path : {L"files/missing.wav", L"files/empty.wav", L"files/text.wav"}) {
    SCOPED_TRACE(::testing::Message() << path);
    sound->entry.path = path;
    EXPECT_FALSE(sound->load());
    EXPECT_FALSE(sound->audio.samples);  // the old samples are gone
    EXPECT_EQ(sound->audio.frames, 0);
  }
  // Without a container load() must return false rather than reach through the null pointer.
  EXPECT_FALSE(make_sound_resource({})->load());
}

// The same through the program's own containers: a folder, and zip archives with the sound
// stored and deflated.
TEST(SoundResourceTest, LoadsFromFoldersAndArchives) {
  if (std::system("command -v zip >/dev/null") != 0) GTEST_SKIP() << "zip is not installed";
  testing::TempDir dir;
  testing::write_file(dir / "a.wav", make_wav(44100, 1, ramp(5000)));
  // zip stores the file unchanged with -0 and compresses it with -9, and the option becomes part
  // of the archive name: a-0.zip and a-9.zip.
  for (const char* options : {"-0", "-9"}) {
    const auto zip = (dir / (std::string("a") + options + ".zip")).string();
    // zip runs inside the folder so that the entry is called a.wav, without the path of the
    // folder.
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && zip -q " + options + " '" + zip + "' a.wav").c_str()), 0);
  }
  const std::vector<std::shared_ptr<Resource>> containers = {
      std::make_shared<ResourceDir>(dir.path().wstring()),
      std::make_shared<ResourceZip>((dir / "a-0.zip").wstring()),
      std::make_shared<ResourceZip>((dir / "a-9.zip").wstring()),
  };
  for (const auto& container : containers) {
    auto sound = make_sound_resource({container, L"a.wav"});
    ASSERT_TRUE(sound->load());
    EXPECT_EQ(sound->audio.frames, 5000);
    // Sample 4999 is 4999 * 97 % 20000 - 10000 = -5097. Dividing by 32768, a power of two, is
    // exact in a float, so equality can be asked for. The last sample is checked because an early
    // end of the stream would show there first.
    EXPECT_EQ(sound->audio.samples[4999], float(ramp(5000)[4999]) / 32768.0f);
  }
}

}  // namespace
}  // namespace yoreva::core
