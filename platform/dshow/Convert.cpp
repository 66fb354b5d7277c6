#include "platform/dshow/Internal.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace platform::dshow::detail {
namespace {

std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 with studio range, as webcams deliver it.
void yuv_to_bgr(int y, int u, int v, std::uint8_t* out) {
  const int c = 298 * (y - 16) + 128;
  const int d = u - 128;
  const int e = v - 128;
  out[0] = clamp8((c + 516 * d) >> 8);
  out[1] = clamp8((c - 100 * d - 208 * e) >> 8);
  out[2] = clamp8((c + 409 * e) >> 8);
}

void bgr_to_yuv(const std::uint8_t* p, int* y, int* u, int* v) {
  const int b = p[0], g = p[1], r = p[2];
  *y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
  *u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
  *v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

// Row `y` of a top-down picture lands in row height-1-y of the bottom-up output.
std::uint8_t* out_row(std::vector<std::uint8_t>& out, int width, int height, int y) {
  return out.data() + static_cast<std::size_t>(height - 1 - y) * width * 3;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}

// Decodes a JPEG into top-down BGR of exactly width x height (scaled to the nearest pixel).
bool decode_jpeg(const std::uint8_t* data, std::size_t size, int width, int height, std::vector<std::uint8_t>& bgr) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_fail;
  error.mgr.emit_message = jpeg_quiet;
  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  w = static_cast<int>(info.output_width);
  h = static_cast<int>(info.output_height);
  pixels.resize(static_cast<std::size_t>(w) * h * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + static_cast<std::size_t>(info.output_scanline) * w * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  bgr.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src_row = pixels.data() + static_cast<std::size_t>(y * h / height) * w * 3;
    std::uint8_t* dst = bgr.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* s = src_row + static_cast<std::size_t>(x * w / width) * 3;
      dst[3 * x] = s[2];
      dst[3 * x + 1] = s[1];
      dst[3 * x + 2] = s[0];
    }
  }
  return true;
}

bool encode_jpeg(int width, int height, const std::uint8_t* bgr, std::vector<std::uint8_t>& out) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_fail;
  error.mgr.emit_message = jpeg_quiet;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* src = bgr + static_cast<std::size_t>(info.next_scanline) * width * 3;
    for (int x = 0; x < width; ++x) {
      row[3 * x] = src[3 * x + 2];
      row[3 * x + 1] = src[3 * x + 1];
      row[3 * x + 2] = src[3 * x];
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + size);
  std::free(buffer);
  return true;
}

}  // namespace

int bit_count(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return 24;
  if (subtype == MEDIASUBTYPE_RGB32) return 32;
  if (subtype == MEDIASUBTYPE_NV12 || subtype == MEDIASUBTYPE_NV21 || subtype == MEDIASUBTYPE_I420 ||
      subtype == MEDIASUBTYPE_YV12)
    return 12;
  if (subtype == MEDIASUBTYPE_MJPG) return 24;
  return 16;
}

std::size_t frame_bytes(const GUID& subtype, int width, int height) {
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY) return pixels * 2;
  if (subtype == MEDIASUBTYPE_NV12 || subtype == MEDIASUBTYPE_NV21 || subtype == MEDIASUBTYPE_I420 ||
      subtype == MEDIASUBTYPE_YV12)
    return pixels * 3 / 2;
  if (subtype == MEDIASUBTYPE_RGB24) return pixels * 3;
  if (subtype == MEDIASUBTYPE_RGB32) return pixels * 4;
  return 0;
}

bool can_convert_to_rgb24(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_MJPG || frame_bytes(subtype, 2, 2) != 0;
}

bool convert_to_rgb24(const SourceFormat& format, const std::uint8_t* data, std::size_t size,
                      std::vector<std::uint8_t>& out) {
  const int w = format.width, h = format.height;
  if (w <= 0 || h <= 0 || data == nullptr) return false;
  out.resize(static_cast<std::size_t>(w) * h * 3);
  const GUID& st = format.subtype;
  if (st == MEDIASUBTYPE_MJPG) {
    std::vector<std::uint8_t> bgr;
    if (!decode_jpeg(data, size, w, h, bgr)) return false;
    for (int y = 0; y < h; ++y) std::memcpy(out_row(out, w, h, y), bgr.data() + static_cast<std::size_t>(y) * w * 3, w * 3);
    return true;
  }
  const std::size_t need = frame_bytes(st, w, h);
  if (need == 0 || size < need) return false;
  if (st == MEDIASUBTYPE_RGB24) {
    std::memcpy(out.data(), data, need);
    return true;
  }
  if (st == MEDIASUBTYPE_RGB32) {  // both bottom-up: drop the fourth byte
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) std::memcpy(&out[3 * i], data + 4 * i, 3);
    return true;
  }
  if (st == MEDIASUBTYPE_YUY2 || st == MEDIASUBTYPE_UYVY) {
    const bool yuy2 = st == MEDIASUBTYPE_YUY2;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = data + static_cast<std::size_t>(y) * w * 2;
      std::uint8_t* d = out_row(out, w, h, y);
      for (int x = 0; x + 1 < w; x += 2, s += 4, d += 6) {
        const int y0 = yuy2 ? s[0] : s[1], y1 = yuy2 ? s[2] : s[3];
        const int u = yuy2 ? s[1] : s[0], v = yuy2 ? s[3] : s[2];
        yuv_to_bgr(y0, u, v, d);
        yuv_to_bgr(y1, u, v, d + 3);
      }
    }
    return true;
  }
  // 4:2:0: a full Y plane and chroma at half resolution in both directions.
  const std::uint8_t* yp = data;
  const std::size_t plane = static_cast<std::size_t>(w) * h;
  const std::size_t quarter = static_cast<std::size_t>(w / 2) * (h / 2);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* d = out_row(out, w, h, y);
    for (int x = 0; x < w; ++x, d += 3) {
      int u, v;
      const std::size_t c = static_cast<std::size_t>(y / 2) * (w / 2) + x / 2;
      if (st == MEDIASUBTYPE_NV12 || st == MEDIASUBTYPE_NV21) {
        const std::uint8_t* uv = data + plane + static_cast<std::size_t>(y / 2) * w + (x / 2) * 2;
        u = st == MEDIASUBTYPE_NV12 ? uv[0] : uv[1];
        v = st == MEDIASUBTYPE_NV12 ? uv[1] : uv[0];
      } else if (st == MEDIASUBTYPE_I420) {
        u = data[plane + c];
        v = data[plane + quarter + c];
      } else {  // YV12
        v = data[plane + c];
        u = data[plane + quarter + c];
      }
      yuv_to_bgr(yp[static_cast<std::size_t>(y) * w + x], u, v, d);
    }
  }
  return true;
}

