/*
 * Encodes small PNG and APNG files in memory, decodes them with LoadPNGFromStream and LoadAPNG,
 * and compares the pixels with pictures worked out by hand. Two wrappers carry most tests:
 * load_still runs the still decoder, and load_animation collects what the callbacks of the
 * animation loader deliver. Animation tests redraw the expected canvas step by step, as the
 * dispose and blend operations demand. Damaged files must be refused with a log message, and
 * memory must not be reserved for sizes the file cannot hold. The last tests cover alpha blending,
 * the bounds of visible pixels and the image digest.
 */
#include "core/media/Image.h"

#include "support/LogCapture.h"
#include "common/util/Digest.h"
#include "core/media/PngFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace yoreva::core {
namespace {

using testing::ApngBuilder;
using testing::FrameOps;
using testing::PngPicture;
using testing::encode_png;
using testing::rgba_image;
using testing::rgba_picture;
using std::chrono::milliseconds;

using testing::LogCapture;

// The sizes are compared first, because cv::norm throws on images of different size. Two empty
// images count as equal. A largest difference of 0 over all channels means identical pixels.
bool same(const cv::Mat4b& a, const cv::Mat4b& b) {
  return a.size() == b.size() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

cv::Mat4b swap_rb(const cv::Mat4b& rgba) {
  // Works on a clone, since a plain cv::Mat copy shares its pixels and the swap would change the
  // expected picture of the caller.
  cv::Mat4b out = rgba.clone();
  for (auto& p : out) std::swap(p[0], p[2]);
  return out;
}

// `image` belongs to the caller, so a test can pass in one that already has memory and see whether
// it is reused.
bool load_still(const std::string& bytes, cv::Mat4b& image, LoadImageMode mode = LoadImageMode::RGBA) {
  std::istringstream in(bytes);
  return LoadPNGFromStream(image, in, mode);
}

struct Animation {
  bool ok = false;
  // How often the header callback ran. 0 after a failure shows that the file was refused before
  // any size was announced.
  int headers = 0;
  cv::Size size;
  // The announced number of frames, which includes a hidden default image. In a broken file it can
  // be larger than frames.size().
  std::uint64_t count = 0;
  bool hidden = false;
  // The whole canvas after each frame was drawn, not the region that the frame brought.
  std::vector<cv::Mat4b> frames;
  std::vector<milliseconds> delays;
};

// Passing `work_in` lets a test choose the size and content of the work buffer and look at it
// afterwards; otherwise a local one serves for this call.
Animation load_animation(const std::string& bytes, LoadImageMode mode = LoadImageMode::RGBA,
                         std::vector<std::uint8_t>* work_in = nullptr) {
  std::vector<std::uint8_t> own;
  auto& work = work_in ? *work_in : own;
  Animation a;
  std::istringstream in(bytes);
  a.ok = LoadAPNG(
      in, work, mode,
      [&](cv::Size size, std::uint64_t count, bool hidden) {
        ++a.headers;
        a.size = size;
        a.count = count;
        a.hidden = hidden;
      },
      [&](std::uint64_t index, const cv::Mat4b& canvas, milliseconds delay) {
        // Frames must arrive in order from 0, without gaps or repeats.
        EXPECT_EQ(index, a.frames.size());
        // Cloned because a cv::Mat copy shares its pixels: if the loader draws the next frame into
        // the same canvas, the pictures stored earlier would change too.
        a.frames.push_back(canvas.clone());
        a.delays.push_back(delay);
      });
  return a;
}

// All in the order R, G, B, A, which the BGRA checks turn round with swap_rb.
const cv::Vec4b kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kClear(0, 0, 0, 0);

std::string solid_png(int w, int h, cv::Vec4b colour) {
  return encode_png(rgba_picture(w, h, [&](int, int) { return colour; }));
}

// ----- still pictures -----

struct ColourCase {
  const char* name;
  PngPicture picture;
  cv::Mat4b expected;  // R, G, B, A
};

std::vector<ColourCase> colour_cases() {
  std::vector<ColourCase> cases;
  {
    PngPicture p;  // grey of 1 bit, 10 pixels: 1 0 1 1 0 0 0 0 0 1
    p.width = 10, p.height = 1, p.bit_depth = 1, p.color_type = PNG_COLOR_TYPE_GRAY;
    // The highest bit is the leftmost pixel: 0xb0 is 1011 0000 and gives the first eight, and the
    // top two bits of 0x40 give the last two. The six bits left over are padding. A set bit must
    // come out as 255, not as 1.
    p.rows = {0xb0, 0x40};
    const int bits[10] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 1};
    cases.push_back({"grey 1 bit", p, rgba_image(10, 1, [&](int x, int) {
                       const uchar g = bits[x] ? 255 : 0;
                       return cv::Vec4b(g, g, g, 255);
                     })});
  }
  {
    PngPicture p;  // grey with alpha of 16 bits keeps the high bytes
    p.width = 2, p.height = 1, p.bit_depth = 16, p.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    // 16-bit values have their high byte first: grey 0xabcd with alpha 0x1234, then grey 0x00ff
    // with alpha 0xff00. The grey 0x00ff tells cutting from rounding: cut to its high byte it is
    // 0, while scaled to 8 bits and rounded it would be 1.
    p.rows = {0xab, 0xcd, 0x12, 0x34, 0x00, 0xff, 0xff, 0x00};
    cases.push_back({"grey alpha 16 bit", p, rgba_image(2, 1, [](int x, int) {
                       return x == 0 ? cv::Vec4b(0xab, 0xab, 0xab, 0x12) : cv::Vec4b(0, 0, 0, 0xff);
                     })});
  }
  {
    PngPicture p;  // a tRNS shorter than the palette: the last entry stays opaque
    p.width = 3, p.height = 1, p.color_type = PNG_COLOR_TYPE_PALETTE;
    p.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Entry 0 is fully transparent, entry 1 has alpha 128, and entry 2 has none listed and so gets
    // 255.
    p.trns = {0, 128};
    p.rows = {0, 1, 2};
    const cv::Vec4b want[3] = {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}};
    cases.push_back({"palette with partial tRNS", p, rgba_image(3, 1, [&](int x, int) { return want[x]; })});
  }
  {
    PngPicture p;
    p.width = 1, p.height = 1, p.bit_depth = 16, p.color_type = PNG_COLOR_TYPE_RGB;
    p.rows = {0xab, 0xcd, 0x12, 0x34, 0x56, 0x78};
    cases.push_back({"rgb 16 bit", p, rgba_image(1, 1, [](int, int) { return cv::Vec4b(0xab, 0x12, 0x56, 255); })});
  }
  {
    // The four channels follow different formulas, so a misplaced pixel or channel is noticed. The
    // largest values are 228, 230, 120 and 255, so nothing wraps. 13 x 11 is no multiple of the 8
    // x 8 interlace pattern, which makes the passes end in partly filled blocks.
    const auto pixel = [](int x, int y) {
      return cv::Vec4b(uchar(x * 19), uchar(y * 23), uchar(x * y), uchar(255 - x - y));
    };
    PngPicture p = rgba_picture(13, 11, pixel);
    p.interlaced = true;
    cases.push_back({"interlaced rgba", p, rgba_image(13, 11, pixel)});
  }
  return cases;
}

