#include "core/engine/Barrier.h"
#include "core/engine/Core.h"
#include "support/GLTestRenderer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace yoreva::core {
namespace {

using namespace std::chrono_literals;

// Waits until `done` holds, for up to ten seconds.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(CoreGL, ARestartedEngineSetsUpAgainAndLeavesNoObjectBehind) {
  testing::LogCapture quiet;  // no "res:" pictures here
  Config config;
  // Made before the engine, so that the engine has stopped before it goes however the test ends.
  testing::GLTestRenderer renderer(24, 16);
  const std::shared_ptr<Core> core = Core::create(config);
  core->setRenderer(&renderer);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const int frames = renderer.frames;
    core->start();
    EXPECT_EQ(renderer.initializations, run);
    // The engine's own objects exist on its thread while it runs.
    bool set_up = false;
    Barrier checked(1);
    core->post([&] {
      const CoreRenderer& state = core->core_renderer();
      set_up = state.gl32 && glIsVertexArray(state.quad) && glIsTexture(state.white_texture.id) &&
               state.texture_names[0] == state.depth_texture.id;
      checked.CountDown();
    });
    checked.Wait();
    EXPECT_TRUE(set_up);
    // The first frame, without a session: the checkerboard.
    ASSERT_TRUE(eventually([&] { return renderer.frames > frames; }));
    const cv::Mat4b frame = renderer.last_frame();
    EXPECT_EQ(frame(15, 0), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(frame(15, 8), cv::Vec4b(214, 214, 214, 255));
    core->stop();
    EXPECT_EQ(renderer.left_after_release, 0);
  }
}

}  // namespace
}  // namespace yoreva::core
