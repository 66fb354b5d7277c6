#include "core/media/Image.h"

#include "common/logger/Logger.h"
#include "common/util/LockHolds.h"
#include "common/util/PngHeaderMessage.h"
#include "core/io/Deflate.h"

#include <boost/uuid/detail/sha1.hpp>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>

namespace yoreva::core {

namespace {

// The libpng version these loaders were written against; every 1.6 library accepts it.
constexpr char kPngVersion[] = "1.6.36";
constexpr char kPngFailed[] = "png error. something didn't work";

constexpr png_uint_32 chunk_id(const char (&name)[5]) {
  return (png_uint_32(png_byte(name[0])) << 24) | (png_uint_32(png_byte(name[1])) << 16) |
         (png_uint_32(png_byte(name[2])) << 8) | png_uint_32(png_byte(name[3]));
}
constexpr png_uint_32 kIHDR = chunk_id("IHDR");
constexpr png_uint_32 kPLTE = chunk_id("PLTE");
constexpr png_uint_32 kTRNS = chunk_id("tRNS");
constexpr png_uint_32 kIDAT = chunk_id("IDAT");
constexpr png_uint_32 kIEND = chunk_id("IEND");
constexpr png_uint_32 kACTL = chunk_id("acTL");
constexpr png_uint_32 kFCTL = chunk_id("fcTL");
constexpr png_uint_32 kFDAT = chunk_id("fdAT");
constexpr png_uint_32 kMax31 = 0x7fffffffu;

// A chunk whose name starts with an upper-case letter must be understood to decode the file.
bool is_critical(png_uint_32 id) { return (id & 0x20000000u) == 0; }

png_uint_32 get_be32(const png_byte* p) {
  return (png_uint_32(p[0]) << 24) | (png_uint_32(p[1]) << 16) | (png_uint_32(p[2]) << 8) | p[3];
}
png_uint_16 get_be16(const png_byte* p) { return png_uint_16((p[0] << 8) | p[1]); }
void put_be32(png_byte* p, png_uint_32 v) {
  p[0] = png_byte(v >> 24);
  p[1] = png_byte(v >> 16);
  p[2] = png_byte(v >> 8);
  p[3] = png_byte(v);
}

// Reads exactly `size` bytes; false when the stream could not deliver them all. Never throws,
// since it runs inside libpng's callbacks.
bool read_exact(std::istream& in, void* data, std::size_t size) noexcept {
  try {
    in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
  } catch (...) {
    return false;
  }
}

// Bytes from the stream's position to its end, or -1 when the stream cannot tell.
std::int64_t bytes_left(std::istream& in) noexcept {
  try {
    const std::streampos here = in.tellg();
    if (here < 0) return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.clear();
    in.seekg(here);
    if (end < 0 || !in) {
      in.clear();
      return -1;
    }
    return static_cast<std::int64_t>(end - here);
  } catch (...) {
    return -1;
  }
}

void read_png_stream(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<std::istream*>(png_get_io_ptr(png));
  if (!read_exact(*stream, data, length)) png_error(png, "Read Error");
}

// Runs one step of a decoder under libpng's error recovery. False when libpng raised an error
// during the step. The setjmp lives in this frame only (GCC never inlines a function that calls
// setjmp), so the callers' locals keep their values; steps hold no objects with destructors
// while they call into libpng.
template <class Step>
bool guarded(png_structp png, Step&& step) {
  if (setjmp(png_jmpbuf(png))) return false;
  step();
  return true;
}

// The read and info structures of one decode, destroyed on every path.
struct PngStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;

  PngStructs() = default;
  PngStructs(const PngStructs&) = delete;
  PngStructs& operator=(const PngStructs&) = delete;
  ~PngStructs() { reset(); }

  void reset() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    png = nullptr;
    info = nullptr;
  }
  // Nothing on success, otherwise the text to log.
  const char* create() {
    reset();
    png = png_create_read_struct(kPngVersion, nullptr, nullptr, nullptr);
    if (!png) return "Could not create png_struct";
    info = png_create_info_struct(png);
    if (!info) {
      reset();
      return "Could not create png_info";
    }
    return nullptr;
  }
};

