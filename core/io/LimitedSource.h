#pragma once
// A read-only seekable device over a window of an archive stream, used inside a buffered
// Boost.Iostreams stream. The archive stream belongs to the window alone: reads do not seek
// first, they rely on the stream staying where the last read or seek left it.
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>

#include <algorithm>
#include <ios>
#include <istream>
#include <memory>

namespace yoreva {

template <class Ch>
class LimitedSource {
 public:
  using char_type = Ch;
  struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

  LimitedSource(std::shared_ptr<std::basic_istream<Ch>> stream, std::streampos start, std::streamsize length)
      : stream_(std::move(stream)), start_(start), length_(length) {}

  std::streamsize read(Ch* s, std::streamsize n) {
    if (pos_ >= length_) return -1;
    const std::streamsize want = std::min(n, length_ - pos_);
    stream_->read(s, want);
    const std::streamsize got = stream_->gcount();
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
  std::shared_ptr<std::basic_istream<Ch>> stream_;
  std::streampos start_;
  std::streamsize length_;
  std::streamsize pos_ = 0;
};

}  // namespace yoreva
