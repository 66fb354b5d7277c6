/*
 * Reads, fills and writes zip archives through a table from names to entries. Loading goes by the
 * central directory alone; the data stay in the archive and are fetched through location_ at each
 * read. A table entry is stored, copied from an archive, or pending with its stream, and only
 * stored ones can be read. write_out builds the new archive in memory from all three kinds, writes
 * it to the location, and only then swaps in a table where everything is stored at its new offset,
 * so a failed write leaves the table as it was.
 */
#include "core/io/ResourceZip.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/io/BufferStream.h"
#include "core/io/Deflate.h"
#include "core/io/EntryNames.h"
#include "core/io/LimitedSource.h"
#include "core/io/ResourceAbsolute.h"

#include <boost/iostreams/stream.hpp>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

namespace yoreva::core {

namespace {

// Numbers in a zip file start with their lowest byte, so this one lies in the file as 50 4B 03 04,
// that is "PK" and two more bytes.
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::uint16_t kMadeBy = 63;  // version 6.3, MS-DOS host
constexpr std::uint16_t kNeeded = 10;
// Version 2.0 covers deflate. Zip64 records ask for 4.5 and are thereby left out when loading.
constexpr std::uint16_t kHighestNeeded = 20;
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
// With this bit the CRC and sizes follow the data and the local header may lack them. Reading does
// not depend on that, as it takes them from the central directory.
constexpr std::uint16_t kFlagDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
// The largest offset or size that the 32-bit fields hold; zip64 fields are not written.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::size_t kBlock = 64 * 1024;

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites four bytes that are already there, so at + 4 must not pass the end of the text.
// write_out uses it to fill in header fields once the data are known.
void set32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void set16(std::string& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

// Counts the bytes that came, so a source that ends early gives false even when part of the buffer
// has been filled.
bool read_bytes(std::istream& in, unsigned char* out, std::size_t n) {
  in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

// The bytes of a UTF-8 name as wide characters; false at the first sequence that is not UTF-8,
// unless `lenient`, which puts "?" in place of each such byte and goes on at the next one.
bool decode_utf8_name(const std::string& bytes, bool lenient, std::wstring& out) {
  out.clear();
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t c = 0, min = 0;
    // The lead byte gives the length, the first data bits and the least value that needs this
    // length. Bytes 0x80 to 0xBF and those from 0xF8 up match no pattern and leave len at 0, which
    // counts as broken.
    if ((b & 0xE0) == 0xC0) len = 2, c = b & 0x1F, min = 0x80;
    else if ((b & 0xF0) == 0xE0) len = 3, c = b & 0x0F, min = 0x800;
    else if ((b & 0xF8) == 0xF0) len = 4, c = b & 0x07, min = 0x10000;
    bool ok = len != 0 && i + len <= n;
    // Each following byte adds six bits: C3 A9 starts with c = 3 and ends with (3 << 6) | 0x29 =
    // 0xE9.
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Refuses forms longer than needed, surrogates and values past the last character. C0 AF, for
    // one, would give 0x2F, a "/", but that lies below the minimum of 0x80.
    if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      if (!lenient) return false;
      out.push_back(L'?');
      // Steps over one byte only, so that a good character right after a broken lead byte is still
      // found.
      ++i;
      continue;
    }
    // One wide character per code point, supplementary ones included, which takes a wchar_t of 32
    // bits.
    out.push_back(static_cast<wchar_t>(c));
    i += len;
  }
  return true;
}

// Code page 437, the zip format's own encoding of names, from byte 0x80 on.
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A name as its record gives it. With the UTF-8 flag, a sequence that is not UTF-8 becomes "?"
// and decoding goes on at the next byte. Without the flag, a name is taken as UTF-8 when it is
// (as most tools write names), and otherwise as code page 437, the format's default.
std::wstring decode_name(const std::string& bytes, std::uint16_t flag) {
  std::wstring out;
  // Only a flagged name is decoded leniently, and then the call cannot fail. The code page below
  // is therefore reached only by names without the flag.
  if (decode_utf8_name(bytes, (flag & kFlagUtf8) != 0, out)) return out;
  // Drops what was decoded before the broken sequence; the whole name is decoded afresh.
  out.clear();
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(kCodePage437[b - 0x80]));
  }
  return out;
}