TEST(PngDecodeTest, EveryColourTypeComesOutAsFour8BitChannelsInBothOrders) {
  for (const auto& c : colour_cases()) {
    SCOPED_TRACE(c.name);
    const std::string file = encode_png(c.picture);
    cv::Mat4b image;
    ASSERT_TRUE(load_still(file, image, LoadImageMode::RGBA));
    EXPECT_TRUE(same(image, c.expected));
    ASSERT_TRUE(load_still(file, image, LoadImageMode::BGRA));
    EXPECT_TRUE(same(image, swap_rb(c.expected)));
    // A mode that is neither of the two orders is treated as RGBA.
    ASSERT_TRUE(load_still(file, image, static_cast<LoadImageMode>(7)));
    EXPECT_TRUE(same(image, c.expected));

    // The animation loader gives the same single frame in both orders.
    for (const auto mode : {LoadImageMode::RGBA, LoadImageMode::BGRA}) {
      const Animation a = load_animation(file, mode);
      ASSERT_TRUE(a.ok);
      EXPECT_EQ(a.headers, 1);
      EXPECT_EQ(a.size, c.expected.size());
      EXPECT_EQ(a.count, 1u);
      EXPECT_FALSE(a.hidden);
      ASSERT_EQ(a.frames.size(), 1u);
      EXPECT_TRUE(same(a.frames[0], mode == LoadImageMode::BGRA ? swap_rb(c.expected) : c.expected));
      EXPECT_EQ(a.delays[0], milliseconds(0));
    }
  }
}

