#pragma once

namespace yoreva::testing {

// The display for one test at a time. Tests run in parallel on one virtual display, and windows of
// other test processes would cover the pixels a test reads back or the place its pointer goes:
// every test frame holds this lock while it lives (reentrant within a process). Its release waits
// until the display has carried out what the process asked of it (windows unmapped or destroyed),
// or a window would stay on the screen for the next holder until this process flushed or ended.
class DisplayLock {
 public:
  DisplayLock();
  ~DisplayLock();
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;
};

}  // namespace yoreva::testing