// A character that UTF-8 cannot hold (a surrogate, or beyond U+10FFFF) becomes "?".
std::string encode_name(const std::wstring& name) {
  std::string out;
  out.reserve(name.size());
  // The reverse of decode_utf8_name: U+00E9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
  for (const wchar_t wc : name) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

bool is_ascii(const std::string& bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Positions the stream at the data of the entry whose local header lies at `offset`; false when
// no local header is there.
bool seek_to_data(std::istream& in, std::uint32_t offset) {
  // A stream that has failed ignores seekg, so its state is cleared first.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  unsigned char h[kLocalHeaderSize];
  if (!in || !read_bytes(in, h, sizeof h) || le32(h) != kLocalSignature) return false;
  // Uses the name and extra lengths of the local header itself, since its extra field may differ
  // in length from the one in the central directory. With a name of 5 bytes and no extra field,
  // the data begin at offset + 35.
  in.seekg(static_cast<std::streamoff>(le16(h + 26)) + le16(h + 28), std::ios::cur);
  return static_cast<bool>(in);
}

// Leaves the stream at its end, so the caller must seek before reading. A stream that cannot tell
// its position counts as empty.
std::uint64_t stream_size(std::istream& in) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.clear();
  return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

// The fields that the local and the central header share, from the flag word to the size.
void put_record_fields(std::string& out, const ZipStoredEntry& rec) {
  // This order puts the flag at byte 6 of a local header, the method at 8, the CRC at 14 and the
  // sizes at 18 and 22. write_out patches those positions, so the two must change together.
  put16(out, rec.flag);
  put16(out, rec.method);
  put16(out, rec.modtime);
  put16(out, rec.moddate);
  put32(out, rec.crc);
  put32(out, rec.compressed);
  put32(out, rec.uncompressed);
}

// Appends the local header of `rec` under `name`; the record's sizes may be filled in later.
void put_local_header(std::string& out, const ZipStoredEntry& rec, const std::string& name) {
  put32(out, kLocalSignature);
  put16(out, kNeeded);
  put_record_fields(out, rec);
  put16(out, static_cast<std::uint16_t>(name.size()));
  put16(out, 0);
  out.append(name);
}

// The flag word as written: no data descriptor follows the data, and bit 11 tells readers that
// the name is UTF-8 when it is not plain ASCII.
std::uint16_t written_flag(std::uint16_t flag, const std::string& name) {
  // A record taken from another archive may have bit 3 set, but here the local header is given the
  // final sizes. Bit 11 is decided anew, because the name has been encoded again and may have come
  // in as code page 437.
  flag = static_cast<std::uint16_t>(flag & ~kFlagDescriptor & ~kFlagUtf8);
  if (!is_ascii(name)) flag = static_cast<std::uint16_t>(flag | kFlagUtf8);
  return flag;
}

// Reads a whole stream into memory; false when it fails before its end or holds 4 GiB or more.
bool read_whole(std::istream& in, std::string& out) {
  out.clear();
  constexpr std::size_t kChunk = 1 << 20;
  while (in) {
    const std::size_t at = out.size();
    // Grows by 1 MiB, then trims to what came. When the data fill the last block exactly, one more
    // round reads nothing and meets the end.
    out.resize(at + kChunk);
    in.read(&out[at], static_cast<std::streamsize>(kChunk));
    out.resize(at + static_cast<std::size_t>(in.gcount()));
    if (out.size() > kMax32) return false;
  }
  // A read error also ends the loop. A window with a wrong CRC-32 throws in its read, which the
  // stream turns into its bad state, so such data do not pass as whole.
  return in.eof() && !in.bad();
}

}  // namespace

// When no stream can be had, the table stays empty; entries can still be added and write_out then
// makes the archive.
ResourceZip::ResourceZip(const std::wstring& path) : location_(ResourceAbsolute::instance(), path) {
  LOG(log::Debug, "[zip] Loading zip file: %s", to_utf8(path));
  if (auto stream = location_.get_input_stream()) load(*stream, {});
}

// The stream serves only to load the table. Later reads open the location again, so both have to
// lead to the same archive.
ResourceZip::ResourceZip(std::shared_ptr<std::istream> stream, const ResourceEntry& location, ProgressFunction progress)
    : location_(location) {
  if (stream) load(*stream, std::move(progress));
}

void ResourceZip::load(std::istream& in, ProgressFunction progress) {
  const std::uint64_t size = stream_size(in);
  unsigned char end[kEndRecordSize];
  if (size < kEndRecordSize) {
    LOG(log::Error, "[zip] bad signature");
    return;
  }
  // The end record is looked for in the last 22 bytes and nowhere else. An archive whose record is
  // followed by a comment is refused and leaves the table empty.
  in.seekg(static_cast<std::streamoff>(size - kEndRecordSize));
  if (!read_bytes(in, end, sizeof end) || le32(end) != kEndSignature) {
    LOG(log::Error, "[zip] bad signature");
    return;
  }
  // Kept as the bound against which get_input_stream measures each record.
  archive_size_ = size;
  in.clear();
  // This count drives the loop; the one after it serves only as the total for the progress
  // function.
  const std::uint16_t on_disk = le16(end + 8);
  const std::uint16_t total = le16(end + 10);
  const std::uint32_t directory = le32(end + 16);
  in.seekg(static_cast<std::streamoff>(directory));

  for (int i = 0; i < on_disk; ++i) {
    unsigned char h[kCentralHeaderSize];
    // The signature is read by itself, so a wrong position ends the loop before the rest of a
    // record is taken in. Testing the stream also catches a failed seek of the round before.
    // Entries already in the table are kept.
    if (!in || !read_bytes(in, h, 4) || le32(h) != kCentralSignature) {
      LOG(log::Warning, "[zip] central_file_header_signature is bad");
      break;
    }
    if (!read_bytes(in, h + 4, kCentralHeaderSize - 4)) {
      LOG(log::Warning, "[zip] central directory ends inside a record");
      break;
    }
    ZipStoredEntry rec;
    const std::uint16_t made_by = le16(h + 4);
    const std::uint16_t needed = le16(h + 6);
    rec.flag = le16(h + 8);
    rec.method = le16(h + 10);
    rec.modtime = le16(h + 12);
    rec.moddate = le16(h + 14);
    rec.crc = le32(h + 16);
    rec.compressed = le32(h + 20);
    rec.uncompressed = le32(h + 24);
    const std::uint16_t name_length = le16(h + 28);
    const std::uint16_t extra = le16(h + 30);
    const std::uint16_t comment = le16(h + 32);
    const std::uint16_t disk = le16(h + 34);
    rec.inattr = le16(h + 36);
    rec.exattr = le32(h + 38);
    rec.offset = le32(h + 42);
    std::string name_bytes(name_length, '\0');
    if (name_length > 0 && !read_bytes(in, reinterpret_cast<unsigned char*>(&name_bytes[0]), name_length)) {
      LOG(log::Warning, "[zip] central directory ends inside a record");
      break;
    }
    // Steps over the extra field and the comment to the next record.
    in.seekg(static_cast<std::streamoff>(extra) + comment, std::ios::cur);
    // "\\" separates folders in names that some tools write; the table uses "/" throughout.
    rec.name = with_slashes(decode_name(name_bytes, rec.flag));
    LOG(log::Verbose,
        "[zip] file %s made_by %d needed %d flag %d method %d modtime %d moddate %d crc %d compressed %d "
        "uncompressed %d extra %d comment %d disk %d inattr %d exattr %d offset %d",
        to_utf8(rec.name), made_by, needed, rec.flag, rec.method, rec.modtime, rec.moddate, rec.crc, rec.compressed,
        rec.uncompressed, extra, comment, disk, rec.inattr, rec.exattr, rec.offset);

    // Accepts deflated data, or stored data of at least one byte. Records with zero stored bytes,
    // as folder records usually have, get no place in the table; folders show only through the
    // names of the entries below them.
    const bool readable = needed <= kHighestNeeded && (rec.method == 8 || (rec.method == 0 && rec.compressed != 0));
    if (readable && (rec.flag & kFlagEncrypted)) {
      LOG(log::Warning, "[zip] encrypted entry left out: %s", to_utf8(rec.name));
    } else if (readable && !stays_inside(rec.name)) {
      LOG(log::Warning, "[zip] entry name leaves the archive, entry left out: %s", to_utf8(rec.name));
    } else if (readable) {
      // The key is copied first because rec is moved away in the call below. emplace leaves an
      // existing key alone, so the first of two records with one name wins.
      std::wstring key = rec.name;
      table_.emplace(std::move(key), ZipEntry(std::move(rec)));
    }
    // Records that were left out are reported too; the first one is reported as 0.
    if (progress) progress(i, total);
  }
}

// Gives null for an unknown name and also for a copied or pending entry, so an addition can be
// read back only after write_out. The pointer leads into table_ and dangles once write_out has
// replaced the table.
const ZipStoredEntry* ResourceZip::stored_entry(const std::wstring& name) const {
  const auto it = table_.find(with_slashes(name));
  if (it == table_.end()) return nullptr;
  return std::get_if<ZipStoredEntry>(&it->second);
}

namespace {

// Inflates a deflated entry whole, from the archive stream positioned at its data. The buffer
// grows with the bytes inflated, up to the size the record claims, so that a record claiming
// more than its data hold costs only what they hold. Nothing, with an Error record, when the
// data are damaged, inflate to another size than the record's, or differ from its CRC-32.
std::unique_ptr<std::istream> inflate_entry(std::istream& archive, const ZipStoredEntry& rec) {
  const std::string name = to_utf8(rec.name);
  const std::size_t size = rec.uncompressed;
  // The first guess: what the data usually inflate to, never more than claimed.
  std::size_t capacity = std::min<std::size_t>(size, std::max<std::size_t>(std::size_t(rec.compressed) * 4, kBlock));
  std::unique_ptr<char[]> data;
  z_stream zs{};
  // Negative window bits select raw deflate data, which is how zip holds them: without zlib's
  // header and checksum. Hence the separate CRC-32 check at the end.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return nullptr;
  std::unique_ptr<char[]> block(new char[kBlock]);
  std::uint64_t left = rec.compressed;
  std::size_t filled = 0;
  char beyond = 0;  // one byte past the claimed size: inflating into it means the entry is longer
  enum class Fault { None, Long, Short, Truncated, Damaged, Memory } fault = Fault::None;
  try {
    // A claimed size of 0 still gets a buffer of one byte, so data is not null after this line.
    data.reset(new char[capacity ? capacity : 1]);
    for (;;) {
      // Reads a block only when zlib has used up the last one, and no more than the record has
      // left, so bytes of the next entry are not fed in.
      if (zs.avail_in == 0 && left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock));
        archive.read(block.get(), static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(archive.gcount());
        // A short read means that the archive has ended. Setting left to 0 stops further reads and
        // leads to Truncated once zlib runs dry.
        left = got < want ? 0 : left - got;
        zs.next_in = reinterpret_cast<Bytef*>(block.get());
        zs.avail_in = static_cast<uInt>(got);
      }
      // An entry of 100,000 stored bytes claiming 10,000,000 starts with room for 400,000, doubles
      // up to 6,400,000 and then takes the claimed size.
      if (filled == capacity && capacity < size) {
        const std::size_t grown = std::min(size, std::max(capacity * 2, kBlock));
        std::unique_ptr<char[]> larger(new char[grown]);
        std::memcpy(larger.get(), data.get(), filled);
        data = std::move(larger);
        capacity = grown;
      }
      // With all claimed bytes in place, the end mark of the deflate stream may still be unread,
      // so inflating goes on into the spare byte. An entry of the right size ends without touching
      // it. A claimed size of 0 is full from the first round.
      const bool full = filled == size;
      zs.next_out = full ? reinterpret_cast<Bytef*>(&beyond) : reinterpret_cast<Bytef*>(data.get() + filled);
      // At most 1 GiB is offered per call, which fits zlib's uInt; the loop comes back for the
      // rest.
      zs.avail_out = full ? 1u : static_cast<uInt>(std::min<std::size_t>(capacity - filled, 1u << 30));
      const uInt room = zs.avail_out;
      const int ret = inflate(&zs, Z_NO_FLUSH);
      const std::size_t produced = room - zs.avail_out;
      if (full && produced > 0) {
        fault = Fault::Long;
        break;
      }
      filled += full ? 0 : produced;
      if (ret == Z_STREAM_END) break;
      // Z_BUF_ERROR says only that this call could make no progress. While input is left, the next
      // round reads more; with none left, the deflate stream was cut off.
      if (ret == Z_BUF_ERROR && zs.avail_in == 0 && left == 0) {
        fault = Fault::Truncated;
        break;
      }
      if (ret != Z_OK && ret != Z_BUF_ERROR) {
        fault = Fault::Damaged;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    fault = Fault::Memory;
  }
  const std::string zlib_message = zs.msg ? zs.msg : "";
  inflateEnd(&zs);
  // The stream ended properly but gave too little, so the end of a buffer of the claimed size
  // would hold bytes that nobody wrote.
  if (fault == Fault::None && filled < size) fault = Fault::Short;
  switch (fault) {
    case Fault::None:
      break;
    case Fault::Long:
      LOG(log::Error, "[zip] entry %s inflates to more than the %d bytes its record claims", name, size);
      return nullptr;
    case Fault::Short:
      LOG(log::Error, "[zip] entry %s inflates to %d bytes, short of the %d its record claims", name, filled, size);
      return nullptr;
    case Fault::Truncated:
      LOG(log::Error, "[zip] entry %s is damaged: its data end inside the deflate stream", name);
      return nullptr;
    case Fault::Damaged:
      LOG(log::Error, "[zip] entry %s is damaged: %s", name, zlib_message);
      return nullptr;
    case Fault::Memory:
      LOG(log::Error, "[zip] no memory for entry %s of %d bytes", name, size);
      return nullptr;
  }
  const auto crc = static_cast<std::uint32_t>(
      crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.get()), filled));
  if (crc != rec.crc) {
    LOG(log::Error, "[zip] entry %s is damaged: its CRC-32 is %08x, its record says %08x", name, crc, rec.crc);
    return nullptr;
  }
  // filled equals size here, as longer and shorter results have returned above.
  return std::make_unique<BufferStream>(std::move(data), size);
}

}  // namespace