TEST(PngDecodeTest, ReusesTheImageMemoryAndLogsTheHeader) {
  LogCapture log;
  const std::string file = solid_png(4, 3, kRed);
  // cv::Mat takes rows before columns, so this is the 4 x 3 picture of the file. With size and
  // type already right, the pixels must land in the memory that is there.
  cv::Mat4b image(3, 4);
  const uchar* memory = image.data;
  ASSERT_TRUE(load_still(file, image));
  EXPECT_EQ(image.data, memory);
  // The 6 is PNG's number for RGB with alpha.
  EXPECT_NE(log.text().find("Loading png header : 4x3 bit8 color6\n"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("png loaded successfully"), std::string::npos);
}

// Corrupt and cut files, for both loaders.
TEST(PngDecodeTest, BrokenFilesAreRefusedWithTheirMessage) {
  const std::string good = encode_png(rgba_picture(64, 64, [](int x, int y) {
    return cv::Vec4b(uchar(x * 7 + y), uchar(y * 5), uchar(x ^ y), 255);
  }));
  const std::size_t idat = good.find("IDAT");
  std::string bad_crc = good;
  // `idat` is the position of the chunk type, and the data starts 4 bytes later, so this changes a
  // byte inside the compressed data. The CRC of the chunk is left alone and no longer fits.
  bad_crc[idat + 20] ^= 0x55;
  // An IHDR of 1,000,000 x 1,000,000 pixels with a few bytes of image data.
  std::string huge = good;
  // After the 8-byte signature come the length of IHDR at 8, its type at 12 and its data at 16,
  // with 4 bytes each for width and height.
  huge.replace(16, 8, testing::be32(1000000) + testing::be32(1000000));
  // The CRC covers the type and the 13 data bytes, 17 from offset 12, and has to be taken after
  // the new size is in place. With the old one the file would fail on its CRC and the size would
  // never be looked at.
  huge.replace(29, 4, testing::be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17))));
  // Cutting 12 bytes removes exactly IEND, which has a length, a type and a CRC but no data. The
  // image data is complete then, and the file must still be refused.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "Could not read png file"},
      {"shorter than the signature", good.substr(0, 7), "Could not read png file"},
      {"jpeg", std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01", 18), "Invalid png signature"},
      {"cut in the image data", good.substr(0, idat + 40), "png error. something didn't work"},
      {"cut before IEND", good.substr(0, good.size() - 12), "png error. something didn't work"},
      {"CRC error in IDAT", bad_crc, "png error. something didn't work"},
      {"more pixels than the file holds", huge, "png error. something didn't work"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      LogCapture log;
      cv::Mat4b image;
      EXPECT_FALSE(load_still(c.bytes, image));
      EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
      // 10^12 pixels of 4 bytes would be about 4 TB, so the refusal has to come before the image
      // is given its size.
      if (std::string(c.name) == "more pixels than the file holds") {
        EXPECT_TRUE(image.empty());
      }
    }
    {
      LogCapture log;
      std::vector<std::uint8_t> work;
      const Animation a = load_animation(c.bytes, LoadImageMode::RGBA, &work);
      EXPECT_FALSE(a.ok);
      EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
      // The messages that do not begin with "png error" belong to files that fail at the
      // signature, long before a header. Of the others some break in the image data, where the
      // header may already have been announced, so nothing is asked of them here.
      if (c.message[0] != 'p') {
        EXPECT_EQ(a.headers, 0);
      }
      if (std::string(c.name) == "more pixels than the file holds") {
        // The claimed size must be caught before the header callback and before the work buffer
        // grows, since a caller would reserve its own memory from the announced size.
        EXPECT_EQ(a.headers, 0);
        EXPECT_TRUE(work.empty());
      }
    }
  }
}

// ----- animations -----

TEST(ApngDecodeTest, StillDecoderGivesTheDefaultImageOfAnAnimation) {
  const std::string file = ApngBuilder(solid_png(4, 4, kRed)).frame(solid_png(2, 2, kGreen), FrameOps{}).bytes();
  cv::Mat4b image;
  ASSERT_TRUE(load_still(file, image));
  // The green frame must not appear: the still decoder gives the default image and leaves the
  // animation frames aside.
  EXPECT_TRUE(same(image, cv::Mat4b(4, 4, kRed)));
}

