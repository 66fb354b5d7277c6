/*
 * Runs GLTextureManager with a real worker thread and checks the life of a texture from request to
 * deletion. CreateTexture hands back a future, the thread uploads in its own context, and the name
 * becomes usable in the test's context because the two share objects. The created and deleted
 * signals record each name on that thread, so a test must synchronise through a future, drain or
 * stop before it reads the lists. Hooks and signals are connected in SetUp, before a test calls
 * start.
 */
#include "core/graphics/gl/GLGraphicsContext.h"
#include "core/graphics/gl/GLTextureManager.h"
#include "support/GLTestContext.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace yoreva::core {
namespace {

using namespace std::chrono_literals;

// A manager whose thread works in an offscreen context that shares with the test's.
class TextureManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.ok());
    worker = platform::glx::OffscreenContext::create(&gl.context());
    ASSERT_TRUE(worker);
    manager->activate = [this] {
      ++activations;
      return worker->make_current();
    };
    manager->deactivate = [this] { worker->done_current(); };
    manager->created.connect([this](std::uint32_t name) { created.push_back(name); });
    manager->deleted.connect([this](std::uint32_t name) { deleted.push_back(name); });
  }
  // The hooks and slots capture this and use worker and the lists, so the thread must have ended
  // before the members are destroyed.
  void TearDown() override { manager->stop(); }

  std::shared_ptr<ITexture> make(int cols = 4, int rows = 4) {
    auto future = manager->CreateTexture(cv::Size(cols, rows), cv::Mat(rows, cols, CV_8UC4, cv::Scalar(0, 0, 255, 255)),
                                         cv::Point(0, 0));
    // The time limit turns a stuck thread into a reported failure.
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  }
  // Waits until the thread has run everything queued so far.
  void drain() {
    // Jobs run in order on one thread, so once this marker has run, the jobs posted before it are
    // done and their writes are visible here.
    std::promise<void> done;
    manager->Post([&done] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  }

  testing::GLTestContext gl{16, 16};
  std::unique_ptr<platform::glx::OffscreenContext> worker;
  std::shared_ptr<GLTextureManager> manager = std::make_shared<GLTextureManager>();
  // Atomic because the hook counts on the texture thread while the test reads.
  std::atomic<int> activations{0};
  // Written on the texture thread, read after a drain or a stop.
  std::vector<std::uint32_t> created;
  std::vector<std::uint32_t> deleted;
};

TEST_F(TextureManagerTest, TexturesMadeOnTheThreadDrawInTheSharingContext) {
  manager->start();
  manager->start();
  // Neither 5 nor 3 is a power of two, so the stored size of 8 x 4 proves the padding.
  const std::shared_ptr<ITexture> texture = make(5, 3);
  ASSERT_TRUE(texture);
  const auto* gl_texture = dynamic_cast<const GLTexture*>(texture.get());
  ASSERT_NE(gl_texture, nullptr);
  EXPECT_EQ(created, std::vector<std::uint32_t>{gl_texture->id});
  // Padded to powers of two on the thread, visible here through the shared names.
  EXPECT_EQ(testing::GLTestContext::read_texture(gl_texture->id, CV_8UC4).size(), cv::Size(8, 4));

  GLGraphicsContext context;
  {
    testing::LogCapture quiet;
    context.initialize();
  }
  context.width = context.height = 16;
  // The picture fills its own canvas and both matrices are defaults, so the quad covers the frame
  // and opposite corners must show its colour. Padding sampled by mistake would darken the far
  // edge.
  context.draw_texture(texture.get(), Matrix3(), Matrix3(), 1);
  const cv::Mat4b frame = gl.read_pixels();
  EXPECT_EQ(frame(0, 0), cv::Vec4b(0, 0, 255, 255));
  EXPECT_EQ(frame(15, 15), cv::Vec4b(0, 0, 255, 255));
  context.release_resources();

  manager->stop();
  EXPECT_EQ(activations, 1);  // one thread for two starts
}

TEST_F(TextureManagerTest, TheLastReferenceDeletesTheNameOnce) {
  manager->start();
  std::shared_ptr<ITexture> texture = make();
  std::shared_ptr<ITexture> copy = texture;
  const std::uint32_t name = dynamic_cast<const GLTexture&>(*texture).id;
  texture.reset();
  // Without the wait, a deletion that was wrongly queued could still be pending when the list is
  // checked.
  drain();
  EXPECT_TRUE(deleted.empty());
  copy.reset();
  drain();
  EXPECT_EQ(deleted, std::vector<std::uint32_t>{name});
  EXPECT_FALSE(glIsTexture(name));
  manager->stop();
  // The sweep in stop must skip a name that was already deleted.
  EXPECT_EQ(deleted.size(), 1u);
}

TEST_F(TextureManagerTest, StopRunsQueuedJobsThenSweepsTheLiveNames) {
  manager->start();
  std::vector<std::shared_ptr<ITexture>> kept = {make(), make(), make()};
  std::atomic<int> ran{0};
  std::promise<void> hold;
  std::shared_future<void> held = hold.get_future().share();
  // Blocks the thread until all five counting jobs are queued, so stop is likely to meet a queue
  // that still holds work.
  manager->Post([held] { held.wait(); });
  for (int i = 0; i < 5; ++i) manager->Post([&ran] { ++ran; });
  hold.set_value();
  manager->stop();
  EXPECT_EQ(ran, 5);
  // Deleted in ascending order by the final sweep...
  std::vector<std::uint32_t> names;
  // The objects keep their ids after the GL names are gone, so the expected list can be built
  // after the stop.
  for (const auto& t : kept) names.push_back(dynamic_cast<const GLTexture&>(*t).id);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(deleted, names);
  for (std::uint32_t name : names) EXPECT_FALSE(glIsTexture(name));
  // ...and releasing them afterwards only destroys the objects.
  kept.clear();
  EXPECT_EQ(deleted, names);
}

TEST_F(TextureManagerTest, RequestsOutsideARunGetAnEmptyTextureAtOnce) {
  auto before = manager->CreateTexture(cv::Size(4, 4), cv::Mat(4, 4, CV_8UC4), cv::Point());
  // A zero wait only polls: the future must be ready on return, since no thread is there to fulfil
  // it later.
  EXPECT_EQ(before.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(before.get(), nullptr);
  manager->start();
  // A working run in between shows that the later refusal comes from the stop.
  EXPECT_TRUE(make());
  manager->stop();
  auto after = manager->CreateTexture(cv::Size(4, 4), cv::Mat(4, 4, CV_8UC4), cv::Point());
  EXPECT_EQ(after.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(after.get(), nullptr);
  // A stop without a run does nothing.
  manager->stop();
}

TEST_F(TextureManagerTest, AnUnsupportedPictureStillGivesANamedTexture) {
  manager->start();
  testing::LogCapture log;
  auto future = manager->CreateTexture(cv::Size(4, 4), cv::Mat(4, 4, CV_32FC1), cv::Point());
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const std::shared_ptr<ITexture> texture = future.get();
  ASSERT_TRUE(texture);
  // The name is generated even though the upload is refused, so the caller gets an object without
  // a picture rather than null.
  EXPECT_NE(dynamic_cast<const GLTexture&>(*texture).id, 0u);
  EXPECT_TRUE(log.has("Unsupported format"));
}

}  // namespace
}  // namespace yoreva::core
