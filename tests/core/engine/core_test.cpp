#include "core/engine/Barrier.h"
#include "core/engine/Core.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/graphics/gl/IRenderer.h"
#include "core/graphics/gl/ITextureManager.h"

#include "common/logger/LogSinks.h"
#include "common/logger/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::core {
namespace {

// Writes down what the engine draws, in order, together with the posted tasks.
class EventLog {
 public:
  void add(const std::string& event) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(event);
    }
    changed_.notify_all();
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  int count(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& e : events_) n += e == event;
    return n;
  }
  // Waits until `event` has been seen `n` times; false after a generous timeout.
  bool wait_for(const std::string& event, int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      int seen = 0;
      for (const auto& e : events_) seen += e == event;
      return seen >= n;
    });
  }
  // Waits until `event` follows the last `mark`; false after a generous timeout.
  bool wait_after(const std::string& mark, const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      const auto at = std::find(events_.rbegin(), events_.rend(), mark);
      return at != events_.rend() && std::find(events_.rbegin(), at, event) != at;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

class RecordingContext : public IGraphicsContext {
 public:
  explicit RecordingContext(EventLog& log) : log_(log) {}
  cv::Size size() const override { return {1920, 1080}; }
  void draw_texture(ITexture*, const Matrix3&, const Matrix3&, float) const override { log_.add("draw_texture"); }
  void draw_gray_texture(ITexture*, const Matrix3&, const Matrix3&, float) const override {
    log_.add("draw_gray_texture");
  }
  void draw_edge(const Matrix3&, const Color&, float, int) const override { log_.add("draw_edge"); }
  void draw_rect(const Matrix3&, const Color&, float) const override { log_.add("draw_rect"); }
  void draw_rect_points(const Matrix3&, const Color&, float, float) const override { log_.add("draw_rect_points"); }
  void fill_rect(const Matrix3&, const Color&) const override { log_.add("fill_rect"); }
  void draw_background(bool mirror) const override { log_.add(mirror ? "background mirrored" : "background"); }
  void draw_grab(std::shared_ptr<GrabAction>) const override { log_.add("draw_grab"); }
  void draw_hand(const Matrix3&, const Hand&) const override { log_.add("draw_hand"); }
  ITexture* texture(unsigned) const override { return nullptr; }

 private:
  EventLog& log_;
};

class RecordingRenderer : public IRenderer {
 public:
  explicit RecordingRenderer(EventLog& log) : log_(log), context_(log) {}
  bool Initialize() override {
    log_.add("Initialize");
    return true;
  }
  void ReleaseGL() override { log_.add("ReleaseGL"); }
  IGraphicsContext* BeginFrame(int state) override {
    log_.add("BeginFrame " + std::to_string(state));
    return current ? &context_ : nullptr;
  }
  bool EndFrame(int state) override {
    log_.add("EndFrame " + std::to_string(state));
    return true;
  }
  IGraphicsContext* BeginSecondaryFrame(int) override { return nullptr; }
  void EndSecondaryFrame(int) override {}

  bool current = true;  // whether the context can be made current

 private:
  EventLog& log_;
  RecordingContext context_;
};

class CoreTest : public ::testing::Test {
 protected:
  void TearDown() override { core->stop(); }

  // Runs a task on the engine thread and waits for it: everything queued before has run.
  void sync() {
    Barrier done(1);
    core->post([&] { done.CountDown(); });
    done.Wait();
  }

  Config config;
  EventLog log;
  RecordingRenderer renderer{log};
  std::shared_ptr<Core> core = Core::create(config);
};

TEST_F(CoreTest, TasksPostedBeforeStartRunInOrderOnTheEngineThreadBeforeTheFirstFrame) {
  // Shared with the task, which the engine may run after a body that ended early.
  const auto task_thread = std::make_shared<std::uint32_t>(0);
  core->setRenderer(&renderer);
  core->post([this, task_thread] {
    log.add("task 1");
    *task_thread = Core::current_thread_id();
    // Posted from a running task: runs in the same drain, before the frame.
    core->post([this] { log.add("task 4"); });
  });
  core->post([&] { log.add("task 2"); });
  core->post([&] { log.add("task 3"); });
  EXPECT_EQ(core->engine_thread_id(), 0u);

  core->start();
  ASSERT_TRUE(log.wait_for("EndFrame 0", 1));
  const std::vector<std::string> expected = {"Initialize", "task 1", "task 2",     "task 3",
                                             "task 4",     "BeginFrame 0", "background", "EndFrame 0"};
  EXPECT_EQ(log.events(), expected);
  EXPECT_NE(*task_thread, 0u);
  EXPECT_EQ(*task_thread, core->engine_thread_id());
  EXPECT_NE(*task_thread, Core::current_thread_id());

  core->stop();
  EXPECT_EQ(core->engine_thread_id(), 0u);
}

TEST_F(CoreTest, WakesBeforeTheEngineLooksGiveOneFrame) {
  core->setRenderer(&renderer);
  core->wake();
  core->wake();
  core->start();  // the set-up asks for a frame too
  ASSERT_TRUE(log.wait_for("EndFrame 0", 1));
  sync();
  EXPECT_EQ(log.count("EndFrame 0"), 1);

  // While the engine is busy in a task, three wakes give one more frame. The task's gate is shared
  // with it: the engine may run it after a body that ended early.
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
  };
  const auto gate = std::make_shared<Gate>();
  core->post([gate] {
    std::unique_lock<std::mutex> lock(gate->m);
    gate->cv.wait(lock, [&] { return gate->release; });
  });
  core->wake();
  core->wake();
  core->wake();
  {
    std::lock_guard<std::mutex> lock(gate->m);
    gate->release = true;
  }
  gate->cv.notify_all();
  ASSERT_TRUE(log.wait_for("EndFrame 0", 2));
  sync();
  EXPECT_EQ(log.count("EndFrame 0"), 2);
}

