#pragma once
// The program's own zip archive container: it reads and writes the central directory itself and
// uses zlib's raw deflate only for entry data. Archives it writes are ordinary zip files (stored
// or deflated entries, made-by 63, needed 10, no descriptors, extra fields, comments or 64-bit
// extensions). On reading it takes stored and deflated entries, skipping extra fields and
// comments; the archive must end with its end record.
//
// Additions are held until `write_out`; they are listed, but cannot be opened before that.
// Adding from a stream stamps the entry with the local time, and throws std::runtime_error when
// the system cannot tell the local time.
#include "core/io/Resource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace yoreva::core {

// A central directory record as read or written.
struct ZipStoredEntry {
  std::uint16_t flag = 0;
  std::uint16_t method = 0;
  std::uint16_t modtime = 0;
  std::uint16_t moddate = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed = 0;
  std::uint32_t uncompressed = 0;
  std::uint16_t inattr = 0;
  std::uint32_t exattr = 0;
  std::uint32_t offset = 0;
  std::wstring name;
};

// Added from a stream, not yet written.
struct ZipPendingEntry {
  std::shared_ptr<std::istream> stream;
  std::uint16_t modtime = 0;
  std::uint16_t moddate = 0;
};

class ResourceZip;

// Added from an entry of another archive: copied raw when this archive is written out.
struct ZipCopiedEntry {
  std::shared_ptr<const ResourceZip> source;
  ZipStoredEntry record;
};

using ZipEntry = std::variant<ZipStoredEntry, ZipPendingEntry, ZipCopiedEntry>;

class ResourceZip : public Resource {
 public:
  // An archive at a file path; a path where no file exists gives an empty archive, which is
  // how new archives are made before they are written out.
  explicit ResourceZip(const std::wstring& path);
  // An archive read from a stream on the bytes of `location` (the stream may be empty; it is
  // not kept). Entries are read again through `location` whenever they are opened.
  ResourceZip(std::shared_ptr<std::istream> stream, const ResourceEntry& location,
              ProgressFunction progress);

  // Reads the central directory into the table.
  void load(std::istream& stream, ProgressFunction progress);

  ResourceEntry location() const override { return location_; }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override;
  bool add_entry(const std::wstring& path, const ResourceEntry& source) override;
  bool add_entry(const std::wstring& path, std::unique_ptr<std::istream>&& stream) override;
  bool write_out(ProgressFunction progress) override;
  std::vector<std::wstring> filelist(const std::wstring& folder) const override;
  bool is_directory(const std::wstring& path) const override;

  // The record of a loaded (or written) entry, for inspection; nullptr when the name is not
  // a stored entry.
  const ZipStoredEntry* stored_entry(const std::wstring& name) const;

  using Table = std::map<std::wstring, ZipEntry, Utf16Less>;

 private:
  ResourceEntry location_;
  Table table_;
  // The size of the archive that was loaded, bounding what its records may claim.
  std::uint64_t archive_size_ = 0;
};

}  // namespace yoreva::core
