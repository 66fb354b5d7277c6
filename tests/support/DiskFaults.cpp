/*
 * Cuts file writes at a chosen byte through the soft RLIMIT_FSIZE. What SIGXFSZ does decides the
 * outcome: ignored, the write fails and the process goes on; at its default, a forked child dies.
 * The replacement check puts one writer through both and compares the target with its old bytes.
 */
#include "support/DiskFaults.h"

#include "support/TempDir.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

namespace yoreva::testing {

// The signal is ignored before the limit drops, since a write in between could kill the process.
// Both settings are process-wide, so other threads feel them too.
FileSizeLimit::FileSizeLimit(std::uint64_t limit) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action_);
  ::getrlimit(RLIMIT_FSIZE, &old_);
  rlimit lowered = old_;
  // The hard limit stays, which lets the destructor raise the soft one again without privileges.
  lowered.rlim_cur = static_cast<rlim_t>(limit);
  ::setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_);
  ::sigaction(SIGXFSZ, &old_action_, nullptr);
}

bool killed_while_writing(std::uint64_t limit, const std::function<void()>& work) {
  // The child dies without running a destructor: the temporary folders of its work go into this.
  const TempDirForChildren scratch;
  const pid_t child = ::fork();
  // A failed fork gives the same false as work that was not killed.
  if (child < 0) return false;
  if (child == 0) {
    // The default action of SIGXFSZ would otherwise dump core.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    struct sigaction die {};
    // An ignored signal is inherited through fork and would turn the kill into a failed write.
    die.sa_handler = SIG_DFL;
    ::sigaction(SIGXFSZ, &die, nullptr);
    rlimit lowered{};
    ::getrlimit(RLIMIT_FSIZE, &lowered);
    lowered.rlim_cur = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    work();
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

namespace {

// A sorted set makes two listings comparable whatever order the folder yields.
std::set<std::string> files_in(const boost::filesystem::path& folder) {
  std::set<std::string> names;
  for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it) names.insert(it->path().string());
  return names;
}

}  // namespace

void expect_replaced_whole_or_not_at_all(const boost::filesystem::path& file,
                                         const std::function<bool(const boost::filesystem::path&)>& write,
                                         bool may_fork) {
  namespace fs = boost::filesystem;
  const std::string old = read_file(file);
  ASSERT_FALSE(old.empty()) << file;
  const fs::path trial = file.parent_path() / ("trial-" + file.filename().string());
  fs::copy_file(file, trial);
  ASSERT_TRUE(write(trial));
  const std::string written = read_file(trial);
  ASSERT_GT(written.size(), 2u);
  // Equal contents would hide a write that went through.
  ASSERT_NE(written, old);

  // For 100 written bytes the cuts are 1, 50 and 99.
  for (const std::uint64_t cut : {std::uint64_t(1), std::uint64_t(written.size() / 2), std::uint64_t(written.size() - 1)}) {
    SCOPED_TRACE("cut after byte " + std::to_string(cut) + " of " + std::to_string(written.size()));
    if (may_fork) {
      EXPECT_TRUE(killed_while_writing(cut, [&] { write(file); })) << "the writer was not killed while writing";
      EXPECT_TRUE(read_file(file) == old) << "a write killed midway changed the file";
    }
    // Listed after the killed write, whose leftovers are thus not blamed on the failing one.
    const std::set<std::string> before = files_in(file.parent_path());
    bool reported = true;
    {
      // The block ends the limit before the checks run.
      const FileSizeLimit disk_full(cut);
      reported = write(file);
    }
    EXPECT_FALSE(reported) << "a failed write was reported as done";
    EXPECT_TRUE(read_file(file) == old) << "a failed write changed the file";
    EXPECT_EQ(files_in(file.parent_path()), before) << "a failed write left a file behind";
  }
}

}  // namespace yoreva::testing
