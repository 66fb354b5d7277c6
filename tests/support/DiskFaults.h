#pragma once
// Faults of the disk made by the kernel itself: a file-size limit (RLIMIT_FSIZE) stops a write at
// an exact byte, either failing it as a full disk does or killing the writing process right there.
// A writer that truncates its target and writes it in place fails these checks; one that writes
// a temporary file and renames it over the target passes them.
#include <boost/filesystem/path.hpp>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <functional>

namespace yoreva::testing {

// While it lives, no file that this process writes grows past `limit` bytes: the write that
// reaches the limit stops there and the next one fails with EFBIG, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t limit);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  struct sigaction old_action_ {};
};

// Runs `work` in a child process that dies of SIGXFSZ, killed by the kernel, as soon as a write
// would take a file past `limit` bytes: the child is killed in the middle of writing, after
// exactly `limit` bytes reached the file. True when the child died that way; false when it
// ended otherwise (`work` wrote less, for instance). The child's temporary folder ($TMPDIR) is one
// that is removed afterwards, with whatever the child left in it.
bool killed_while_writing(std::uint64_t limit, const std::function<void()>& work);

// Checks that `write` (given the path of the file to write, true when it reports success)
// replaces `file` whole or not at all. A trial write beside it tells how many bytes a write
// takes; then writes into `file` are killed, and fail as on a full disk, at its first byte, in
// its middle and at its last byte, and each time `file` must be as it was, byte for byte. A
// failing write must report it and leave no file behind. `may_fork` false leaves the killed
// writes out (the thread sanitizer cannot run a forked child that starts threads).
void expect_replaced_whole_or_not_at_all(const boost::filesystem::path& file,
                                         const std::function<bool(const boost::filesystem::path&)>& write,
                                         bool may_fork = true);

}  // namespace yoreva::testing
