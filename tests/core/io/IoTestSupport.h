/*
 * Gives the container tests their input and an independent way to check the output. make_raw_zip
 * writes archives field by field, so a test can make headers lie about sizes, checksum, count or
 * signature, and read_central_records parses finished archives without going through the container
 * code. Both rest on the little-endian put and get helpers, and raw_deflate supplies the
 * compressed bodies. The rest makes repeatable test data, reads entries to strings and runs shell
 * commands.
 */
#pragma once
// Helpers of the container tests: a log capture, a raw zip record writer for crafted archives,
// a small reader of the records that an archive holds, and running outside tools.
#include "support/LogCapture.h"
#include "common/util/Utf.h"
#include "core/io/Resource.h"

#include <boost/filesystem.hpp>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace yoreva::core::testing {

using yoreva::testing::LogCapture;

// A stream over bytes, to add as an entry.
inline std::unique_ptr<std::istream> bytes(const std::string& s) { return std::make_unique<std::istringstream>(s); }

// Takes what is left from the current read position on. An empty stream gives an empty string: the
// insertion then sets failbit on out, which str() ignores.
inline std::string read_all(std::istream& in) {
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// An entry's bytes, or "<none>" for an empty pointer and "<failed>" for a failed stream.
inline std::string entry_bytes(const Resource& r, const std::wstring& path) {
  auto in = r.get_input_stream(path);
  // The pointer has to be tested before the stream state, since the second test dereferences it.
  if (!in) return "<none>";
  if (!*in) return "<failed>";
  return read_all(*in);
}
inline std::string entry_bytes(const ResourceEntry& e) {
  return e.resource ? entry_bytes(*e.resource, e.path) : "<none>";
}

using yoreva::testing::wide;

// The same n and seed give the same bytes on every platform, because the standard fixes the output
// of mt19937. Such data hardly compresses.
inline std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// The counterpart of random_bytes: repetitive text that deflates well.
inline std::string text_bytes(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "{\"scene\": " + std::to_string(s.size() % 97) + ", \"name\": \"block\"},\n";
  // The loop overshoots by up to one record, and the cut brings the result to exactly n bytes.
  s.resize(n);
  return s;
}

inline std::string raw_deflate(const std::string& data) {
  // Negative window bits select a bare deflate stream without zlib header and checksum, which is
  // the form a zip entry holds.
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst case for these settings, so the single Z_FINISH call below has
  // room to complete. The bound depends on the stream's state, hence the init before it.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // Cuts the worst-case buffer down to the bytes really written.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Writes the low byte first whatever the host's byte order: 0x0403 becomes 03 04. Bits above the
// lowest 16 are dropped.
inline void put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Both bytes must lie inside s, as operator[] checks no range. The casts stop a byte such as 0xFF
// from being sign-extended over the higher bits.
inline unsigned get16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
inline std::uint32_t get32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(get16(s, at)) | (static_cast<std::uint32_t>(get16(s, at + 2)) << 16);
}

// One entry of a crafted archive. The claimed fields override what the data gives.
struct RawEntry {
  RawEntry(std::string name_, std::string data_, unsigned method_ = 0, unsigned needed_ = 20, unsigned flag_ = 0)
      : name(std::move(name_)), data(std::move(data_)), method(method_), needed(needed_), flag(flag_) {}
  std::string name;
  std::string data;
  unsigned method = 0;  // 0 stored, 8 deflated
  unsigned needed = 20;
  unsigned flag = 0;
  // A negative value means no claim. The type is wider than the 32-bit field, so every field
  // value, 0xFFFFFFFF included, can still be claimed.
  long long claimed_uncompressed = -1;
  long long claimed_compressed = -1;
  long long claimed_crc = -1;
  std::string extra;
  std::string comment;
  bool bad_local_signature = false;
};

// Version needed to the sizes, as the local and the central header share them.
inline void put_fields(std::string& out, const RawEntry& e, std::uint64_t compressed, std::uint64_t uncompressed) {
  put16(out, e.needed);
  put16(out, e.flag);
  put16(out, e.method);
  put16(out, 0);
  put16(out, 0x21);
  // The checksum covers the data before compression, also for deflated entries. A claimed one
  // lands in both headers, since both are written through here.
  put32(out, e.claimed_crc >= 0 ? static_cast<std::uint32_t>(e.claimed_crc)
                                : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size())));
  put32(out, static_cast<std::uint32_t>(compressed));
  put32(out, static_cast<std::uint32_t>(uncompressed));
}