// The signature check shared by both loaders; the text to log on failure.
const char* check_signature(std::istream& stream) {
  png_byte signature[8] = {};
  try {
    stream.read(reinterpret_cast<char*>(signature), sizeof signature);
  } catch (...) {
    return "Could not read png file";
  }
  if (!stream.good()) return "Could not read png file";
  if (png_sig_cmp(signature, 0, sizeof signature) != 0) return "Invalid png signature";
  return nullptr;
}

// The common beginning of both loaders: the signature, then the read and info structures.
const char* begin_png(std::istream& stream, PngStructs& s) {
  if (const char* error = check_signature(stream)) return error;
  return s.create();
}

// Deflate never packs more than kMaxDeflateRatio bytes into one: a header that claims more pixels
// than the rest of the file can hold is refused before anything is allocated for them.
constexpr std::uint64_t kDeflateSlack = 1024;

// Raises a decoder error when the declared picture cannot fit in `available` bytes (-1: unknown).
void check_pixels_fit(png_structp png, png_infop info, std::int64_t available) {
  if (available < 0) return;
  const std::uint64_t height = png_get_image_height(png, info);
  const std::uint64_t width = png_get_image_width(png, info);
  const std::uint64_t bits = std::uint64_t(png_get_channels(png, info)) * png_get_bit_depth(png, info);
  // One filter byte and the packed samples per row.
  const std::uint64_t row = 1 + (width * bits + 7) / 8;
  const std::uint64_t limit = (std::uint64_t(available) + kDeflateSlack) * kMaxDeflateRatio;
  if (height != 0 && row > limit / height) png_error(png, "image size exceeds the data of the file");
}