// Tests the record's figures first, then opens the archive. A deflated entry is inflated and
// checked whole before the caller gets a stream, so damage gives an empty pointer. A stored entry
// is checked while it is read, so damage shows only when the caller's stream goes bad at the end.
std::unique_ptr<std::istream> ResourceZip::get_input_stream(const std::wstring& path) const {
  const ZipStoredEntry* rec = stored_entry(path);
  if (!rec) return nullptr;
  // A crafted record must not make the reader allocate or read what the archive cannot hold.
  if (rec->compressed > archive_size_) {
    LOG(log::Error, "[zip] entry %s claims %d bytes (%d stored) in an archive of %d bytes", to_utf8(rec->name),
        rec->uncompressed, rec->compressed, archive_size_);
    return nullptr;
  }
  // Multiplies in 64 bits, since the product can exceed 32. Adding the ratio once more leaves some
  // slack for very small entries.
  if (rec->method == 8 && rec->uncompressed > std::uint64_t(rec->compressed) * kMaxDeflateRatio + kMaxDeflateRatio) {
    LOG(log::Error, "[zip] entry %s claims %d bytes, more than its %d stored bytes can inflate to",
        to_utf8(rec->name), rec->uncompressed, rec->compressed);
    return nullptr;
  }
  // Stored bytes are the content itself, so both sizes must agree; the window below is as long as
  // the compressed size.
  if (rec->method == 0 && rec->uncompressed != rec->compressed) {
    LOG(log::Error, "[zip] stored entry %s claims %d bytes but holds %d", to_utf8(rec->name), rec->uncompressed,
        rec->compressed);
    return nullptr;
  }
  // Asks the location for a stream of this call's own, as the window relies on nobody else moving
  // its position.
  std::shared_ptr<std::istream> archive = location_.get_input_stream();
  if (!archive || !seek_to_data(*archive, rec->offset)) return nullptr;
  const std::streampos start = archive->tellg();
  // Can be tested only now, because the lengths in the local header decide where the data begin.
  if (start < 0 || static_cast<std::uint64_t>(start) + rec->compressed > archive_size_) {
    LOG(log::Error, "[zip] entry %s reaches past the end of the archive", to_utf8(rec->name));
    return nullptr;
  }

  if (rec->method == 0) {
    // Streamed through the window; its CRC-32 is checked once it has been read through.
    using Window = boost::iostreams::stream<LimitedSource<char>>;
    // Name and CRC are copied because the callback may run when the table, or this archive object,
    // is gone: the window keeps only the archive's stream alive.
    const std::string name = to_utf8(rec->name);
    const std::uint32_t crc = rec->crc;
    auto damaged = [name, crc] {
      LOG(log::Error, "[zip] entry %s is damaged: its bytes do not match the CRC-32 %08x of its record", name, crc);
    };
    return std::make_unique<Window>(LimitedSource<char>(archive, start, rec->compressed, crc, damaged), 4096, 4);
  }
  if (rec->method != 8) return nullptr;
  return inflate_entry(*archive, *rec);
}