TEST(ApngDecodeTest, DefaultImageAsFirstFrame) {
  FrameOps first;
  first.delay_num = 1, first.delay_den = 4;
  FrameOps second;
  // A denominator of 0 stands for 100, so 3/0 is 3/100 of a second, 30 ms. The first frame has
  // 1/4, which is 250 ms, and the third 0/0, which is 0.
  second.x = 1, second.y = 2, second.delay_num = 3, second.delay_den = 0;
  FrameOps third;
  third.x = 3, third.delay_num = 0, third.delay_den = 0;
  const std::string file = ApngBuilder(solid_png(5, 4, kRed))
                               .default_frame(first)
                               .frame(solid_png(2, 2, kGreen), second)
                               .frame(solid_png(2, 1, kBlue), third)
                               .bytes();
  const Animation a = load_animation(file);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.size, cv::Size(5, 4));
  EXPECT_EQ(a.count, 3u);
  EXPECT_FALSE(a.hidden);
  ASSERT_EQ(a.frames.size(), 3u);
  EXPECT_EQ(a.delays, (std::vector<milliseconds>{milliseconds(250), milliseconds(30), milliseconds(0)}));
  // Rows come first here, so the 5 x 4 canvas is written (4, 5). `want` is carried on from frame
  // to frame, because frames that are kept build up on the canvas.
  cv::Mat4b want(4, 5, kRed);
  EXPECT_TRUE(same(a.frames[0], want));
  // A region of a cv::Mat is a view, so setTo draws into `want` itself.
  want(cv::Rect(1, 2, 2, 2)).setTo(kGreen);
  EXPECT_TRUE(same(a.frames[1], want));
  want(cv::Rect(3, 0, 2, 1)).setTo(kBlue);
  EXPECT_TRUE(same(a.frames[2], want));
}

TEST(ApngDecodeTest, HiddenDefaultImageIsFrameZeroAndIsClearedAfterwards) {
  FrameOps ops;
  ops.x = 1, ops.y = 1;
  // The left column is clear and the right one green. The clear column shows whether the hidden
  // red image is really gone from the canvas, since red left behind would otherwise be hard to
  // tell from a region that was never drawn.
  const std::string half_clear = encode_png(rgba_picture(2, 2, [](int x, int) { return x ? kGreen : kClear; }));
  const std::string file = ApngBuilder(solid_png(4, 3, kRed))
                               .frame(half_clear, ops)
                               .frame(solid_png(1, 1, kBlue), FrameOps{})
                               .frame(solid_png(1, 1, kBlue), FrameOps{})
                               .bytes();
  const Animation a = load_animation(file);
  ASSERT_TRUE(a.ok);
  // Three animation frames and the hidden default image, which counts as frame 0 and has no delay.
  EXPECT_EQ(a.count, 4u);
  EXPECT_TRUE(a.hidden);
  ASSERT_EQ(a.frames.size(), 4u);
  EXPECT_EQ(a.delays[0], milliseconds(0));
  EXPECT_EQ(a.delays[1], milliseconds(100));
  EXPECT_TRUE(same(a.frames[0], cv::Mat4b(3, 4, kRed)));
  cv::Mat4b want(3, 4, kClear);
  // Indexed by row, then column. The 2 x 2 frame lies at (1, 1), so its green right column falls
  // on column 2, rows 1 and 2.
  want(1, 2) = kGreen;
  want(2, 2) = kGreen;
  EXPECT_TRUE(same(a.frames[1], want));
}

TEST(ApngDecodeTest, DelaysFollowTheHundredthsRule) {
  const struct {
    std::uint16_t num, den;
    // Parts of a millisecond are dropped: 1/3 of a second is 333. The largest numerator, 65535
    // over 1, gives 65535000, far beyond 16 bits.
    long ms;
  } cases[] = {{1, 0, 10}, {0, 0, 0}, {1, 3, 333}, {65535, 1, 65535000}};
  ApngBuilder builder(solid_png(1, 1, kRed));
  for (const auto& c : cases) {
    FrameOps ops;
    ops.delay_num = c.num, ops.delay_den = c.den;
    builder.frame(solid_png(1, 1, kGreen), ops);
  }
  const Animation a = load_animation(builder.bytes());
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.delays.size(), 5u);
  // Index 0 is the hidden default image with its own delay of 0, so case i belongs to frame i + 1.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(a.delays[i + 1], milliseconds(cases[i].ms)) << i;
}

