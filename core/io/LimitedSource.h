#pragma once
// A read-only seekable device over a window of an archive stream, used inside a buffered
// Boost.Iostreams stream. The archive stream belongs to the window alone: reads do not seek
// first, they rely on the stream staying where the last read or seek left it.
//
// Given the CRC-32 that the window's bytes must have, the device checks it once they have been
// read through in order from the start (seeking back and reading again is fine): when they
// differ, `damaged` is called and the read that reached the end fails, so the stream goes bad
// instead of ending as if its bytes were whole.
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ios>
#include <istream>
#include <memory>
#include <optional>

namespace yoreva {

template <class Ch>
class LimitedSource {
 public:
  using char_type = Ch;
  struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

  LimitedSource(std::shared_ptr<std::basic_istream<Ch>> stream, std::streampos start, std::streamsize length,
                std::optional<std::uint32_t> crc = std::nullopt, std::function<void()> damaged = {})
      : stream_(std::move(stream)), start_(start), length_(length), expected_crc_(crc), damaged_(std::move(damaged)) {}

  std::streamsize read(Ch* s, std::streamsize n) {
    if (damaged_found_) throw std::ios_base::failure("the data do not match their CRC-32");
    if (pos_ >= length_) return -1;
    const std::streamsize want = std::min(n, length_ - pos_);
    stream_->read(s, want);
    const std::streamsize got = stream_->gcount();
    if (got > 0) check(s, got);
    pos_ += got;
    if (stream_->eof()) stream_->clear();
    // A window that reaches past a truncated archive ends where the archive does.
    return got > 0 ? got : -1;
  }

  std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
    boost::iostreams::stream_offset next = off;
    if (way == std::ios_base::cur) next = pos_ + off;
    if (way == std::ios_base::end) next = length_ + off;
    next = std::clamp<boost::iostreams::stream_offset>(next, 0, length_);
    pos_ = static_cast<std::streamsize>(next);
    stream_->clear();
    stream_->seekg(start_ + static_cast<std::streamoff>(pos_));
    return std::streampos(pos_);
  }

 private:
  // Feeds the bytes past the checked prefix to the CRC; at the window's end, compares it.
  void check(const Ch* s, std::streamsize got) {
    if (!expected_crc_ || checked_ == length_ || pos_ > checked_ || pos_ + got <= checked_) return;
    const std::streamsize skip = checked_ - pos_;
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(s + skip), static_cast<z_size_t>(got - skip) * sizeof(Ch));
    checked_ = pos_ + got;
    if (checked_ == length_ && crc_ != *expected_crc_) {
      damaged_found_ = true;
      if (damaged_) damaged_();
      throw std::ios_base::failure("the data do not match their CRC-32");
    }
  }

  std::shared_ptr<std::basic_istream<Ch>> stream_;
  std::streampos start_;
  std::streamsize length_;
  std::streamsize pos_ = 0;
  std::optional<std::uint32_t> expected_crc_;
  std::function<void()> damaged_;
  std::streamsize checked_ = 0;  // bytes from the start that the CRC has seen
  bool damaged_found_ = false;   // every later read fails too
  uLong crc_ = crc32(0L, Z_NULL, 0);
};

}  // namespace yoreva
