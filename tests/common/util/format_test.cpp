#include "common/util/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace yoreva {
namespace {

TEST(Format, ArgumentCountMismatchIsNotAnError) {
  EXPECT_EQ(format("%s and %s", "a"), "a and ");
  EXPECT_EQ(format("%d", 1, 2), "1");
  EXPECT_EQ(format("plain text"), "plain text");
  EXPECT_EQ(format("%1% %2%"), " ");
}

TEST(Format, EveryArgumentIsWrittenByItsStream) {
  EXPECT_EQ(format("OnData %d %d", 3, -4), "OnData 3 -4");
  EXPECT_EQ(format("%x", 255), "ff");
  EXPECT_EQ(format("App::OnActivate %d", true), "App::OnActivate 1");
  EXPECT_EQ(format("%d", std::string("text")), "text");
  EXPECT_EQ(format("%s", 42u), "42");
  EXPECT_EQ(format("%04d", 7), "0007");
  EXPECT_EQ(format("rec done total_len=%d", std::uint64_t{1} << 40), "rec done total_len=1099511627776");
  EXPECT_EQ(format("tempo whee; %d/%d %d", 1, 2, 3), "tempo whee; 1/2 3");
  EXPECT_EQ(format("100%% sure"), "100% sure");
}

TEST(Format, MalformedTextThrows) {
  EXPECT_THROW(format("ends in %"), boost::io::bad_format_string);
  EXPECT_THROW(format("ends in %", 1), boost::io::bad_format_string);
  EXPECT_THROW(wformat(L"%"), boost::io::bad_format_string);
}

TEST(Format, WideText) {
  EXPECT_EQ(wformat(L"[config] Loading %s", std::wstring(L"/home/m\u00fcller/Setting.json")),
            L"[config] Loading /home/m\u00fcller/Setting.json");
  EXPECT_EQ(wformat(L"%s and %s", std::wstring(L"x")), L"x and ");
}

}  // namespace
}  // namespace yoreva
