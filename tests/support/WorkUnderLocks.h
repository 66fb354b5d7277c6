#pragma once
// The record of slow work done under a counted lock (common/util/LockHolds.h), for the tests that
// show that some work runs with no item's or scene's lock held: by what ran where, not by how
// long anything took.
#include <functional>
#include <string>

namespace yoreva::testing {

// What ran under a counted lock while `work` ran, in words ("resampling a sound under the icon's
// lock, 2 times"); empty when nothing did. The record is reset first.
std::string WorkUnderALock(const std::function<void()>& work);

}  // namespace yoreva::testing