bool encode_from_bgr(const GUID& st, int w, int h, const std::uint8_t* bgr, std::vector<std::uint8_t>& out) {
  if (st == MEDIASUBTYPE_MJPG) return encode_jpeg(w, h, bgr, out);
  const std::size_t need = frame_bytes(st, w, h);
  if (need == 0) return false;
  out.resize(need);
  if (st == MEDIASUBTYPE_RGB24 || st == MEDIASUBTYPE_RGB32) {  // bottom-up rows
    const int bpp = st == MEDIASUBTYPE_RGB24 ? 3 : 4;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = bgr + static_cast<std::size_t>(y) * w * 3;
      std::uint8_t* d = out.data() + static_cast<std::size_t>(h - 1 - y) * w * bpp;
      for (int x = 0; x < w; ++x, s += 3, d += bpp) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        if (bpp == 4) d[3] = 255;
      }
    }
    return true;
  }
  if (st == MEDIASUBTYPE_YUY2 || st == MEDIASUBTYPE_UYVY) {
    const bool yuy2 = st == MEDIASUBTYPE_YUY2;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = bgr + static_cast<std::size_t>(y) * w * 3;
      std::uint8_t* d = out.data() + static_cast<std::size_t>(y) * w * 2;
      for (int x = 0; x + 1 < w; x += 2, s += 6, d += 4) {
        int y0, u0, v0, y1, u1, v1;
        bgr_to_yuv(s, &y0, &u0, &v0);
        bgr_to_yuv(s + 3, &y1, &u1, &v1);
        const auto u = static_cast<std::uint8_t>((u0 + u1) / 2), v = static_cast<std::uint8_t>((v0 + v1) / 2);
        d[yuy2 ? 0 : 1] = static_cast<std::uint8_t>(y0);
        d[yuy2 ? 2 : 3] = static_cast<std::uint8_t>(y1);
        d[yuy2 ? 1 : 0] = u;
        d[yuy2 ? 3 : 2] = v;
      }
    }
    return true;
  }
  const std::size_t plane = static_cast<std::size_t>(w) * h;
  const std::size_t quarter = static_cast<std::size_t>(w / 2) * (h / 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int yy, u, v;
      bgr_to_yuv(bgr + (static_cast<std::size_t>(y) * w + x) * 3, &yy, &u, &v);
      out[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(yy);
      if ((x & 1) || (y & 1)) continue;  // chroma from the top-left pixel of each 2 x 2 block
      const std::size_t c = static_cast<std::size_t>(y / 2) * (w / 2) + x / 2;
      if (st == MEDIASUBTYPE_NV12 || st == MEDIASUBTYPE_NV21) {
        std::uint8_t* uv = out.data() + plane + static_cast<std::size_t>(y / 2) * w + x;
        uv[st == MEDIASUBTYPE_NV12 ? 0 : 1] = static_cast<std::uint8_t>(u);
        uv[st == MEDIASUBTYPE_NV12 ? 1 : 0] = static_cast<std::uint8_t>(v);
      } else {
        out[plane + c] = static_cast<std::uint8_t>(st == MEDIASUBTYPE_I420 ? u : v);
        out[plane + quarter + c] = static_cast<std::uint8_t>(st == MEDIASUBTYPE_I420 ? v : u);
      }
    }
  }
  return true;
}

bool load_picture(const std::string& path, int width, int height, std::vector<std::uint8_t>& bgr) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) return decode_jpeg(bytes.data(), bytes.size(), width, height, bgr);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_BGR;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  bgr.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(&bgr[(static_cast<std::size_t>(y) * width + x) * 3],
                  &pixels[(static_cast<std::size_t>(y * h / height) * w + x * w / width) * 3], 3);
  return true;
}

}  // namespace platform::dshow::detail