TEST(ApngDecodeTest, ComposesWithEveryDisposeAndBlendOperation) {
  FrameOps base;  // frame 0: opaque blue, kept
  FrameOps over;  // frame 1: half-transparent red OVER the middle, undone afterwards
  over.x = 1, over.y = 1, over.blend = 1, over.dispose = 2;
  FrameOps source;  // frame 2: green in the corner, cleared afterwards
  source.dispose = 1;
  FrameOps last;  // frame 3: clear pixels OVER the canvas; PREVIOUS on the last frame changes nothing
  last.x = 2, last.y = 2, last.blend = 1, last.dispose = 2;
  const std::string file = ApngBuilder(solid_png(4, 4, kBlue))
                               .default_frame(base)
                               .frame(solid_png(2, 2, cv::Vec4b(255, 0, 0, 128)), over)
                               .frame(solid_png(2, 2, kGreen), source)
                               .frame(solid_png(2, 2, kClear), last)
                               .bytes();
  const Animation a = load_animation(file);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.frames.size(), 4u);
  cv::Mat4b want(4, 4, kBlue);
  EXPECT_TRUE(same(a.frames[0], want));
  // Red is 255 * 128 / 255 = 128 and blue is 255 * 127 / 255 = 127. The background is opaque, so
  // the alpha stays 255.
  want(cv::Rect(1, 1, 2, 2)).setTo(cv::Vec4b(128, 0, 127, 255));
  EXPECT_TRUE(same(a.frames[1], want));
  // Dispose 2 brings back the canvas from before the red frame, so all of it is blue again when
  // the green corner is drawn.
  want.setTo(kBlue);
  want(cv::Rect(0, 0, 2, 2)).setTo(kGreen);
  EXPECT_TRUE(same(a.frames[2], want));
  // Dispose 1 of the green frame makes its region transparent black, not blue. The last frame then
  // lays clear pixels over another corner, which changes nothing.
  want(cv::Rect(0, 0, 2, 2)).setTo(kClear);
  EXPECT_TRUE(same(a.frames[3], want));
}

TEST(ApngDecodeTest, PreviousOnTheFirstFrameLeavesTransparentBlack) {
  FrameOps first;
  // There is no earlier canvas to go back to, so the whole region of the first frame is cleared
  // instead. Red in the second picture would mean that the first frame had been kept.
  first.dispose = 2;
  const std::string file =
      ApngBuilder(solid_png(3, 2, kRed)).default_frame(first).frame(solid_png(1, 1, kGreen), FrameOps{}).bytes();
  const Animation a = load_animation(file);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.frames.size(), 2u);
  cv::Mat4b want(2, 3, kClear);
  want(0, 0) = kGreen;
  EXPECT_TRUE(same(a.frames[1], want));
}

TEST(ApngDecodeTest, WorkBufferGrowsToExactlyItsSizeAndNeverShrinks) {
  const std::string file = solid_png(5, 3, kRed);
  // Smaller than needed, so the loader has to enlarge it.
  std::vector<std::uint8_t> work(10, 0xee);
  ASSERT_TRUE(load_animation(file, LoadImageMode::RGBA, &work).ok);
  // 8 bytes per row and 8 per pixel: 3 * 8 + 8 * 15 = 144. The guard bytes in the test of broken
  // animations rest on the same formula.
  EXPECT_EQ(work.size(), 3u * 8 + 8u * 5 * 3);
  // Larger than the 144 bytes needed. The caller may keep one buffer for many files, so its size
  // must stay at 1000.
  work.assign(1000, 0xee);
  ASSERT_TRUE(load_animation(file, LoadImageMode::RGBA, &work).ok);
  EXPECT_EQ(work.size(), 1000u);
}

TEST(ApngDecodeTest, BrokenAnimationsStopAtTheBadFrame) {
  // Noise, so that the file is large enough for the frame counts it announces.
  const std::string canvas = encode_png(rgba_picture(16, 16, [](int x, int y) {
    return cv::Vec4b(uchar(x * 97 ^ y * 31), uchar(x * y * 13), uchar(x * 7 + y * 57), uchar(y * 17 ^ x * 5));
  }));
  FrameOps outside;
  outside.x = 15;  // a 2-pixel-wide frame from column 15 reaches past the canvas
  FrameOps bad_dispose;
  bad_dispose.dispose = 3;
  FrameOps ok;
  std::string bad_fdat_crc = ApngBuilder(canvas).frame(solid_png(2, 2, kGreen), ok).bytes();
  // The 4 bytes before the type IEND are its length, and the 4 before those are the CRC of the
  // fdAT chunk. Stepping back 6 therefore hits the CRC and leaves the frame data intact.
  bad_fdat_crc[bad_fdat_crc.rfind("IEND") - 6] ^= 1;
  const struct {
    const char* name;
    std::string bytes;
    // Frames handed out before the bad one. The hidden default image is the first of them, so an
    // error in the first animation frame still leaves 1. `count` follows the announcement instead:
    // 5 announced frames and the hidden image make 6, though 2 arrive.
    std::size_t delivered;
    std::uint64_t count;
  } cases[] = {
      {"region past the canvas", ApngBuilder(canvas).frame(solid_png(1, 1, kGreen), ok)
                                     .frame(solid_png(2, 2, kGreen), outside).bytes(), 2, 3},
      {"invalid dispose", ApngBuilder(canvas).frame(solid_png(2, 2, kGreen), bad_dispose).bytes(), 1, 2},
      {"more frames announced than present",
       ApngBuilder(canvas).frame(solid_png(2, 2, kGreen), ok).actl_frames(5).bytes(), 2, 6},
      {"CRC error in fdAT", bad_fdat_crc, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // The canvas needs 16 * 8 + 8 * 256 = 2176 bytes, and the buffer has 2240. As the loader does
    // not shrink it, a frame drawn past its region would overwrite the 0xee at the end.
    std::vector<std::uint8_t> work(16 * 8 + 8 * 16 * 16 + 64, 0xee);  // 64 guard bytes past what is used
    const Animation a = load_animation(c.bytes, LoadImageMode::RGBA, &work);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.count, c.count);
    EXPECT_EQ(a.frames.size(), c.delivered);
    EXPECT_NE(log.text().find("png error. something didn't work"), std::string::npos);
    for (std::size_t i = work.size() - 64; i < work.size(); ++i) ASSERT_EQ(work[i], 0xee) << i;
  }
}

