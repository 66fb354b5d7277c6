/*
 * Serves an owned memory block as the whole get area of a stream buffer, so reading and seeking
 * only move pointers and nothing is refilled.
 */
#include "core/io/BufferStream.h"

namespace yoreva::core {

BufferStream::Buffer::Buffer(std::unique_ptr<char[]> data, std::size_t size) : data_(std::move(data)), size_(size) {
  setg(data_.get(), data_.get(), data_.get() + size_);
}

BufferStream::Buffer::pos_type BufferStream::Buffer::seekoff(off_type off, std::ios_base::seekdir way,
                                                             std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  off_type base = 0;
  if (way == std::ios_base::cur) base = gptr() - eback();
  if (way == std::ios_base::end) base = static_cast<off_type>(size_);
  const off_type target = base + off;
  // The end itself is a valid position. With 10 bytes, -4 from the end gives 6, while 11 from the
  // start is refused and the position stays.
  if (target < 0 || target > static_cast<off_type>(size_)) return pos_type(off_type(-1));
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

BufferStream::Buffer::pos_type BufferStream::Buffer::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

std::streamsize BufferStream::Buffer::showmanyc() {
  const std::streamsize left = egptr() - gptr();
  return left > 0 ? left : -1;
}

BufferStream::BufferStream(std::unique_ptr<char[]> data, std::size_t size)
    : std::istream(nullptr), buffer_(std::move(data), size) {
  // The base was built with a null buffer, as `buffer_` did not exist yet, which set badbit;
  // attaching the buffer clears it.
  rdbuf(&buffer_);
}

}  // namespace yoreva::core