// A zip archive from raw records, with an optional archive comment and a claimed record count.
inline std::string make_raw_zip(const std::vector<RawEntry>& entries, const std::string& archive_comment = "",
                                int claimed_count = -1) {
  // The order of writing follows from the offsets: local records first, then the directory that
  // points at them, then the end record that points at the directory.
  std::string out;
  std::vector<std::uint32_t> offsets;
  std::vector<std::string> stored;
  for (const auto& e : entries) {
    // Only method 8 compresses. Any other number is written to the header as given, with the data
    // stored unchanged, which allows entries with an unknown method.
    const std::string data = e.method == 8 ? raw_deflate(e.data) : e.data;
    stored.push_back(data);
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    // The bad signature differs in its lowest byte only, and the central record stays valid, so
    // the entry is listed but its local header doesn't match.
    put32(out, e.bad_local_signature ? 0x04034B51 : 0x04034B50);
    // The local header gets the real sizes even if others are claimed. Claimed sizes go into the
    // central header alone, so the two then disagree.
    put_fields(out, e, data.size(), e.data.size());
    put16(out, static_cast<unsigned>(e.name.size()));
    put16(out, static_cast<unsigned>(e.extra.size()));
    out += e.name + e.extra + data;
  }
  const std::size_t directory = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    put32(out, 0x02014B50);
    put16(out, 20);
    put_fields(out, e, e.claimed_compressed >= 0 ? e.claimed_compressed : stored[i].size(),
               e.claimed_uncompressed >= 0 ? e.claimed_uncompressed : e.data.size());
    put16(out, static_cast<unsigned>(e.name.size()));
    put16(out, static_cast<unsigned>(e.extra.size()));
    put16(out, static_cast<unsigned>(e.comment.size()));
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, offsets[i]);
    out += e.name + e.extra + e.comment;
  }
  // Must be measured before the end record is appended.
  const std::size_t size = out.size() - directory;
  // A claim changes only the two count fields: two entries with a claim of 5 still give two
  // central records.
  const unsigned count = claimed_count >= 0 ? static_cast<unsigned>(claimed_count) : static_cast<unsigned>(entries.size());
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, static_cast<std::uint32_t>(size));
  put32(out, static_cast<std::uint32_t>(directory));
  put16(out, static_cast<unsigned>(archive_comment.size()));
  return out + archive_comment;
}

// The records of an archive as they lie on disk, read independently of the container.
struct CentralRecord {
  unsigned made_by, needed, flag, method, modtime, moddate;
  std::uint32_t crc, compressed, uncompressed;
  unsigned extra, comment, disk, inattr;
  std::uint32_t exattr, offset;
  std::string name;
  // From the local header at `offset`.
  unsigned local_needed, local_flag, local_method, local_extra;
  std::uint32_t local_crc, local_compressed, local_uncompressed;
};

inline std::vector<CentralRecord> read_central_records(const std::string& zip) {
  std::vector<CentralRecord> out;
  // The end record is 22 bytes long without a comment, so the archive must have that length at
  // least and carry no archive comment.
  const std::size_t end = zip.size() - 22;
  const unsigned count = get16(zip, end + 10);
  // Counts from the start of the string, so nothing may precede the archive.
  std::size_t at = get32(zip, end + 16);
  for (unsigned i = 0; i < count; ++i) {
    CentralRecord r{};
    r.made_by = get16(zip, at + 4);
    r.needed = get16(zip, at + 6);
    r.flag = get16(zip, at + 8);
    r.method = get16(zip, at + 10);
    r.modtime = get16(zip, at + 12);
    r.moddate = get16(zip, at + 14);
    r.crc = get32(zip, at + 16);
    r.compressed = get32(zip, at + 20);
    r.uncompressed = get32(zip, at + 24);
    const unsigned n = get16(zip, at + 28);
    r.extra = get16(zip, at + 30);
    r.comment = get16(zip, at + 32);
    r.disk = get16(zip, at + 34);
    r.inattr = get16(zip, at + 36);
    r.exattr = get32(zip, at + 38);
    r.offset = get32(zip, at + 42);
    r.name = zip.substr(at + 46, n);
    // The local header is read through the offset in the central record, which lets a test compare
    // the two copies of each field.
    const std::size_t l = r.offset;
    r.local_needed = get16(zip, l + 4);
    r.local_flag = get16(zip, l + 6);
    r.local_method = get16(zip, l + 8);
    r.local_crc = get32(zip, l + 14);
    r.local_compressed = get32(zip, l + 18);
    r.local_uncompressed = get32(zip, l + 22);
    r.local_extra = get16(zip, l + 28);
    out.push_back(r);
    // A central record has 46 fixed bytes and three variable parts. With a name of 5 bytes, no
    // extra field and a comment of 3, the next record starts 54 bytes on.
    at += 46 + n + r.extra + r.comment;
  }
  return out;
}

// Runs a shell command; its exit status and what it printed (both streams).
struct CommandResult {
  int status;
  std::string output;
};
inline CommandResult run_command(const std::string& command) {
  // The status stays -1 if the pipe can't be opened.
  CommandResult r{-1, ""};
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  // pclose waits for the command and returns a wait status, not the bare exit code: success is 0,
  // but on Linux an exit code of 1 arrives as 256.
  r.status = ::pclose(pipe);
  return r;
}

// Single quotes keep spaces and $ literal in the shell. The path itself must not contain a single
// quote.
inline std::string quoted(const boost::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace yoreva::core::testing