bool ResourceZip::add_entry(const std::wstring& path, std::unique_ptr<std::istream>&& stream) {
  std::shared_ptr<std::istream> in = std::move(stream);
  if (!in || in->fail()) return false;
  const std::wstring name = with_slashes(path);
  if (name.empty() || !stays_inside(name)) {
    log_refused_name(path);
    return false;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) throw std::runtime_error("could not convert calendar time to local time");
  // MS-DOS dates run from 1980 to 2107.
  const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
  ZipPendingEntry pending;
  pending.stream = std::move(in);
  // MS-DOS time holds hours from bit 11, minutes from bit 5 and seconds in steps of two: 13:45:30
  // gives 13 * 2048 + 45 * 32 + 15 = 28079.
  pending.modtime = static_cast<std::uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
  // Years since 1980 start at bit 9 and months at bit 5; tm_mon counts from 0, hence the + 1. Year
  // 20, month 3, day 5 gives 20 * 512 + 96 + 5 = 10341.
  pending.moddate = static_cast<std::uint16_t>((year - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
  table_.emplace(name, ZipEntry(std::move(pending)));
  return true;
}

bool ResourceZip::add_entry(const std::wstring& path, const ResourceEntry& source) {
  if (!source.resource) return false;
  // Between archives only the record is taken over; write_out later copies the compressed bytes as
  // they lie, without inflating them. The record's offset refers to the source's file as it is
  // now, so that archive must not be rewritten before then.
  if (const auto* zip = dynamic_cast<const ResourceZip*>(source.resource.get())) {
    const ZipStoredEntry* rec = zip->stored_entry(source.path);
    if (!rec) return false;
    const std::wstring name = with_slashes(path);
    if (name.empty() || !stays_inside(name)) {
      log_refused_name(path);
      return false;
    }
    ZipCopiedEntry copied;
    // An entry of this very archive is copied from its own location, without a reference to itself.
    if (zip != this) copied.source = std::static_pointer_cast<const ResourceZip>(source.resource);
    // write_out takes an empty source as this archive's own location. A shared pointer to itself
    // in its own table would keep the object alive for good.
    copied.record = *rec;
    table_.emplace(name, ZipEntry(std::move(copied)));
    return true;
  }
  auto stream = source.resource->get_input_stream(source.path);
  if (!stream) return false;
  return add_entry(path, std::move(stream));
}

namespace {

// Appends the entry's data as it lies in the archive at `from`; false when it cannot be found whole.
bool copy_raw(const ResourceEntry& from, const ZipStoredEntry& rec, std::string& out) {
  auto archive = from.get_input_stream();
  if (!archive || !seek_to_data(*archive, rec.offset)) return false;
  // The text grows before the read, so a failure leaves it with unfilled bytes; write_out then
  // gives up the whole text.
  const std::size_t at = out.size();
  out.resize(at + rec.compressed);
  if (rec.compressed == 0) return true;
  archive->read(&out[at], static_cast<std::streamsize>(rec.compressed));
  return static_cast<std::size_t>(archive->gcount()) == rec.compressed;
}

// Appends the stream's bytes, deflated when that is smaller, and fills in the record's method,
// sizes and CRC.
bool deflate_pending(std::istream& in, ZipStoredEntry& rec, std::string& out) {
  std::string raw;
  const bool whole = read_whole(in, raw);
  // Put the stream back to its start, so that a failed write can be tried again.
  in.clear();
  in.seekg(0);
  // The verdict waits until the stream is rewound, so a read that failed is also ready for another
  // try.
  if (!whole) return false;
  rec.uncompressed = static_cast<std::uint32_t>(raw.size());
  rec.crc = static_cast<std::uint32_t>(
      crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(raw.data()), raw.size()));

  const std::size_t at = out.size();
  bool smaller = false;
  if (!raw.empty()) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // Room for one byte less than the data: a deflated form that does not fit is not smaller.
    out.resize(at + raw.size() - 1);
    zs.next_in = reinterpret_cast<Bytef*>(raw.data());
    // read_whole refuses more than 0xFFFFFFFF bytes, so the size fits zlib's 32-bit count.
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[at]);
    zs.avail_out = static_cast<uInt>(raw.size() - 1);
    // Only Z_STREAM_END shows that the whole deflated form fitted. For a single byte of data there
    // is no room at all: the loop does not run and the byte is stored.
    int ret = Z_OK;
    while (ret == Z_OK && zs.avail_out > 0) ret = deflate(&zs, Z_FINISH);
    smaller = ret == Z_STREAM_END;
    const std::size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (smaller) {
      out.resize(at + produced);
      rec.method = 8;
      rec.compressed = static_cast<std::uint32_t>(produced);
    }
  }
  if (!smaller) {
    // Cuts off the partial deflated bytes before storing the data as they are. An empty stream
    // comes here too and becomes method 0 with both sizes 0.
    out.resize(at);
    out.append(raw);
    rec.method = 0;
    rec.compressed = rec.uncompressed;
  }
  return true;
}

}  // namespace

