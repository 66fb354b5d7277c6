#pragma once
// Test pictures: still PNG files written by libpng, and animated PNG files assembled chunk by
// chunk from such pictures, so that each test can state exactly the chunks it needs.
#include <opencv2/core.hpp>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace yoreva::testing {

// A picture as the file stores it: packed rows of the given colour type and bit depth.
struct PngPicture {
  int width = 0;
  int height = 0;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_RGBA;
  bool interlaced = false;
  std::vector<std::uint8_t> rows;  // height rows of rowbytes each
  std::vector<png_color> palette;
  std::vector<std::uint8_t> trns;  // palette alphas
};

inline std::string encode_png(const PngPicture& p) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("encode_png failed");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp s, png_bytep data, png_size_t size) {
        static_cast<std::string*>(png_get_io_ptr(s))->append(reinterpret_cast<const char*>(data), size);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.bit_depth, p.color_type,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), int(p.palette.size()));
  if (!p.trns.empty()) png_set_tRNS(png, info, p.trns.data(), int(p.trns.size()), nullptr);
  png_write_info(png, info);
  const std::size_t stride = p.rows.size() / std::size_t(p.height);
  std::vector<png_bytep> rows(std::size_t(p.height));
  for (int y = 0; y < p.height; ++y) rows[std::size_t(y)] = const_cast<png_bytep>(p.rows.data() + stride * std::size_t(y));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An 8-bit RGBA picture whose pixel (x, y) is pixel(x, y) as R, G, B, A.
inline PngPicture rgba_picture(int width, int height, const std::function<cv::Vec4b(int, int)>& pixel) {
  PngPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const cv::Vec4b v = pixel(x, y);
      p.rows.insert(p.rows.end(), {v[0], v[1], v[2], v[3]});
    }
  return p;
}

// The same as a decoded RGBA image.
inline cv::Mat4b rgba_image(int width, int height, const std::function<cv::Vec4b(int, int)>& pixel) {
  cv::Mat4b image(height, width);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image(y, x) = pixel(x, y);
  return image;
}

inline std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string be16(std::uint16_t v) { return {char(v >> 8), char(v)}; }

inline std::string make_chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  return be32(std::uint32_t(data.size())) + body + be32(std::uint32_t(crc));
}

struct PngChunk {
  std::string type;
  std::string data;
};

inline std::vector<PngChunk> read_chunks(const std::string& file) {
  std::vector<PngChunk> chunks;
  for (std::size_t i = 8; i + 12 <= file.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + i);
    const std::size_t length = (std::size_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    chunks.push_back({file.substr(i + 4, 4), file.substr(i + 8, length)});
    i += 12 + length;
  }
  return chunks;
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Placement and timing of one animation frame.
struct FrameOps {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint16_t delay_num = 1;
  std::uint16_t delay_den = 10;
  std::uint8_t dispose = 0;
  std::uint8_t blend = 0;
  std::uint32_t width = 0;  // 0: the frame picture's own size
  std::uint32_t height = 0;
};

// Assembles an animated PNG: the default image's IHDR, PLTE and tRNS, an acTL, the default image
// (with an fcTL when it is part of the animation), then each frame as an fcTL and one fdAT.
class ApngBuilder {
 public:
  explicit ApngBuilder(const std::string& default_png) : default_(read_chunks(default_png)) {}

  // Makes the default image the first animation frame.
  ApngBuilder& default_frame(const FrameOps& ops) {
    default_ops_ = ops;
    default_in_animation_ = true;
    return *this;
  }
  ApngBuilder& frame(const std::string& png, const FrameOps& ops) {
    frames_.push_back({read_chunks(png), ops});
    return *this;
  }
  // Replaces the acTL frame count.
  ApngBuilder& actl_frames(std::uint32_t count) {
    actl_override_ = count;
    return *this;
  }

  std::string bytes() const {
    std::string out = kPngSignature;
    std::string idat;
    std::uint32_t seq = 0;
    const std::uint32_t count = actl_override_ ? actl_override_ : std::uint32_t(frames_.size() + default_in_animation_);
    for (const auto& c : default_) {
      if (c.type == "IDAT") {
        if (idat.empty() && default_in_animation_) out += fctl(seq++, default_ops_, size_of(default_));
        idat += c.data;
      } else if (c.type == "IEND") {
        out += make_chunk("IDAT", idat);
      } else {
        out += make_chunk(c.type, c.data);
        if (c.type == "IHDR") out += make_chunk("acTL", be32(count) + be32(0));
      }
    }
    for (const auto& f : frames_) {
      out += fctl(seq++, f.ops, size_of(f.chunks));
      std::string data;
      for (const auto& c : f.chunks)
        if (c.type == "IDAT") data += c.data;
      out += make_chunk("fdAT", be32(seq++) + data);
    }
    return out + make_chunk("IEND", "");
  }

 private:
  struct Frame {
    std::vector<PngChunk> chunks;
    FrameOps ops;
  };
  static std::pair<std::uint32_t, std::uint32_t> size_of(const std::vector<PngChunk>& chunks) {
    const auto& d = chunks.at(0).data;
    const auto get = [&](std::size_t i) {
      return (std::uint32_t(std::uint8_t(d[i])) << 24) | (std::uint32_t(std::uint8_t(d[i + 1])) << 16) |
             (std::uint32_t(std::uint8_t(d[i + 2])) << 8) | std::uint8_t(d[i + 3]);
    };
    return {get(0), get(4)};
  }
  static std::string fctl(std::uint32_t seq, const FrameOps& ops, std::pair<std::uint32_t, std::uint32_t> size) {
    return make_chunk("fcTL", be32(seq) + be32(ops.width ? ops.width : size.first) +
                                  be32(ops.height ? ops.height : size.second) + be32(ops.x) + be32(ops.y) +
                                  be16(ops.delay_num) + be16(ops.delay_den) + std::string(1, char(ops.dispose)) +
                                  std::string(1, char(ops.blend)));
  }

  std::vector<PngChunk> default_;
  bool default_in_animation_ = false;
  FrameOps default_ops_;
  std::vector<Frame> frames_;
  std::uint32_t actl_override_ = 0;
};

}  // namespace yoreva::testing