TEST_F(CoreTest, StopRunsQueuedTasksReleasesGlAndJoinsOnce) {
  core->setRenderer(&renderer);
  core->start();
  core->post([&] { log.add("task 5"); });
  core->post([&] { log.add("task 6"); });
  core->stop();
  auto events = log.events();
  ASSERT_GE(events.size(), 3u);
  const std::vector<std::string> tail(events.end() - 3, events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"task 5", "task 6", "ReleaseGL"}));
  EXPECT_EQ(log.count("ReleaseGL"), 1);

  core->stop();  // a second stop does nothing
  EXPECT_EQ(log.count("ReleaseGL"), 1);

  // A new start makes a new engine thread with a new set-up.
  core->start();
  core->stop();
  EXPECT_EQ(log.count("Initialize"), 2);
  EXPECT_EQ(log.count("ReleaseGL"), 2);
}

TEST_F(CoreTest, StartWithoutRendererDrawsNothingAndASecondStartDoesNothing) {
  std::shared_ptr<Core> idle = Core::create(config);
  idle->stop();  // never started: returns at once

  core->start();
  const auto first = core->engine_thread_id();
  core->start();
  EXPECT_EQ(core->engine_thread_id(), first);
  core->wake();
  sync();
  core->stop();
  EXPECT_TRUE(log.events().empty());
}

TEST_F(CoreTest, SettingsChangesDrawTheBackgroundMirroredAsSet) {
  core->setRenderer(&renderer);
  core->start();
  ASSERT_TRUE(log.wait_for("background", 1));

  config.change([](Config::Settings& s) { s.mirror.main = true; });
  ASSERT_TRUE(log.wait_for("background mirrored", 1));

  // A context that cannot be made current draws nothing.
  renderer.current = false;
  config.changed(false);
  ASSERT_TRUE(log.wait_for("BeginFrame 0", 3));
  sync();
  EXPECT_EQ(log.count("EndFrame 0"), 2);
}

TEST_F(CoreTest, SettingsChangedByTheGuiThreadWhileTheEngineDraws) {
  core->setRenderer(&renderer);
  core->start();
  // The GUI thread flips the mirror while every change draws a frame that reads it.
  std::thread gui([&] {
    for (int i = 0; i < 200; ++i) {
      config.change([i](Config::Settings& s) {
        s.mirror.main = i % 2 == 1;
        s.diff.gain = static_cast<float>(i);
      });
    }
  });
  gui.join();
  // A frame that begins after the last change: the engine draws only between its task runs,
  // so a frame that ends after a task of this thread began after it. (Tasks posted while the
  // engine runs tasks run in the same turn, so two syncs in a row do not wait for a frame.)
  core->post([&] {
    log.add("after the changes");
    core->wake();
  });
  ASSERT_TRUE(log.wait_after("after the changes", "EndFrame 0"));
  const auto events = log.events();
  std::string last;
  for (const auto& e : events)
    if (e.rfind("background", 0) == 0) last = e;
  EXPECT_EQ(last, "background mirrored");  // the last value, 199
  EXPECT_EQ(config.settings().diff.gain, 199.0f);
}