bool ResourceZip::write_out(ProgressFunction progress) {
  const ResourceEntry target = location_;
  // The end record counts entries in 16 bits, so 65535 is the most it can state.
  if (table_.size() > 0xFFFF) {
    LOG(log::Error, "[zip] %d entries are more than an archive holds", table_.size());
    return false;
  }
  const int total = static_cast<int>(table_.size());
  // The new archive grows in memory because stored entries are still being read from the old one.
  // next collects the records with their new offsets, and table_ stays untouched until the write
  // has succeeded.
  std::string out;
  Table next;
  int done = 0;
  for (auto& [name, entry] : table_) {
    const std::string name_bytes = encode_name(name);
    ZipStoredEntry rec;
    // Each local header goes out with provisional fields, its data follow, and the fields are then
    // patched at this position. For a pending entry the method, CRC and sizes are known only after
    // deflating.
    const std::size_t header = out.size();
    bool ok = true;
    if (const auto* stored = std::get_if<ZipStoredEntry>(&entry)) {
      rec = *stored;
      put_local_header(out, rec, name_bytes);
      // Finds the data by the old offset; rec gets its new one below.
      ok = copy_raw(location_, *stored, out);
    } else if (const auto* copied = std::get_if<ZipCopiedEntry>(&entry)) {
      rec = copied->record;
      put_local_header(out, rec, name_bytes);
      ok = copy_raw(copied->source ? copied->source->location_ : location_, copied->record, out);
    } else {
      auto& pending = std::get<ZipPendingEntry>(entry);
      rec.modtime = pending.modtime;
      rec.moddate = pending.moddate;
      put_local_header(out, rec, name_bytes);
      ok = pending.stream && deflate_pending(*pending.stream, rec, out);
    }
    // The end is tested along with the start, since the next header or the central directory
    // begins there.
    if (ok && (header > kMax32 || out.size() > kMax32)) {
      LOG(log::Error, "[zip] the archive %s would reach 4 GiB", to_utf8(target.path));
      return false;
    }
    // Everything built so far is dropped, but table_ still has its entries, so the caller can try
    // again.
    if (!ok) {
      LOG(log::Error, "[zip] entry %s could not be written; %s is left as it was", to_utf8(name),
          to_utf8(target.path));
      return false;
    }
    rec.name = name;
    rec.offset = static_cast<std::uint32_t>(header);
    rec.flag = written_flag(rec.flag, name_bytes);
    set16(out, header + 6, rec.flag);
    set16(out, header + 8, rec.method);
    set32(out, header + 14, rec.crc);
    set32(out, header + 18, rec.compressed);
    set32(out, header + 22, rec.uncompressed);
    next.emplace(name, ZipEntry(std::move(rec)));
    ++done;
    if (progress) progress(done, total);
  }

  const std::size_t directory = out.size();
  // Encoding the same name again gives the same bytes as in its local header.
  for (const auto& [name, entry] : next) {
    const auto& rec = std::get<ZipStoredEntry>(entry);
    const std::string name_bytes = encode_name(name);
    put32(out, kCentralSignature);
    put16(out, kMadeBy);
    put16(out, kNeeded);
    put_record_fields(out, rec);
    put16(out, static_cast<std::uint16_t>(name_bytes.size()));
    put16(out, 0);  // extra field
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, rec.inattr);
    put32(out, rec.exattr);
    put32(out, rec.offset);
    out.append(name_bytes);
  }
  const std::size_t directory_size = out.size() - directory;
  // Has to precede the casts below, which would cut larger values to 32 bits.
  if (out.size() > kMax32) {
    LOG(log::Error, "[zip] the archive %s would reach 4 GiB", to_utf8(target.path));
    return false;
  }
  // The end record: disk numbers 0, the entry count twice, size and offset of the directory, and a
  // comment length of 0. With no comment it takes exactly the last 22 bytes, where load looks for
  // it.
  put32(out, kEndSignature);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(next.size()));
  put16(out, static_cast<std::uint16_t>(next.size()));
  put32(out, static_cast<std::uint32_t>(directory_size));
  put32(out, static_cast<std::uint32_t>(directory));
  put16(out, 0);

  bool written = false;
  // Only the absolute-path container offers replace_file. Any other is asked for an output stream,
  // which the base class answers with null, so an archive lying in a folder container or in
  // another archive ends in the Error record.
  if (auto* absolute = dynamic_cast<ResourceAbsolute*>(target.resource.get())) {
    written = absolute->replace_file(target.path, out.data(), out.size());
  } else if (target.resource) {
    if (auto stream = target.resource->get_output_stream(target.path)) {
      stream->write(out.data(), static_cast<std::streamsize>(out.size()));
      stream->flush();
      written = static_cast<bool>(*stream);
    }
    if (!written) LOG(log::Error, "[zip] cannot write the archive %s", to_utf8(target.path));
  } else {
    LOG(log::Error, "[zip] an archive without a location cannot be written");
  }
  if (!written) return false;
  // The new offsets hold only now that the archive has been written. Entries that were pending or
  // copied become readable, and the old table lets go of their streams and source archives.
  table_ = std::move(next);
  archive_size_ = out.size();
  return true;
}

