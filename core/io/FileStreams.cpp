/*
 * Opens, copies and replaces files, with paths converted between wide strings and UTF-8 at the
 * edge. replace_file_with() hands its caller a sink that writes to a temporary file, then sets the
 * mode, flushes if asked, closes and renames, in that order. The first step that fails stops the
 * later ones apart from the close, and its errno is kept for the log. copy_stream() can feed such
 * a sink from an input stream.
 */
#include "core/io/FileStreams.h"

#include "common/logger/Logger.h"
#include "common/util/Guid.h"
#include "common/util/Utf.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace yoreva::core {

namespace fs = boost::filesystem;

fs::path fs_path(const std::wstring& path) { return fs::path(to_utf8(path)); }
std::wstring wide_path(const fs::path& path) { return from_utf8(path.string()); }

bool path_exists(const std::wstring& path) {
  boost::system::error_code ec;
  return !path.empty() && fs::exists(fs_path(path), ec);
}

IStreamHolder::IStreamHolder(const fs::path& path, std::shared_ptr<const void> holder)
    : std::istream(nullptr), holder_(std::move(holder)) {
  rdbuf(&buffer_);
  if (!buffer_.open(path, std::ios::in | std::ios::binary)) setstate(std::ios::failbit);
}

IStreamHolder::~IStreamHolder() { buffer_.close(); }

std::unique_ptr<std::istream> open_existing_file(const fs::path& path, std::shared_ptr<const void> holder) {
  boost::system::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || st.type() == fs::file_not_found || st.type() == fs::status_error) return nullptr;
  auto stream = std::make_unique<IStreamHolder>(path, std::move(holder));
  // A folder opens on this system but cannot be read: report it as the failed open it is.
  if (st.type() == fs::directory_file) stream->setstate(std::ios::failbit);
  return stream;
}

bool copy_stream(std::istream& in, const ByteSink& sink) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> block(new char[kBlock]);
  while (in) {
    in.read(block.get(), static_cast<std::streamsize>(kBlock));
    // The last, short read sets eofbit and failbit together but still delivers bytes, so they are
    // passed on before the loop tests the stream. 100000 bytes arrive as 65536 and then 34464.
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n > 0 && !sink(block.get(), n)) return false;
  }
  return in.eof() && !in.bad();
}

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again. A partial write moves on by `n` instead.
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool replace_file_with(const fs::path& target, const std::function<bool(const ByteSink&)>& produce, bool durable) {
  fs::path folder = target.parent_path();
  // A bare file name has no parent path; "." keeps the temporary file in the folder of the target,
  // where a rename can replace it in one step.
  if (folder.empty()) folder = ".";
  const fs::path temp = folder / ("." + target.filename().string() + "." + make_guid_string() + ".tmp");

  struct stat old {};
  const bool had_target = ::stat(target.c_str(), &old) == 0;
  // The mask drops the file type bits and keeps the permission bits. A new file asks for 0666,
  // which the umask narrows.
  const mode_t mode = had_target ? (old.st_mode & 07777) : 0666;

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    LOG(log::Error, "Cannot write %s: %s", target.string(), std::strerror(errno));
    return false;
  }
  int error = 0;
  const ByteSink sink = [&](const char* data, std::size_t size) {
    if (write_all(fd, data, size)) return true;
    // Saved at once, since the calls that follow may overwrite errno. If `produce` fails without a
    // failed write, `error` stays 0 and the log says the data could not be read.
    error = errno;
    return false;
  };
  bool ok = produce(sink);
  if (ok && had_target && ::fchmod(fd, mode) != 0) {
    // The umask narrowed the mode of the new file; the old file's mode is what its owner chose.
    error = errno;
    ok = false;
  }
  if (ok && durable && ::fsync(fd) != 0) {
    error = errno;
    ok = false;
  }
  // The descriptor is closed whatever happened before, but a failure here counts only if no
  // earlier one is recorded.
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    LOG(log::Error, "Cannot write %s: %s", target.string(),
        error ? std::strerror(error) : "the data could not be read");
    return false;
  }
  // The target is already replaced by now, so a failed folder flush is only a warning and the
  // result stays true.
  if (durable) {
    // The rename itself reaches the disk only with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
      LOG(log::Warning, "The folder of %s could not be flushed to disk: %s", target.string(), std::strerror(errno));
    if (dir >= 0) ::close(dir);
  }
  return true;
}

}  // namespace yoreva::core
