/*
 * Clears the lock-hold record, runs the work, then turns the record into a phrase.
 */
#include "support/WorkUnderLocks.h"

#include "common/util/LockHolds.h"

namespace yoreva::testing {

std::string WorkUnderALock(const std::function<void()>& work) {
  lock_holds::reset();
  work();
  const lock_holds::Record record = lock_holds::record();
  if (record.count == 0) return {};
  // With neither work nor lock named, a count of 3 reads "?, 3 times".
  std::string said = record.work ? record.work : "?";
  if (record.lock) said += std::string(" under the ") + record.lock + "'s lock";
  return said + ", " + std::to_string(record.count) + (record.count == 1 ? " time" : " times");
}

}  // namespace yoreva::testing