TEST(ApngDecodeTest, AFrameCountBeyondTheFileIsRefusedBeforeTheHeader) {
  LogCapture log;
  const std::string file =
      ApngBuilder(solid_png(4, 4, kRed)).frame(solid_png(2, 2, kGreen), FrameOps{}).actl_frames(0x7fffffff).bytes();
  const Animation a = load_animation(file);
  EXPECT_FALSE(a.ok);
  // The count must be refused before it is announced, because a caller may reserve room for that
  // many frames in its header callback.
  EXPECT_EQ(a.headers, 0);
  EXPECT_NE(log.text().find("png error. something didn't work"), std::string::npos);
}

// Seeded damage (flipped bytes, cuts, with and without valid CRCs) anywhere in an animation: either loader may refuse the
// file, but neither crashes, and a success delivers every announced frame.
TEST(ApngDecodeTest, DamagedFilesNeverCrash) {
  FrameOps over;
  over.x = 1, over.y = 2, over.blend = 1, over.dispose = 2;
  FrameOps background;
  background.dispose = 1;
  const std::string file = ApngBuilder(encode_png(rgba_picture(9, 7, [](int x, int y) {
                                         return cv::Vec4b(uchar(x * 28), uchar(y * 36), 90, uchar(x * y * 4));
                                       })))
                               .frame(solid_png(4, 3, cv::Vec4b(10, 200, 30, 128)), over)
                               .frame(solid_png(9, 7, kBlue), background)
                               .frame(solid_png(2, 2, kClear), over)
                               .bytes();
  // libpng reports every error and warning on the standard error stream.
  std::fflush(stderr);
  // Keeps a second descriptor for the real standard error, so that it can be put back after the
  // loop. The flush before it sends earlier text to the right place.
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  std::uint32_t state = 12345;
  // A generator with a fixed seed, so a failing round can be repeated. The shift drops the low
  // bits, which follow short cycles in this kind of generator.
  const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    std::string damaged = file;
    // Of every four rounds one cuts the file and three flip one to three bytes. The first 8 bytes
    // are spared both times, because a broken signature would end the loading before any chunk is
    // read.
    if (round % 4 == 3) {
      damaged.resize(8 + next() % (file.size() - 8));
    } else {
      // The value to XOR with runs from 1 to 255, never 0, so each step really changes the byte it
      // hits.
      for (int k = 0, n = 1 + int(next() % 3); k < n; ++k) damaged[8 + next() % (file.size() - 8)] ^= char(1 + next() % 255);
    }
    if (round % 4 == 1) {  // with every CRC made right again, so that the damage reaches the chunk readers
      std::string fixed = testing::kPngSignature;
      for (const auto& c : testing::read_chunks(damaged)) fixed += testing::make_chunk(c.type, c.data);
      damaged = fixed;
    }
    cv::Mat4b image;
    load_still(damaged, image);
    const Animation a = load_animation(damaged);
    if (a.ok) {
      // Damage may leave a file readable, and that is no failure. But a loader that reports
      // success must have delivered as many frames as it announced.
      EXPECT_EQ(a.frames.size(), a.count) << round;
    } else {
      ++refused;
    }
  }
  // Flushed while the descriptor still points to /dev/null, so that buffered library messages do
  // not come out after it is restored.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(null);
  // Guards the test itself: if no file was refused, the damage did not reach anything that the
  // loaders check.
  EXPECT_GT(refused, 0);
}