// Asks libpng for 8-bit samples in four channels, alpha last. With `always`, the conditional
// requests are made whatever the header says; libpng applies each only where it has an effect.
void request_rgba8(png_structp png, png_infop info, LoadImageMode mode, bool always) {
  const int bit_depth = png_get_bit_depth(png, info);
  const int color_type = png_get_color_type(png, info);
  if (always || bit_depth == 16) png_set_strip_16(png);
  if (always || (color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if (always || (color_type & PNG_COLOR_MASK_ALPHA) == 0) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_expand(png);
  if (mode == LoadImageMode::BGRA) png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// Raises a decoder error unless every decoded row is exactly `width` pixels of four bytes, so
// that nothing is written past the rows the decoder is given.
void check_row_layout(png_structp png, png_infop info, std::uint64_t width) {
  if (png_get_rowbytes(png, info) != width * 4 || png_get_channels(png, info) != 4 ||
      png_get_bit_depth(png, info) != 8)
    png_error(png, "unexpected decoded row layout");
}

// ----- animation chunks -----

enum : png_byte { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
enum : png_byte { kBlendSource = 0, kBlendOver = 1 };

struct FrameControl {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  png_uint_32 x_offset = 0;
  png_uint_32 y_offset = 0;
  png_uint_16 delay_num = 0;
  png_uint_16 delay_den = 0;
  png_byte dispose_op = kDisposeNone;
  png_byte blend_op = kBlendSource;
};

// Milliseconds in 32-bit unsigned arithmetic, truncated; a denominator of 0 means hundredths.
std::chrono::milliseconds frame_delay(const FrameControl& c) {
  const std::uint32_t den = c.delay_den == 0 ? 100u : c.delay_den;
  return std::chrono::milliseconds(std::uint32_t(c.delay_num) * 1000u / den);
}

struct ChunkHead {
  png_uint_32 length = 0;
  png_uint_32 id = 0;
  png_byte raw[8] = {};
};

// Walks the chunks of an animated PNG and serves libpng one frame at a time as a plain PNG
// datastream (the 8 signature bytes are skipped with png_set_sig_bytes):
// - frame 0 is the file itself from IHDR through its IDAT chunks, without acTL and fcTL, which
//   are read here, and with an IEND after the last IDAT;
// - every later frame is an IHDR of the frame's size, the file's PLTE and tRNS, its fdAT chunks
//   turned into IDAT chunks (sequence number dropped, CRC checked and recomputed) and an IEND.
// Errors and warnings go to the libpng structure of the frame being read.
class ApngReader {
 public:
  explicit ApngReader(std::istream& in) : in_(in) {}

  void attach(png_structp png) {
    png_ = png;
    png_set_read_fn(png, this, &ApngReader::read);
    png_set_sig_bytes(png, 8);
  }

  bool animated() const { return actl_frames_ != 0 && idat_seen_; }
  png_uint_32 actl_frames() const { return actl_frames_; }
  bool has_default_control() const { return has_default_control_; }
  const FrameControl& default_control() const { return default_control_; }
  std::istream& stream() { return in_; }

  // Reads the chunks in front of the next frame's data, up to its first fdAT, and prepares the
  // datastream of that frame.
  FrameControl read_frame_head() {
    FrameControl control;
    bool have = false;
    for (;;) {
      const ChunkHead head = take_head();
      if (head.id == kFCTL) {
        FrameControl c;
        if (!read_fctl(head, c)) continue;
        if (have) {
          png_warning(png_, "Duplicate fcTL within one frame skipped");
          continue;
        }
        control = c;
        have = true;
      } else if (head.id == kFDAT) {
        if (!have) png_error(png_, "fdAT before its fcTL");
        put_back(head);
        break;
      } else if (head.id == kIEND) {
        png_error(png_, "the file ends before the last frame of the animation");
      } else if (head.id == kIDAT || is_critical(head.id)) {
        png_error(png_, "critical chunk between animation frames");
      } else {
        png_warning(png_, "chunk between animation frames skipped");
        skip_chunk(head);
      }
    }
    start_frame(control);
    return control;
  }

  // Reads the chunks after the last frame through IEND.
  void finish_file() {
    for (;;) {
      const ChunkHead head = take_head();
      if (head.id == kIEND) {
        skip_chunk(head);
        return;
      }
      if (head.id == kIDAT) png_error(png_, "Too many IDATs found");
      if (animated() && (head.id == kFCTL || head.id == kFDAT)) {
        png_warning(png_, "animation chunk after the last frame skipped");
      } else if (is_critical(head.id)) {
        png_error(png_, "unknown critical chunk after the image data");
      }
      skip_chunk(head);
    }
  }

 private:
  enum class State { Default, FrameData, FdatCrc, Ended };

  static void read(png_structp png, png_bytep data, png_size_t length) {
    static_cast<ApngReader*>(png_get_io_ptr(png))->fill(data, length);
  }

  void fill(png_bytep out, std::size_t n) {
    while (n > 0) {
      if (mem_left_ > 0) {
        const std::size_t k = std::min(n, mem_left_);
        std::memcpy(out, mem_, k);
        mem_ += k;
        mem_left_ -= k;
        out += k;
        n -= k;
      } else if (pass_left_ > 0) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, pass_left_));
        if (!read_exact(in_, out, k)) png_error(png_, "Read Error");
        if (pass_crc_) crc_ = crc32(crc_, out, static_cast<uInt>(k));
        pass_left_ -= k;
        out += k;
        n -= k;
      } else {
        next_segment();
      }
    }
  }

  void serve(const png_byte* data, std::size_t size) {
    mem_ = data;
    mem_left_ = size;
  }
  void pass(std::uint64_t size, bool with_crc) {
    pass_left_ = size;
    pass_crc_ = with_crc;
    crc_ = crc32(0, nullptr, 0);
  }
  void serve_iend() {
    static const png_byte iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    serve(iend, sizeof iend);
    state_ = State::Ended;
  }

  void next_segment() {
    switch (state_) {
      case State::Default:
        return next_default_segment();
      case State::FrameData:
        return next_frame_segment();
      case State::FdatCrc:
        return finish_fdat();
      case State::Ended:
        png_error(png_, "read past the end of the frame data");
    }
  }

  // Frame 0: the file's own chunks through the last IDAT.
  void next_default_segment() {
    const ChunkHead head = take_head();
    if (head.id == kIDAT) {
      idat_seen_ = true;
      current_ = head;
      serve(current_.raw, 8);
      pass(std::uint64_t(head.length) + 4, false);
      return;
    }
    if (idat_seen_) {
      put_back(head);
      serve_iend();
      return;
    }
    switch (head.id) {
      case kIHDR:
        if (!store_chunk(head, ihdr_, sizeof ihdr_, ihdr_size_) || ihdr_size_ != 25)
          png_error(png_, "IHDR: invalid length");
        return;
      case kPLTE:
        if (!store_chunk(head, plte_, sizeof plte_, plte_size_)) break;
        return;
      case kTRNS:
        if (!store_chunk(head, trns_, sizeof trns_, trns_size_)) break;
        return;
      case kACTL:
        return read_actl(head);
      case kFCTL:
        if (actl_frames_ == 0) break;
        return read_default_fctl(head);
      case kFDAT:
        if (actl_frames_ != 0) png_error(png_, "fdAT before IDAT");
        break;
      default:
        break;
    }
    current_ = head;
    serve(current_.raw, 8);
    pass(std::uint64_t(head.length) + 4, false);
  }

  // A later frame: its fdAT chunks as IDAT chunks, then IEND.
  void next_frame_segment() {
    const ChunkHead head = take_head();
    if (head.id != kFDAT) {
      put_back(head);
      serve_iend();
      return;
    }
    if (head.length < 4) png_error(png_, "fdAT: invalid length");
    png_byte seq[4];
    if (!read_exact(in_, seq, 4)) png_error(png_, "Read Error");
    check_sequence(get_be32(seq));
    fdat_prefix_crc_ = crc32(crc32(0, nullptr, 0), head.raw + 4, 4);
    fdat_prefix_crc_ = crc32(fdat_prefix_crc_, seq, 4);
    fdat_data_ = head.length - 4;
    put_be32(synth_, fdat_data_);
    std::memcpy(synth_ + 4, "IDAT", 4);
    serve(synth_, 8);
    pass(fdat_data_, true);
    state_ = State::FdatCrc;
  }

  void finish_fdat() {
    png_byte stored[4];
    if (!read_exact(in_, stored, 4)) png_error(png_, "Read Error");
    const auto len = static_cast<z_off_t>(fdat_data_);
    if (crc32_combine(fdat_prefix_crc_, crc_, len) != get_be32(stored)) png_error(png_, "fdAT: CRC error");
    static const uLong idat_crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>("IDAT"), 4);
    put_be32(synth_, static_cast<png_uint_32>(crc32_combine(idat_crc, crc_, len)));
    serve(synth_, 4);
    state_ = State::FrameData;
  }

  // The head of a later frame: IHDR of the frame's size, PLTE and tRNS of the file.
  void start_frame(const FrameControl& c) {
    std::size_t size = 0;
    std::memcpy(frame_head_, ihdr_, ihdr_size_);
    put_be32(frame_head_ + 8, c.width);
    put_be32(frame_head_ + 12, c.height);
    put_be32(frame_head_ + 21, static_cast<png_uint_32>(crc32(crc32(0, nullptr, 0), frame_head_ + 4, 17)));
    size += ihdr_size_;
    std::memcpy(frame_head_ + size, plte_, plte_size_);
    size += plte_size_;
    std::memcpy(frame_head_ + size, trns_, trns_size_);
    size += trns_size_;
    serve(frame_head_, size);
    pass_left_ = 0;
    state_ = State::FrameData;
  }

  void read_actl(const ChunkHead& head) {
    if (ihdr_size_ == 0) png_error(png_, "Missing IHDR before acTL");
    png_byte data[8];
    if (actl_seen_) {
      png_warning(png_, "Duplicate acTL skipped");
      return skip_chunk(head);
    }
    if (head.length != 8) {
      png_warning(png_, "acTL with invalid length skipped");
      return skip_chunk(head);
    }
    if (!read_checked(head, data)) return;
    actl_seen_ = true;
    const png_uint_32 frames = get_be32(data);
    if (frames == 0 || frames > kMax31) {
      png_warning(png_, "acTL with an invalid frame count skipped");
      return;
    }
    actl_frames_ = frames;
  }

  void read_default_fctl(const ChunkHead& head) {
    FrameControl c;
    if (!read_fctl(head, c)) return;
    if (has_default_control_ || default_ignored_) {
      png_warning(png_, "Duplicate fcTL within one frame skipped");
      return;
    }
    if (c.x_offset != 0 || c.y_offset != 0 || c.width != image_width() || c.height != image_height()) {
      png_warning(png_, "fcTL of the default image with another region ignored");
      default_ignored_ = true;
      return;
    }
    default_control_ = c;
    has_default_control_ = true;
  }

  // Reads and validates one fcTL. False when it was skipped with a warning.
  bool read_fctl(const ChunkHead& head, FrameControl& c) {
    if (ihdr_size_ == 0) png_error(png_, "Missing IHDR before fcTL");
    if (head.length != 26) {
      png_warning(png_, "fcTL with invalid length skipped");
      skip_chunk(head);
      return false;
    }
    png_byte d[26];
    if (!read_checked(head, d)) return false;
    check_sequence(get_be32(d));
    c.width = get_be32(d + 4);
    c.height = get_be32(d + 8);
    c.x_offset = get_be32(d + 12);
    c.y_offset = get_be32(d + 16);
    c.delay_num = get_be16(d + 20);
    c.delay_den = get_be16(d + 22);
    c.dispose_op = d[24];
    c.blend_op = d[25];
    if (c.width == 0 || c.height == 0 || c.width > kMax31 || c.height > kMax31 || c.x_offset > kMax31 ||
        c.y_offset > kMax31)
      png_error(png_, "fcTL: invalid frame size or offset");
    if (std::uint64_t(c.x_offset) + c.width > image_width() || std::uint64_t(c.y_offset) + c.height > image_height())
      png_error(png_, "fcTL: frame region outside the image");
    if (c.dispose_op > kDisposePrevious) png_error(png_, "fcTL: invalid dispose operation");
    if (c.blend_op > kBlendOver) png_error(png_, "fcTL: invalid blend operation");
    return true;
  }

  void check_sequence(png_uint_32 seq) {
    if (seq != next_sequence_) png_error(png_, "Out-of-order sequence number");
    ++next_sequence_;
  }

  png_uint_32 image_width() const { return get_be32(ihdr_ + 8); }
  png_uint_32 image_height() const { return get_be32(ihdr_ + 12); }

  // Reads the data and CRC of a small chunk into `data`. False, with a warning, on a CRC error.
  bool read_checked(const ChunkHead& head, png_byte* data) {
    png_byte crc[4];
    if (!read_exact(in_, data, head.length) || !read_exact(in_, crc, 4)) png_error(png_, "Read Error");
    const uLong actual = crc32(crc32(crc32(0, nullptr, 0), head.raw + 4, 4), data, head.length);
    if (actual != get_be32(crc)) {
      png_warning(png_, "CRC error in an animation chunk; chunk skipped");
      return false;
    }
    return true;
  }

  // Keeps a whole chunk (head, data, CRC) for the later frames and serves it to frame 0.
  // False when it is too large to keep; it is then passed through like any other chunk.
  bool store_chunk(const ChunkHead& head, png_byte* buffer, std::size_t capacity, std::size_t& size) {
    if (std::uint64_t(head.length) + 12 > capacity) return false;
    std::memcpy(buffer, head.raw, 8);
    if (!read_exact(in_, buffer + 8, head.length + 4)) png_error(png_, "Read Error");
    size = head.length + 12;
    serve(buffer, size);
    return true;
  }

  // Reads past a chunk, checking its CRC: an error for a critical chunk, a warning otherwise.
  void skip_chunk(const ChunkHead& head) {
    png_byte buffer[4096];
    uLong crc = crc32(crc32(0, nullptr, 0), head.raw + 4, 4);
    for (png_uint_32 left = head.length; left > 0;) {
      const png_uint_32 k = std::min<png_uint_32>(left, sizeof buffer);
      if (!read_exact(in_, buffer, k)) png_error(png_, "Read Error");
      crc = crc32(crc, buffer, k);
      left -= k;
    }
    png_byte stored[4];
    if (!read_exact(in_, stored, 4)) png_error(png_, "Read Error");
    if (crc != get_be32(stored)) {
      if (is_critical(head.id)) png_error(png_, "CRC error");
      png_warning(png_, "CRC error");
    }
  }

  ChunkHead take_head() {
    if (has_pending_) {
      has_pending_ = false;
      return pending_;
    }
    ChunkHead head;
    if (!read_exact(in_, head.raw, 8)) png_error(png_, "Read Error");
    head.length = get_be32(head.raw);
    head.id = get_be32(head.raw + 4);
    if (head.length > kMax31) png_error(png_, "PNG unsigned integer out of range");
    return head;
  }
  void put_back(const ChunkHead& head) {
    pending_ = head;
    has_pending_ = true;
  }

  std::istream& in_;
  png_structp png_ = nullptr;
  State state_ = State::Default;

  const png_byte* mem_ = nullptr;
  std::size_t mem_left_ = 0;
  std::uint64_t pass_left_ = 0;
  bool pass_crc_ = false;
  uLong crc_ = 0;

  ChunkHead current_;
  ChunkHead pending_;
  bool has_pending_ = false;
  png_byte synth_[8] = {};
  uLong fdat_prefix_crc_ = 0;
  png_uint_32 fdat_data_ = 0;

  png_byte ihdr_[25] = {};
  std::size_t ihdr_size_ = 0;
  png_byte plte_[768 + 12] = {};
  std::size_t plte_size_ = 0;
  png_byte trns_[256 + 12] = {};
  std::size_t trns_size_ = 0;
  png_byte frame_head_[25 + 780 + 268] = {};

  bool idat_seen_ = false;
  bool actl_seen_ = false;
  png_uint_32 actl_frames_ = 0;
  bool has_default_control_ = false;
  bool default_ignored_ = false;
  FrameControl default_control_;
  png_uint_32 next_sequence_ = 0;
};

