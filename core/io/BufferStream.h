#pragma once
// An input stream over a memory buffer that it owns; it seeks anywhere inside the buffer.
#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>

namespace yoreva::core {

class BufferStream : public std::istream {
 public:
  BufferStream(std::unique_ptr<char[]> data, std::size_t size);

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(std::unique_ptr<char[]> data, std::size_t size);

   protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    std::streamsize showmanyc() override;

   private:
    std::unique_ptr<char[]> data_;
    std::size_t size_;
  };

  Buffer buffer_;
};

}  // namespace yoreva::core
