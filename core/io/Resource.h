#pragma once
// Containers of named byte entries (zip archives, folders, sub-folders, temporary files, the
// file system by absolute paths) and the entry type that names one entry of a container.
//
// Paths are wide strings. The empty path names the container itself. Inside an archive, names
// use "/" between folders; a "\\" in a requested or added name is taken as "/". No container
// reads or writes an entry outside itself: names with a root or ".." parts are refused.
//
// Containers report failure through empty stream pointers, empty lists, empty entries and the
// false results of `add_entry` and `write_out`; they throw nothing unless said otherwise.
// Several threads may read one container at once (get_input_stream, filelist, is_directory,
// location) as long as no thread adds entries to it or writes it out meanwhile.
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace yoreva::core {

class Resource;

// Progress of a long operation: (steps done, steps in all). May be empty.
using ProgressFunction = std::function<void(int done, int total)>;

// Orders wide strings as sequences of UTF-16 code units, so that stored orderings agree with
// the ones that other builds of the program write ("Z" before "a", and supplementary
// characters before U+E000..U+FFFF).
int compare_utf16(std::wstring_view a, std::wstring_view b);
struct Utf16Less {
  bool operator()(std::wstring_view a, std::wstring_view b) const { return compare_utf16(a, b) < 0; }
};

// One entry: a container and a path inside it. The default value is the empty entry, which
// stands for "nothing" wherever one is returned. The entry keeps its container alive.
struct ResourceEntry {
  std::shared_ptr<Resource> resource;
  std::wstring path;

  ResourceEntry() = default;
  // The path is stored as it is, not joined to anything.
  ResourceEntry(std::shared_ptr<Resource> resource, std::wstring path);

  // The container's stream for the path; an empty pointer for an entry without a container.
  std::unique_ptr<std::istream> get_input_stream() const;
};

// Strict order: the container's address, then the path as UTF-16 code units.
bool operator<(const ResourceEntry& a, const ResourceEntry& b);
bool operator==(const ResourceEntry& a, const ResourceEntry& b);
bool operator!=(const ResourceEntry& a, const ResourceEntry& b);

// A container of named byte entries. Streams are narrow byte streams without newline
// translation; the caller owns every stream it receives (some keep their container alive).
class Resource {
 public:
  virtual ~Resource();

  // Where the container itself lives.
  virtual ResourceEntry location() const = 0;

  // A stream reading the entry from its first byte, or an empty pointer when it does not exist
  // or cannot be opened. Folder containers give a stream in a failed state for a file that
  // exists but cannot be opened; callers that care test the stream as well as the pointer.
  virtual std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const;

  // An output stream on the entry; only the absolute-path container gives one.
  virtual std::unique_ptr<std::ostream> get_output_stream(const std::wstring& path);

  // Makes an entry under `path` with the bytes of `source`. False when nothing was added: the
  // source has no container or cannot be read, the name is refused, or writing failed. An
  // archive that already holds the name keeps its first entry and answers true.
  virtual bool add_entry(const std::wstring& path, const ResourceEntry& source);

  // Makes an entry under `path` from the stream, which the container takes over. A folder
  // writes the file at once and answers whether every byte was written; an archive keeps the
  // stream until `write_out`.
  virtual bool add_entry(const std::wstring& path, std::unique_ptr<std::istream>&& stream);

  // An archive writes itself to its location, reporting each entry as (done, total), and
  // answers whether every entry was written; a failed write leaves the old file as it was.
  // Other containers write at once: they do nothing and answer true.
  virtual bool write_out(ProgressFunction progress);

  // The immediate children of a folder, files and folders alike, each as a path this container
  // accepts back. Empty when the folder does not exist.
  virtual std::vector<std::wstring> filelist(const std::wstring& folder) const;

  // Whether the path names a folder of the container.
  virtual bool is_directory(const std::wstring& path) const;
};

}  // namespace yoreva::core
