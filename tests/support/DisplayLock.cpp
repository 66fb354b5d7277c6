#include "support/DisplayLock.h"

#include <gdk/gdk.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace yoreva::testing {

namespace {
int depth = 0;
int fd = -1;
}  // namespace

DisplayLock::DisplayLock() {
  if (depth++ > 0) return;
  const char* display = std::getenv("DISPLAY");
  const std::string name = std::string("/tmp/yoreva-display") + (display ? display : "") + ".lock";
  // Not inherited: processes that a test starts (the web engine's, say) would hold the lock on.
  fd = ::open(name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) ::flock(fd, LOCK_EX);
}

DisplayLock::~DisplayLock() {
  if (--depth > 0) return;
  // The toolkit buffers its requests: a destroyed frame's window is still mapped on the server
  // until they are sent and carried out.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace yoreva::testing