// Animations made by apngasm, each frame compared with the frame that apngdis extracts.
TEST(ApngDecodeTest, MatchesTheFramesThatApngdisExtracts) {
  if (std::system("command -v apngasm >/dev/null && command -v apngdis >/dev/null") != 0)
    GTEST_SKIP() << "apngasm or apngdis is not installed";
  using Pixel = std::function<cv::Vec4b(int, int)>;
  const struct {
    const char* name;  // what apngasm makes of it
    // Gives the pixel function of a frame number. The inner functions take `f` by value, because
    // they are called after the outer call has returned.
    std::function<Pixel(int)> frame;
  } scenes[] = {
      {"RGBA frames, regions cleared between frames", [](int f) -> Pixel {
         return [f](int x, int y) {
           // A disc of radius 7 that moves 4 pixels to the right with each frame, beside a strip
           // of 8 columns that stays the same.
           const int dx = x - 10 - 4 * f, dy = y - 12;
           if (dx * dx + dy * dy < 49) return cv::Vec4b(uchar(200 + f * 10), uchar(x * 5), uchar(y * 7), uchar(120 + f * 20));
           return x < 8 ? cv::Vec4b(uchar(x * 30), uchar(y * 9), 90, 255) : kClear;
         };
       }},
      {"palette frames", [](int f) -> Pixel {
         // Red, blue and clear are the only colours, few enough for a palette.
         return [f](int x, int y) { return (x / 4 + y / 4 + f) % 3 == 0 ? kRed : (y < 2 * f ? kClear : kBlue); };
       }},
      {"RGB frames with a tRNS key, blended OVER", [](int f) -> Pixel {
         return [f](int x, int y) {
           // Two 4 x 4 squares that move towards each other, one pixel per frame, over an
           // unchanging background. All pixels are opaque.
           const bool sprite = (f <= x && x < f + 4 && 2 <= y && y < 6) || (35 - f <= x && x < 39 - f && 24 <= y && y < 28);
           return sprite ? cv::Vec4b(250, uchar(10 * f), 30, 255) : cv::Vec4b(uchar(x * 6), uchar(y * 8), uchar(x * y % 251), 255);
         };
       }},
  };
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.name);
    testing::TempDir dir;
    std::string frames;
    for (int f = 0; f < 5; ++f) {
      const auto name = (dir / ("in" + std::to_string(f) + ".png")).string();
      testing::write_file(name, encode_png(rgba_picture(40, 30, scene.frame(f))));
      frames += " '" + name + "'";
    }
    const std::string anim = (dir / "anim.png").string();
    // 3 and 50 are the numerator and denominator of the delay: 3/50 of a second is the 60 ms
    // expected below.
    ASSERT_EQ(std::system(("apngasm '" + anim + "'" + frames + " 3 50 >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && apngdis anim.png out >/dev/null").c_str()), 0);

    const Animation a = load_animation(testing::read_file(anim));
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.frames.size(), 5u);
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
      SCOPED_TRACE(i);
      cv::Mat4b reference;
      // apngdis numbers its files from 1 and the loader its frames from 0. The reference goes
      // through the still decoder, so a fault there would show up in this test as well.
      ASSERT_TRUE(load_still(testing::read_file(dir / ("out" + std::to_string(i + 1) + ".png")), reference));
      EXPECT_TRUE(same(a.frames[i], reference));
      EXPECT_EQ(a.delays[i], milliseconds(60));
    }
  }
}

// ----- picture functions -----

