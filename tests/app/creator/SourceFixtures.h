#pragma once
// Files for the library tests: pictures written by cairo, zip packs written byte by byte (so that
// they may hold names that our own writer refuses), and the SHA-1 name of a file.
#include "common/util/Digest.h"
#include "common/util/Utf.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem.hpp>
#include <cairo.h>
#include <boost/crc.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace yoreva::app::testing {

// A picture of one colour (0xAARRGGBB, straight alpha) as a PNG file.
inline void write_png(const boost::filesystem::path& file, int width, int height, std::uint32_t argb) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0,
                        (argb >> 24) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  boost::filesystem::create_directories(file.parent_path());
  cairo_surface_write_to_png(surface, file.string().c_str());
  cairo_surface_destroy(surface);
}

inline std::string png_bytes(int width, int height, std::uint32_t argb) {
  yoreva::testing::TempDir dir;
  write_png(dir / "p.png", width, height, argb);
  return yoreva::testing::read_file(dir / "p.png");
}

// A zip archive of stored entries with the names as given.
inline std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out, central;
  const auto u16 = [](std::string& s, unsigned v) { s += char(v & 255); s += char((v >> 8) & 255); };
  const auto u32 = [&u16](std::string& s, std::uint32_t v) { u16(s, v & 0xffff); u16(s, v >> 16); };
  for (const auto& [name, data] : entries) {
    boost::crc_32_type sum;
    sum.process_bytes(data.data(), data.size());
    const std::uint32_t crc = sum.checksum();
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    u32(out, 0x04034b50); u16(out, 10); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0x21);
    u32(out, crc); u32(out, data.size()); u32(out, data.size()); u16(out, name.size()); u16(out, 0);
    out += name;
    out += data;
    u32(central, 0x02014b50); u16(central, 63); u16(central, 10); u16(central, 0); u16(central, 0);
    u16(central, 0); u16(central, 0x21); u32(central, crc); u32(central, data.size()); u32(central, data.size());
    u16(central, name.size()); u16(central, 0); u16(central, 0); u16(central, 0); u16(central, 0); u32(central, 0);
    u32(central, offset);
    central += name;
  }
  const std::uint32_t start = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50); u16(out, 0); u16(out, 0); u16(out, entries.size()); u16(out, entries.size());
  u32(out, central.size()); u32(out, start); u16(out, 0);
  return out;
}

inline std::string hex_of(const std::string& bytes) {
  Sha1Digest digest;
  sha1_of_buffer(digest, bytes.data(), bytes.size());
  return to_utf8(sha1_to_hex(digest));
}

}  // namespace yoreva::app::testing
