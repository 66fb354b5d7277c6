#pragma once
// File streams and safe file replacement for the containers that stand on the file system.
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <string>

namespace yoreva::core {

// File-system paths are UTF-8 on disk.
boost::filesystem::path fs_path(const std::wstring& path);
std::wstring wide_path(const boost::filesystem::path& path);
// Whether something exists at the path; false for an empty path or one that cannot be read.
bool path_exists(const std::wstring& path);

// A binary input file stream that may hold the container it came from, so that a temporary file
// or folder outlives its open streams. The file is closed before the holder is released.
class IStreamHolder : public std::istream {
 public:
  IStreamHolder(const boost::filesystem::path& path, std::shared_ptr<const void> holder);
  ~IStreamHolder() override;

 private:
  std::shared_ptr<const void> holder_;
  boost::filesystem::filebuf buffer_;
};

// A stream on an existing file: an empty pointer when nothing is there or the status query fails;
// a stream in a failed state when it cannot be opened (a folder, for instance).
std::unique_ptr<std::istream> open_existing_file(const boost::filesystem::path& path,
                                                 std::shared_ptr<const void> holder = {});

// Appends bytes to the file being written; false when the write failed.
using ByteSink = std::function<bool(const char* data, std::size_t size)>;

// Writes a file through `produce` into a temporary file beside `target` and renames it over the
// target only when `produce` and every write succeeded (with `durable`, after flushing it to
// disk). A failure leaves the target as it was, removes the temporary file and is logged at
// Error. An existing target's permissions carry over.
bool replace_file_with(const boost::filesystem::path& target, const std::function<bool(const ByteSink&)>& produce,
                       bool durable);

// Copies a stream to its end through a sink; false when the stream failed before its end or
// the sink refused.
bool copy_stream(std::istream& in, const ByteSink& sink);

}  // namespace yoreva::core