TEST_F(CoreTest, SettingsConnectionEndsWithTheEngine) {
  core.reset();
  EXPECT_NO_THROW(config.changed(true));
  EXPECT_EQ(config.changed.num_slots(), 0u);
  core = Core::create(config);
}

TEST_F(CoreTest, AccessorsOfSessionTextureManagerAndAudioFormat) {
  EXPECT_EQ(core->GetSession(), nullptr);
  EXPECT_EQ(core->getShared(), nullptr);
  EXPECT_TRUE(core->sampler());
  EXPECT_TRUE(core->midi_tracker());

  struct NoTextures : ITextureManager {
    std::future<std::shared_ptr<ITexture>> CreateTexture(cv::Size, cv::Mat, cv::Point) override { return {}; }
    void Post(std::function<void()>) override {}
  };
  auto manager = std::make_shared<NoTextures>();
  core->setShared(manager);
  EXPECT_EQ(core->getShared(), manager);

  std::vector<AudioInfo> seen;
  boost::signals2::scoped_connection connection =
      core->ConnectWithCurrent([&](const AudioInfo& info) { seen.push_back(info); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], AudioInfo(0, 0, 44100, 44100));
  EXPECT_TRUE(connection.connected());
}

TEST(BarrierTest, WaitReturnsAfterTheLastCountDownAndMayDestroyTheBarrierAtOnce) {
  // The waiter releases the barrier while a worker may still be inside CountDown; the sanitizer
  // builds see any touch of the released barrier. What the workers wrote before counting down
  // is plain memory: only the barrier orders it before the waiter's read.
  for (int i = 0; i < 200; ++i) {
    const int count = 1 + i % 2;
    auto barrier = std::make_unique<Barrier>(count);
    Barrier* raw = barrier.get();
    int written[2] = {0, 0};
    std::vector<std::thread> workers;
    for (int w = 0; w < count; ++w) {
      workers.emplace_back([raw, &written, w] {
        written[w] = 1;
        raw->CountDown();
      });
    }
    barrier->Wait();
    EXPECT_EQ(written[0] + written[1], count) << "Wait returned before the last count down";
    barrier.reset();
    for (auto& worker : workers) worker.join();
  }
}

TEST(CoreLog, StartLogsTheFloatModesBeforeAndAfterSettingThem) {
  std::ostringstream out;
  auto sink = log::install_stdout_sink(out);
  Config config;
  auto core = Core::create(config);
  core->start();
  core->stop();
  log::remove_sink(sink);

  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string ftz = "_MM_GET_FLUSH_ZERO_MODE() == _MM_FLUSH_ZERO_ON => ";
  const std::string daz = "_MM_GET_DENORMALS_ZERO_MODE() == _MM_DENORMALS_ZERO_ON => ";
  ASSERT_EQ(lines.size(), 5u) << out.str();
  // The earlier values are whatever the new thread inherited.
  EXPECT_TRUE(lines[0] == ftz + "0" || lines[0] == ftz + "1") << lines[0];
  EXPECT_TRUE(lines[1] == daz + "0" || lines[1] == daz + "1") << lines[1];
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], ftz + "1");
  EXPECT_EQ(lines[4], daz + "1");
}

TEST(CoreFloatModes, EngineThreadFlushesDenormalsToZero) {
  Config config;
  auto core = Core::create(config);
  core->start();
  volatile float tiny = 1e-38f;
  float result = -1;
  Barrier done(1);
  core->post([&] {
    result = tiny * 1e-3f;  // a denormal result on a thread without flush-to-zero
    done.CountDown();
  });
  done.Wait();
  core->stop();
  EXPECT_EQ(result, 0.0f);
}

}  // namespace
}  // namespace yoreva::core
