/*
 * Checks the GUID functions: new GUIDs differ and carry the version 4 and variant bits, null is
 * refused, and an injected failure lasts for its count of calls.
 */
#include "platform/com/Com.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform::com {
namespace {

TEST(CoCreateGuid, RandomVersion4AndInjectedFailure) {
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);

  testing::inject_failure("CoCreateGuid", E_OUTOFMEMORY, 2);
  EXPECT_EQ(CoCreateGuid(&a), E_OUTOFMEMORY);
  EXPECT_EQ(CoCreateGuid(&a), E_OUTOFMEMORY);
  EXPECT_EQ(CoCreateGuid(&a), S_OK);
}

TEST(StringFromGUID2, NeedsRoomForTheWholeText) {
  GUID g{};
  // The text is 38 characters and needs a 39th for the terminating zero.
  wchar_t small[38];
  EXPECT_EQ(StringFromGUID2(g, small, 38), 0);
}

}  // namespace
}  // namespace platform::com