// A frame needs at least an fcTL (38 bytes) and an fdAT with a minimal zlib stream (24 bytes).
constexpr std::uint64_t kMinFrameBytes = 62;

void fill_transparent(cv::Mat4b region) { region.setTo(cv::Vec4b(0, 0, 0, 0)); }

}  // namespace

bool LoadPNGFromStream(cv::Mat4b& image, std::istream& stream, LoadImageMode mode) {
  lock_holds::note_work("decoding a picture");
  PngStructs s;
  if (const char* error = begin_png(stream, s)) {
    LOG(log::Error, error);
    return false;
  }
  png_set_read_fn(s.png, &stream, read_png_stream);
  png_set_sig_bytes(s.png, 8);

  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  const bool header_ok = guarded(s.png, [&] {
    png_read_info(s.png, s.info);
    png_get_IHDR(s.png, s.info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
    check_pixels_fit(s.png, s.info, bytes_left(stream));
  });
  if (!header_ok) {
    LOG(log::Error, kPngFailed);
    return false;
  }
  LOG(log::Debug, "%s", FormatPngHeaderMessage(static_cast<int>(width), static_cast<int>(height), bit_depth, color_type));

  std::vector<png_bytep> rows(height);
  image.create(static_cast<int>(height), static_cast<int>(width));
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.ptr<png_byte>(static_cast<int>(y));

  const bool ok = guarded(s.png, [&] {
    request_rgba8(s.png, s.info, mode, false);
    check_row_layout(s.png, s.info, width);
    png_read_image(s.png, rows.data());
    png_read_end(s.png, nullptr);
  });
  if (!ok) {
    LOG(log::Error, kPngFailed);
    return false;
  }
  LOG(log::Debug, "png loaded successfully");
  return true;
}

bool LoadAPNG(std::istream& stream, std::vector<std::uint8_t>& work, LoadImageMode mode,
              ApngHeaderCallback on_header, ApngFrameCallback on_frame) {
  lock_holds::note_work("decoding a picture");
  // Both callables are released before returning, whatever the caller's storage does.
  const ApngHeaderCallback header_callback = std::move(on_header);
  const ApngFrameCallback frame_callback = std::move(on_frame);

  PngStructs s;
  if (const char* error = begin_png(stream, s)) {
    LOG(log::Error, error);
    return false;
  }
  ApngReader reader(stream);
  reader.attach(s.png);

  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  bool has_alpha = false;
  std::uint64_t frame_count = 1;
  const bool header_ok = guarded(s.png, [&] {
    png_read_info(s.png, s.info);
    png_get_IHDR(s.png, s.info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
    has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    request_rgba8(s.png, s.info, mode, true);
    check_row_layout(s.png, s.info, width);
    const std::int64_t available = bytes_left(stream);
    check_pixels_fit(s.png, s.info, available);
    if (reader.animated()) {
      frame_count = std::uint64_t(reader.actl_frames()) + (reader.has_default_control() ? 0 : 1);
      if (available >= 0 && (frame_count - 1) > std::uint64_t(available) / kMinFrameBytes)
        png_error(s.png, "acTL claims more frames than the file holds");
    }
  });
  if (!header_ok) {
    LOG(log::Error, kPngFailed);
    return false;
  }
  const bool animated = reader.animated();
  LOG(log::Debug, "Loading APNG : %dx%d bit=%d color=%d frames=%d", width, height, bit_depth, color_type,
      frame_count);

  // Row table, canvas and save area.
  const std::uint64_t w = width, h = height;
  const std::uint64_t pixels_bytes = w * h * 4;  // below 2^64: libpng keeps both under 2^31
  if (pixels_bytes > (work.max_size() - h * 8) / 2) throw std::bad_alloc();
  const std::size_t required = static_cast<std::size_t>(h * 8 + 2 * pixels_bytes);
  if (work.size() < required) work.resize(required);
  auto* rows = reinterpret_cast<png_bytep*>(work.data());
  cv::Mat4b canvas(static_cast<int>(height), static_cast<int>(width),
                         reinterpret_cast<cv::Vec4b*>(work.data() + h * 8));
  cv::Mat4b save(static_cast<int>(height), static_cast<int>(width),
                       reinterpret_cast<cv::Vec4b*>(work.data() + h * 8 + pixels_bytes));
  fill_transparent(canvas);

  bool first_frame_hidden = false;
  for (std::uint64_t i = 0; i < frame_count; ++i) {
    FrameControl control;
    control.width = width;
    control.height = height;
    bool has_control = false;
    if (i == 0) {
      if (animated && reader.has_default_control()) {
        control = reader.default_control();
        has_control = true;
      }
      first_frame_hidden = animated && !has_control;
    } else {
      if (const char* error = s.create()) {
        LOG(log::Error, error);
        return false;
      }
      reader.attach(s.png);
      const bool head_ok = guarded(s.png, [&] {
        control = reader.read_frame_head();
        png_read_info(s.png, s.info);
        request_rgba8(s.png, s.info, mode, true);
        check_row_layout(s.png, s.info, control.width);
      });
      if (!head_ok) {
        LOG(log::Error, kPngFailed);
        return false;
      }
      has_control = true;
    }
    const std::chrono::milliseconds delay = has_control ? frame_delay(control) : std::chrono::milliseconds(0);
    if (has_control) {
      LOG(log::Debug, "Loading APNG : [%d] %dx%d offset=(%d,%d), delay=%d/%d dispose=%d blend=%d", i,
          control.width, control.height, control.x_offset, control.y_offset, control.delay_num,
          control.delay_den, int(control.dispose_op), int(control.blend_op));
    } else {
      LOG(log::Debug, "Loading APNG : [%d] %dx%d no fcTL", i, width, height);
    }
    if (control.blend_op == kBlendOver && !has_alpha) {
      png_warning(s.png, "OVER on a picture without alpha taken as SOURCE");
      control.blend_op = kBlendSource;
    }
    if (i == 0 && header_callback) header_callback(cv::Size(int(width), int(height)), frame_count, first_frame_hidden);

    const bool last = i + 1 == frame_count;
    const cv::Rect region(int(control.x_offset), int(control.y_offset), int(control.width), int(control.height));
    const bool over = control.blend_op == kBlendOver;
    if (over || (control.dispose_op == kDisposePrevious && !last)) canvas(region).copyTo(save(region));
    for (png_uint_32 y = 0; y < control.height; ++y)
      rows[y] = reinterpret_cast<png_bytep>(canvas.ptr<cv::Vec4b>(int(control.y_offset + y)) + control.x_offset);
    if (!guarded(s.png, [&] { png_read_image(s.png, rows); })) {
      LOG(log::Error, kPngFailed);
      return false;
    }
    if (over) {
      cv::Mat4b out = canvas(region);
      blend_over(out, out, save(region));
    }
    if (frame_callback) frame_callback(i, canvas, delay);
    if (!guarded(s.png, [&] { png_read_end(s.png, nullptr); })) {
      LOG(log::Error, kPngFailed);
      return false;
    }
    if (last) break;
    if (i == 0 && first_frame_hidden) {
      fill_transparent(canvas);
    } else if (control.dispose_op == kDisposePrevious) {
      save(region).copyTo(canvas(region));
    } else if (control.dispose_op == kDisposeBackground) {
      fill_transparent(canvas(region));
    }
  }
  if (!guarded(s.png, [&] { reader.finish_file(); })) {
    LOG(log::Error, kPngFailed);
    return false;
  }
  LOG(log::Debug, "png loaded successfully");
  return true;
}

ImageDigest image_digest(const cv::Mat4b& image) {
  boost::uuids::detail::sha1 sha;
  const auto put_le32 = [&](std::uint32_t v) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    sha.process_bytes(bytes, 4);
  };
  put_le32(static_cast<std::uint32_t>(image.cols));
  put_le32(static_cast<std::uint32_t>(image.rows));
  const std::size_t row_bytes = std::size_t(image.cols) * 4;
  if (image.isContinuous()) {
    if (image.rows > 0) sha.process_bytes(image.ptr(0), row_bytes * std::size_t(image.rows));
  } else {
    for (int y = 0; y < image.rows; ++y) sha.process_bytes(image.ptr(y), row_bytes);
  }
  unsigned int words[5];
  sha.get_digest(words);
  return {words[0], words[1], words[2], words[3], words[4]};
}

namespace {

// First and last columns with a non-zero alpha in a row of `cols` pixels; false when none.
bool opaque_span(const cv::Vec4b* row, int cols, int& first, int& last) {
  int x = 0;
  while (x < cols && row[x][3] == 0) ++x;
  if (x == cols) return false;
  int r = cols - 1;
  while (row[r][3] == 0) --r;
  first = x;
  last = r;
  return true;
}

}  // namespace

cv::Rect find_opaque_rect(const cv::Mat4b& image) {
  int top = 0;
  int left = 0, right = 0;
  while (top < image.rows && !opaque_span(image[top], image.cols, left, right)) ++top;
  if (top == image.rows) return {0, 0, 0, 0};
  int bottom = image.rows - 1;
  int first = 0, last = 0;
  while (bottom > top && !opaque_span(image[bottom], image.cols, first, last)) --bottom;
  for (int y = top + 1; y <= bottom; ++y) {
    if (opaque_span(image[y], image.cols, first, last)) {
      left = std::min(left, first);
      right = std::max(right, last);
    }
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

namespace {

void blend_row(cv::Vec4b* out, const cv::Vec4b* src, const cv::Vec4b* dst, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const cv::Vec4b s = src[i];
    const cv::Vec4b d = dst[i];
    const unsigned sa = s[3];
    if (sa == 255) {
      out[i] = s;
      continue;
    }
    const unsigned da = d[3];
    const unsigned t = (255 - sa) * da;
    const unsigned a = sa + t / 255;
    if (a == 0) {
      out[i][3] = 0;
      continue;
    }
    for (int c = 0; c < 3; ++c) out[i][c] = static_cast<uchar>((d[c] * t / 255 + s[c] * sa) / a);
    out[i][3] = static_cast<uchar>(a);
  }
}

}  // namespace

void blend_over(cv::Mat4b& out, const cv::Mat4b& src, const cv::Mat4b& dst) {
  CV_Assert(out.size() == src.size() && out.size() == dst.size());
  if (out.isContinuous() && src.isContinuous() && dst.isContinuous()) {
    if (!out.empty())
      blend_row(out[0], src[0], dst[0], std::size_t(out.rows) * std::size_t(out.cols));
    return;
  }
  for (int y = 0; y < out.rows; ++y) blend_row(out[y], src[y], dst[y], std::size_t(out.cols));
}

}  // namespace yoreva::core
