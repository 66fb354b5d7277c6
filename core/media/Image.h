#pragma once
// Decoding of PNG pictures, still or animated (acTL, fcTL and fdAT chunks), into matrices of four
// 8-bit channels with straight alpha, and small functions on such pictures.
//
// Every picture arrives as 8-bit samples in four channels whatever its colour type and bit
// depth: 16-bit samples keep their high byte, grey goes into all three colours, palettes and
// tRNS are expanded, and pictures without alpha get 255. No gamma, chromaticity, ICC-profile or
// background correction is applied. Failures are logged at Error and answered with false; only
// running out of memory for the picture or the work buffer throws (std::bad_alloc).
//
// The loaders share no state and may run on several threads at once.
#include <opencv2/core.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <vector>

namespace yoreva::core {

// Byte order of the decoded pixels. Every value other than BGRA gives R, G, B, A.
enum class LoadImageMode : int {
  RGBA = 0,
  BGRA = 1,
};

// The five SHA-1 state words after the final block, H0 first.
using ImageDigest = std::array<std::uint32_t, 5>;

// Called once per animation, before anything is drawn: the canvas size, the number of frames
// that follow and whether frame 0 is a default image that is not part of the animation.
using ApngHeaderCallback =
    std::function<void(cv::Size canvas, std::uint64_t frame_count, bool first_frame_hidden)>;
// Called once per frame, in file order: the frame index, the composed canvas and the frame's
// delay. The canvas is a view into the work buffer, valid only during the call.
using ApngFrameCallback =
    std::function<void(std::uint64_t index, const cv::Mat4b& canvas, std::chrono::milliseconds delay)>;

// Decodes one still picture from the stream's position (which must be the PNG signature) into
// `image`, reusing its memory when it already has the picture's size. An animated file gives its
// default image. True when the picture was decoded whole; after a decoder error `image` may hold
// part of the picture.
bool LoadPNGFromStream(cv::Mat4b& image, std::istream& stream, LoadImageMode mode);

// Decodes every frame of an animated PNG (a still PNG is one frame with delay 0), composing each
// on a canvas of the picture's size as the animation prescribes. `work` is the caller's scratch
// memory (row table, canvas, save area); it grows to height * 8 + 8 * width * height bytes when
// smaller and never shrinks. Concurrent calls need their own `work`. True when every frame was
// decoded and the file was read to its end; frames delivered before a failure stay delivered.
bool LoadAPNG(std::istream& stream, std::vector<std::uint8_t>& work, LoadImageMode mode,
              ApngHeaderCallback on_header, ApngFrameCallback on_frame);

// SHA-1 over the column count and the row count (4 bytes each, little-endian), then the bytes of
// every row from the top. Equal sizes and equal pixel bytes give equal digests.
ImageDigest image_digest(const cv::Mat4b& image);

// The bounding rectangle of the pixels whose alpha (byte 3) is not 0; (0, 0, 0, 0) when there
// are none.
cv::Rect find_opaque_rect(const cv::Mat4b& image);

// Straight-alpha OVER: out = src over dst, pixel by pixel, with truncating integer arithmetic.
// All three have one size; `out` may be `src` or `dst`. Where the result's alpha is 0 the colour
// bytes of `out` are left as they are.
void blend_over(cv::Mat4b& out, const cv::Mat4b& src, const cv::Mat4b& dst);

}  // namespace yoreva::core
