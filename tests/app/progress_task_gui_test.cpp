#include "app/ProgressTask.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace yoreva::app {
namespace {

using yoreva::testing::TestFrame;

TEST(ProgressDialog, ReportsOutsideTheRangeStopAtItsEndsAndTheTasksResultOrErrorComesBack) {
  TestFrame frame;
  // Each report stands long enough for the dialog to show it; a bar moved past its range would
  // fail the test through the toolkit's assertion.
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
  const int result = RunWithProgressDialog<int>(frame.get(), "Working...", [&](const std::function<void(int)>& report) {
    for (int percent : {-5, 40, 150, 100}) {
      report(percent);
      pause();
    }
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(wxTopLevelWindows.size(), 1u) << "the dialog is gone";
  EXPECT_TRUE(frame->IsEnabled());

  EXPECT_THROW(RunWithProgressDialog<int>(frame.get(), "Working...",
                                          [&](const std::function<void(int)>&) -> int {
                                            pause();
                                            throw std::runtime_error("broken");
                                          }),
               std::runtime_error);
  EXPECT_TRUE(frame->IsEnabled());
}

}  // namespace
}  // namespace yoreva::app