std::vector<std::wstring> ResourceZip::filelist(const std::wstring& folder) const {
  std::vector<std::wstring> children;
  const std::wstring dir = with_slashes(folder);
  const std::vector<std::wstring> parts = path_elements(dir);
  // A trailing separator names no folder of an archive.
  if (!parts.empty() && parts.back() == L".") return children;
  std::wstring prefix;
  for (const auto& p : parts) prefix = join_path(prefix, p);
  if (!prefix.empty()) prefix.push_back(L'/');
  // Names with a common prefix lie side by side in the sorted table, so the walk starts at the
  // first and stops at the first name without it. An empty prefix walks the whole table.
  for (auto it = table_.lower_bound(prefix); it != table_.end(); ++it) {
    const std::wstring& name = it->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;
    const std::vector<std::wstring> elements = path_elements(name);
    if (elements.size() <= parts.size()) continue;
    bool inside = true;
    for (std::size_t i = 0; i < parts.size() && inside; ++i) inside = parts[i] == elements[i];
    if (!inside) continue;
    // For the folder "a", the names "a/b/x" and "a/b/y" both give "a/b", and "a/c" gives itself.
    // Names below one child folder are neighbours, so comparing with the last child drops the
    // repeats.
    std::wstring child = dir.empty() ? elements[parts.size()] : dir + L"/" + elements[parts.size()];
    if (children.empty() || children.back() != child) children.push_back(std::move(child));
  }
  return children;
}

bool ResourceZip::is_directory(const std::wstring& path) const {
  if (path.empty()) return true;
  const std::wstring dir = with_slashes(path);
  if (dir.back() == L'/') return false;
  const std::wstring prefix = dir + L"/";
  // A folder exists only as the beginning of names: "a" is one when some name starts with "a/",
  // and the slash keeps "ab/x" from counting. The first name not before the prefix carries it if
  // any name does. Pending and copied entries count as well.
  const auto it = table_.lower_bound(prefix);
  return it != table_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace yoreva::core
