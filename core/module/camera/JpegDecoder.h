#pragma once
// The decoder of MJPG camera frames: one complete JPEG image per frame, decoded from memory into
// an 8-bit RGB picture. One decompression object is made once and reused for every frame. Many
// cameras leave the Huffman tables out of their frames; the standard tables are installed at
// creation, so such frames decode with them, and a frame that carries tables replaces them.
#include "core/module/camera/CameraBuffer.h"

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include <jpeglib.h>

namespace yoreva::core::module {

class CameraBuffer::JpegDecoder {
 public:
  // Throws std::runtime_error when the library cannot make its decompression object.
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Decodes one image into `output` (re-allocated only when the size changes). False, with the
  // library's message logged as "[camera] error: %s", when the frame cannot be decoded; the
  // decoder is then ready for the next frame. Recoverable damage only warns.
  bool Decode(const std::uint8_t* data, std::size_t size, cv::Mat& output);
  // Decode in two steps, so that the caller can choose the output by the image's size: begin
  // reads the header and gives the size; finish, called after every begin that returned true,
  // decodes into `output`. Both log and return false as Decode does.
  bool begin(const std::uint8_t* data, std::size_t size, cv::Size& image_size);
  bool finish(cv::Mat& output);

  // Puts the four Huffman tables of the JPEG standard's annex into the table slots. 0 when the
  // whole built-in table segment was read, -1 otherwise.
  static int install_standard_tables(j_decompress_ptr info, JHUFF_TBL** ac_tables, JHUFF_TBL** dc_tables);

  // The built-in DHT marker segment, marker bytes included.
  static const std::uint8_t kStandardTables[420];

 private:
  // Called by the library on a fatal error; throws its formatted message.
  [[noreturn]] static void error_exit(j_common_ptr info);
  // Logs a failed decode and makes the decompression object ready for the next frame.
  void fail(const std::exception& e);

  jpeg_decompress_struct info_{};
  jpeg_error_mgr error_{};
  std::vector<JSAMPROW> rows_;
};

}  // namespace yoreva::core::module
