/*
 * Compares the decoder's output pixel for pixel with a reference decoder, on frames made from a
 * generated scene. The frames go in whole, without their Huffman tables, cut short or in changing
 * sizes. One decoder object is mostly fed several frames in a row, so state left over from an
 * earlier frame would show up in a later one. The standard tables are checked directly against
 * those libjpeg's compressor sets up.
 */
#include "core/module/camera/JpegDecoder.h"

#include "FrameFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace yoreva::core::module {
namespace {

using testing::decode_jpeg_reference;
using testing::encode_jpeg;
using testing::max_difference;
using testing::scene_picture;
using testing::strip_huffman_tables;

bool decode(CameraBuffer::JpegDecoder& decoder, const std::vector<std::uint8_t>& jpeg, cv::Mat& out) {
  return decoder.Decode(jpeg.data(), jpeg.size(), out);
}

TEST(JpegDecoder, BuiltInTablesAreTheStandardOnes) {
  // The compressor's defaults are the standard tables too.
  jpeg_compress_struct compress{};
  // Both libjpeg structs share this error manager, so it has to outlive the two destroy calls at
  // the end.
  jpeg_error_mgr error{};
  compress.err = jpeg_std_error(&error);
  jpeg_create_compress(&compress);
  compress.in_color_space = JCS_RGB;
  compress.input_components = 3;
  jpeg_set_defaults(&compress);

  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  // The arrays start as null so that slots the installer leaves alone can be recognised: 0 and 1
  // are filled, 2 stays null.
  JHUFF_TBL* ac[NUM_HUFF_TBLS] = {};
  JHUFF_TBL* dc[NUM_HUFF_TBLS] = {};
  EXPECT_EQ(CameraBuffer::JpegDecoder::install_standard_tables(&info, ac, dc), 0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(ac[i], nullptr);
    ASSERT_NE(dc[i], nullptr);
    // In libjpeg, bits holds 17 bytes because entry k counts the codes of length k, for k from 1
    // to 16, and entry 0 is unused.
    EXPECT_EQ(std::memcmp(ac[i]->bits, compress.ac_huff_tbl_ptrs[i]->bits, 17), 0);
    EXPECT_EQ(std::memcmp(ac[i]->huffval, compress.ac_huff_tbl_ptrs[i]->huffval, 256), 0);
    EXPECT_EQ(std::memcmp(dc[i]->bits, compress.dc_huff_tbl_ptrs[i]->bits, 17), 0);
    EXPECT_EQ(std::memcmp(dc[i]->huffval, compress.dc_huff_tbl_ptrs[i]->huffval, 256), 0);
  }
  EXPECT_EQ(ac[2], nullptr);
  EXPECT_EQ(dc[2], nullptr);
  jpeg_destroy_decompress(&info);
  jpeg_destroy_compress(&compress);
}

TEST(JpegDecoder, FramesWithAndWithoutHuffmanTablesDecodeAsTheReference) {
  const std::vector<std::uint8_t> full = encode_jpeg(scene_picture(480, 640));
  const std::vector<std::uint8_t> bare = strip_huffman_tables(full);
  ASSERT_LT(bare.size(), full.size());
  const cv::Mat reference = decode_jpeg_reference(full);

  CameraBuffer::JpegDecoder decoder;
  // The bare frame comes first so that a fresh decoder has no earlier tables to fall back on, and
  // again last to follow a frame that brought its own.
  for (const auto* frame : {&bare, &full, &bare}) {
    cv::Mat out;
    ASSERT_TRUE(decode(decoder, *frame, out));
    EXPECT_EQ(max_difference(out, reference), 0);
  }
}

TEST(JpegDecoder, ATruncatedFrameIsLoggedAndTheNextDecodes) {
  testing::LogCapture log;
  const std::vector<std::uint8_t> full = encode_jpeg(scene_picture(240, 320));
  // Cut inside its headers, before the scan.
  const std::vector<std::uint8_t> cut(full.begin(), full.begin() + 200);
  CameraBuffer::JpegDecoder decoder;
  cv::Mat out;
  EXPECT_FALSE(decode(decoder, cut, out));
  EXPECT_TRUE(log.has("[camera] error: Invalid JPEG file structure: missing SOS marker")) << log.text();
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(decoder.Decode(nullptr, 0, out));  // no bytes at all

  ASSERT_TRUE(decode(decoder, full, out));
  EXPECT_EQ(max_difference(out, decode_jpeg_reference(full)), 0);
}

TEST(JpegDecoder, TheOutputFollowsEachFramesSize) {
  CameraBuffer::JpegDecoder decoder;
  cv::Mat out;
  // The size grows and then shrinks while the same Mat is reused, so a buffer kept from the larger
  // frame would fail the size check.
  for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720), cv::Size(320, 240)}) {
    const std::vector<std::uint8_t> jpeg = encode_jpeg(scene_picture(size.height, size.width));
    ASSERT_TRUE(decode(decoder, jpeg, out));
    EXPECT_EQ(out.size(), size);
    EXPECT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(max_difference(out, decode_jpeg_reference(jpeg)), 0);
  }
}

}  // namespace
}  // namespace yoreva::core::module