TEST(BlendOverTest, StraightAlphaOver) {
  const struct {
    // The wanted values follow the integer arithmetic, with each division cutting off. In the last
    // case the background weighs 50 * (255 - 100) = 7750, and 7750 / 255 = 30 gives the alpha 100
    // + 30 = 130. Red is then (50 * 7750 / 255 + 100 * 100) / 130 = (1519 + 10000) / 130 = 88.
    // With both alphas 0 there is no weight to divide by, and the source colour is kept.
    cv::Vec4b src, dst, want;
  } cases[] = {
      {{200, 100, 0, 128}, {10, 20, 255, 255}, {(10 * 127 + 200 * 128) / 255, (20 * 127 + 100 * 128) / 255, 127, 255}},
      {{1, 2, 3, 0}, {9, 9, 9, 0}, {1, 2, 3, 0}},  // nothing over nothing: the colour stays
      {{1, 2, 3, 255}, {9, 9, 9, 77}, {1, 2, 3, 255}},
      {{40, 50, 60, 70}, {9, 9, 9, 0}, {40, 50, 60, 70}},
      {{100, 0, 200, 100}, {50, 250, 0, 50}, {(50 * 7750 / 255 + 100 * 100) / 130, 250 * 7750 / 255 / 130, 200 * 100 / 130, 130}},
  };
  for (const auto& c : cases) {
    cv::Mat4b src(1, 1, c.src), dst(1, 1, c.dst);
    cv::Mat4b out = src.clone();
    // The result is written over the source, so the function must work when both are the same
    // image.
    blend_over(out, out, dst);
    EXPECT_EQ(out(0, 0), c.want) << c.src << " over " << c.dst;
  }
  // Regions of larger images (rows with gaps) give the same as whole images.
  cv::Mat4b big_src(6, 7), big_dst(6, 7);
  cv::randu(big_src, 0, 256);
  cv::randu(big_dst, 0, 256);
  const cv::Rect r(1, 2, 4, 3);
  // Cloned before the region is blended in place below, because that overwrites big_src.
  cv::Mat4b whole = big_src(r).clone();
  blend_over(whole, whole, cv::Mat4b(big_dst(r).clone()));
  // A view of 4 columns in rows of 7: 16 bytes belong to it and the next 12 do not. Code that runs
  // through the pixels as one block would go wrong here.
  cv::Mat4b part = big_src(r);
  blend_over(part, part, big_dst(r));
  EXPECT_TRUE(same(whole, big_src(r)));
}

TEST(FindOpaqueRectTest, BoundsThePixelsWithAnyAlpha) {
  cv::Mat4b image(10, 12, kClear);
  EXPECT_EQ(find_opaque_rect(image), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(find_opaque_rect(cv::Mat4b()), cv::Rect(0, 0, 0, 0));
  // Black with alpha 1 is practically invisible but counts, since the alpha decides and not the
  // colour.
  image(7, 5) = cv::Vec4b(0, 0, 0, 1);
  EXPECT_EQ(find_opaque_rect(image), cv::Rect(5, 7, 1, 1));
  image(1, 2)[3] = 255;  // top row
  image(4, 11)[3] = 9;   // rightmost, in between
  image(6, 0)[3] = 3;    // leftmost, in between
  // The pixels span rows 1 to 7 and columns 0 to 11, which gives a height of 7 and a width of 12.
  // The outermost columns lie in rows between the top and the bottom one, so a search that looks
  // at the edge rows alone would miss them.
  EXPECT_EQ(find_opaque_rect(image), cv::Rect(0, 1, 12, 7));
}

TEST(ImageDigestTest, IsTheSha1OfSizeAndPixels) {
  cv::Mat4b wide(2, 3), tall(3, 2);
  // Both images get the same 24 bytes in the same order and differ just in shape, so their digests
  // can differ only if the size is hashed too.
  for (int i = 0; i < 6; ++i) wide(i / 3, i % 3) = tall(i / 2, i % 2) = cv::Vec4b(uchar(i), uchar(2 * i), 7, 255);
  EXPECT_NE(image_digest(wide), image_digest(tall));
  EXPECT_EQ(image_digest(wide), image_digest(wide.clone()));

  // The state words of an independent SHA-1 over the same message.
  std::string message("\x03\0\0\0\x02\0\0\0", 8);
  // The message is the width 3 and the height 2 as little-endian 32-bit numbers, then the pixels.
  // The 24 bytes can be taken in one piece because a newly made image of this kind has no gaps
  // between its rows.
  message.append(reinterpret_cast<const char*>(wide.data), 24);
  Sha1Digest reference{};
  sha1_of_buffer(reference, message.data(), message.size());
  const ImageDigest digest = image_digest(wide);
  for (int w = 0; w < 5; ++w) {
    // SHA-1 gives its words with the high byte first, so the 20 bytes are joined in that order
    // into five numbers.
    const std::uint32_t word = (std::uint32_t(reference[4 * w]) << 24) | (std::uint32_t(reference[4 * w + 1]) << 16) |
                               (std::uint32_t(reference[4 * w + 2]) << 8) | reference[4 * w + 3];
    EXPECT_EQ(digest[std::size_t(w)], word) << w;
  }

  // A region (rows with gaps) hashes like its copy.
  cv::Mat4b big(5, 5);
  cv::randu(big, 0, 256);
  // The region uses 12 of the 20 bytes in each row, so hashing must go row by row to match the
  // copy, whose rows follow one another directly.
  EXPECT_EQ(image_digest(big(cv::Rect(1, 1, 3, 2))), image_digest(big(cv::Rect(1, 1, 3, 2)).clone()));
}

}  // namespace
}  // namespace yoreva::core
