#include "common/ui/ywTextCtrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace yoreva::ui {
namespace {

// A handler with every value it announced.
template <class T>
struct Recorded {
  Recorded() {
    handler.value_changed.connect([this](T v) { emitted.push_back(v); });
  }
  ywTextCtrlHandler<T> handler;
  std::vector<T> emitted;
};

struct TextCase {
  const char* text;
  bool accepted;
  const char* shown;  // the text form afterwards
};

TEST(TextCtrlHandler, IntTexts) {
  const TextCase cases[] = {
      {"12", true, "12"},           {"+12", true, "12"},         {"-7", true, "-7"},
      {" 12", false, "-7"},         {"12 ", false, "-7"},        {"12a", false, "-7"},
      {"", false, "-7"},            {"2147483648", false, "-7"}, {"-2147483648", true, "-2147483648"},
      {"2147483647", true, "2147483647"}, {"1.5", false, "2147483647"}, {"0x10", false, "2147483647"},
  };
  ywTextCtrlHandler<int> handler;
  for (const auto& c : cases) {
    EXPECT_EQ(handler.Commit(c.text), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(handler.GetText(), c.shown) << '"' << c.text << '"';
  }
}

TEST(TextCtrlHandler, DoubleTexts) {
  const TextCase cases[] = {
      {"120", true, "120"},
      {"0.1", true, "0.10000000000000001"},
      {"1e", false, "0.10000000000000001"},
      {"1.5e-", false, "0.10000000000000001"},
      {"2.5e+3", true, "2500"},
      {" 1", false, "2500"},
      {"-inf", true, "-inf"},
      {"Infinity", true, "inf"},
      {"nan", true, "inf"},  // accepted, but a NaN is never stored
      {"-0.5", true, "-0.5"},
  };
  ywTextCtrlHandler<double> handler;
  for (const auto& c : cases) {
    EXPECT_EQ(handler.Commit(c.text), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(handler.GetText(), c.shown) << '"' << c.text << '"';
  }
}

TEST(TextCtrlHandler, UnsignedTexts) {
  const TextCase cases[] = {
      {"18446744073709551615", true, "18446744073709551615"},
      {"18446744073709551616", false, "18446744073709551615"},
      {"-1", true, "18446744073709551615"},
      {"+3", true, "3"},
      {"-0", true, "0"},
      {"x", false, "0"},
  };
  Recorded<unsigned long long> r;
  for (const auto& c : cases) {
    EXPECT_EQ(r.handler.Commit(c.text), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(r.handler.GetText(), c.shown) << '"' << c.text << '"';
  }
  // "-1" gave the same value as the text before it: no announcement.
  EXPECT_EQ(r.emitted, (std::vector<unsigned long long>{18446744073709551615ull, 3, 0}));
}

TEST(TextCtrlHandler, AnnouncesOnlyChanges) {
  Recorded<int> r;
  EXPECT_TRUE(r.handler.Commit("12"));
  EXPECT_TRUE(r.handler.Commit("12"));
  EXPECT_TRUE(r.handler.Commit("+12"));
  EXPECT_FALSE(r.handler.Commit("nope"));
  EXPECT_EQ(r.emitted, std::vector<int>{12});
  r.handler.SetValue(5);  // silent
  EXPECT_EQ(r.handler.GetValue(), 5);
  r.handler.UpdateValue(5);
  r.handler.UpdateValue(6);
  EXPECT_EQ(r.emitted, (std::vector<int>{12, 6}));
}

TEST(TextCtrlHandler, NanNeverReachesTheValue) {
  Recorded<double> r;
  r.handler.SetValue(1.5);
  r.handler.UpdateValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(r.handler.GetValue(), 1.5);
  EXPECT_TRUE(r.handler.Commit("NaN"));
  EXPECT_EQ(r.handler.GetValue(), 1.5);
  EXPECT_TRUE(r.emitted.empty());
}

// A verifier that clamps to 0..10 and refuses 7.
struct Clamping : ywTextCtrlHandler<int> {
  bool Verify(int& v) override {
    if (v == 7) return false;
    v = std::min(std::max(v, 0), 10);
    return true;
  }
};

TEST(TextCtrlHandler, VerifyMayAdjustOrRefuse) {
  Clamping handler;
  EXPECT_TRUE(handler.Commit("25"));
  EXPECT_EQ(handler.GetText(), "10");
  EXPECT_FALSE(handler.Commit("7"));
  EXPECT_EQ(handler.GetValue(), 10);
}

}  // namespace
}  // namespace yoreva::ui
