#pragma once
// Files for the library tests: pictures written by cairo, zip packs written byte by byte (so that
// they may hold names that our own writer refuses), and the SHA-1 name of a file.
#include "app/App.h"
#include "common/util/Digest.h"
#include "common/util/Utf.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem.hpp>
#include <cairo.h>
#include <boost/crc.hpp>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace yoreva::app::testing {

// Points the libraries' data folder at `home` / "BRENNIX DESIGN" / "YOREVA RS2" while it lives:
// XDG_DATA_HOME, and the configuration of the program's application object where the test
// executable runs one (the libraries then read their folder from it).
class ScopedDataHome {
 public:
  explicit ScopedDataHome(const boost::filesystem::path& home) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_env_ = old;
    had_env_ = std::getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", home.string().c_str(), 1);
    if ((app_ = dynamic_cast<App*>(wxTheApp))) {
      old_dir_ = app_->config.app_data_dir;
      app_->config.app_data_dir = (home / "BRENNIX DESIGN" / "YOREVA RS2").wstring();
    }
  }
  ~ScopedDataHome() {
    if (had_env_) {
      setenv("XDG_DATA_HOME", old_env_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    if (app_) app_->config.app_data_dir = old_dir_;
  }
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;

 private:
  std::string old_env_;
  bool had_env_ = false;
  App* app_ = nullptr;
  std::wstring old_dir_;
};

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
