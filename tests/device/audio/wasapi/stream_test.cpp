#include "device/audio/wasapi/YorevaWasapiStream.h"

#include "device/audio/wasapi/WasapiTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <regex>

namespace yoreva::device::audio::wasapi {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class WasapiStreamTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    output = std::make_unique<WasapiDevice>(endpoint(pw::kVirtualOutputId), false);
    input = std::make_unique<WasapiDevice>(endpoint(pw::kVirtualInputId), false);
  }
  std::unique_ptr<WasapiDevice> output;
  std::unique_ptr<WasapiDevice> input;
  FakeEngine engine;
};

int count_of(const std::string& text, const std::string& line) {
  int n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

TEST_F(WasapiStreamTest, AnOutputOnlyStreamCallsTheEngineOncePerPeriod) {
  yoreva::testing::LogCapture log;
  std::atomic<int> levels{0};
  float level = 0;
  auto stream = std::make_unique<WasapiStream>(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
  EXPECT_EQ(stream->GetInputStatus().state, 0);
  EXPECT_EQ(stream->GetOutputStatus().state, 1);
  const WasapiStreamInfo& info = stream->GetInfo();
  EXPECT_EQ(info.input_channels, 0);
  EXPECT_EQ(info.input_sample_rate, 0);
  EXPECT_EQ(info.output_channels, 2);
  EXPECT_EQ(info.output_sample_rate, 48000);
  EXPECT_EQ(info.output_sample_format, 5);
  EXPECT_EQ(info.output_buffer_frames, 960u);
  EXPECT_NE(stream->GetOutputSessionControl(), nullptr);
  auto c = stream->ConnectOutputLevel([&](float peak) {
    level = peak;
    ++levels;
  });
  stream->SetCallback(&engine);
  ASSERT_TRUE(engine.wait_outputs(20));
  stream->SetCallback(nullptr);
  c.disconnect();
  const auto stopping = std::chrono::steady_clock::now();
  stream.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 200ms);  // the stop is served within one wait
  EXPECT_EQ(level, 0.5f);
  for (std::uint32_t frames : engine.output_frames()) EXPECT_EQ(frames, 480u);
  EXPECT_GE(levels.load(), 20);
  EXPECT_TRUE(log.has("[wasapi] Creating Audio Stream"));
  EXPECT_TRUE(log.has("[wasapi] output latency 20.000000 ms"));

  // The device got the silent pre-roll, then what the engine wrote, then silence once detached.
  const pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
  ASSERT_GE(got.frames(), 960u + 20 * 480u);
  EXPECT_EQ(got.sample(0, 0), 0.0f);
  const std::size_t engine_frames = engine.output_frames().size() * 480;
  for (std::uint64_t f = 0; f < engine_frames; f += 7) {
    ASSERT_EQ(got.sample(960 + f, 0), FakeEngine::value(0, f)) << f;
    ASSERT_EQ(got.sample(960 + f, 1), FakeEngine::value(1, f)) << f;
  }
}

TEST_F(WasapiStreamTest, ExclusiveStreamsConvertBothWays) {
  const WasapiDevice out(endpoint(pw::kVirtualOutputId), true);
  const WasapiDevice in(endpoint(pw::kVirtualInputId), true);
  const auto int16 = std::make_shared<const WasapiFormatInfo>(2, 48000, 1);
  const auto int24 = std::make_shared<const WasapiFormatInfo>(1, 48000, 2);
  float input_level = 0;
  {
    WasapiStream stream(true, const_cast<WasapiDevice*>(&in), int24, const_cast<WasapiDevice*>(&out), int16, 100000, 50000);
    EXPECT_EQ(stream.GetInputStatus().state, 1);
    EXPECT_EQ(stream.GetOutputStatus().state, 1);
    EXPECT_EQ(stream.GetInfo().input_buffer_frames, 480u);
    EXPECT_EQ(stream.GetInfo().output_buffer_frames, 240u);
    EXPECT_EQ(stream.GetInfo().input_sample_format, 2);
    auto c = stream.ConnectInputLevel([&](float peak) { input_level = std::max(input_level, peak); });
    stream.SetCallback(&engine);
    ASSERT_TRUE(engine.wait_outputs(30));
    stream.SetCallback(nullptr);
  }
  for (std::uint32_t frames : engine.output_frames()) EXPECT_EQ(frames, 240u);
  EXPECT_GT(engine.inputs(), 5);
  EXPECT_NEAR(engine.input_peak(), 0.5f, 0.01f);
  EXPECT_NEAR(input_level, 0.5f, 0.01f);
  const pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
  ASSERT_GT(got.frames(), 240u + 10 * 240u);
  EXPECT_EQ(got.format.Format.wBitsPerSample, 16);
  EXPECT_FLOAT_EQ(got.sample(240, 0), 8191.0f / 32768);  // 0.25 x 32767, truncated
  EXPECT_FLOAT_EQ(got.sample(241, 1), -16383.0f / 32768);
}

TEST_F(WasapiStreamTest, WithoutACallbackTheOutputIsSilentAndItsLevelZero) {
  std::vector<float> levels;
  std::mutex mutex;
  {
    WasapiStream stream(false, input.get(), input->GetDefaultFormat(), output.get(), output->GetDefaultFormat(), 0, 0);
    auto o = stream.ConnectOutputLevel([&](float peak) {
      std::lock_guard<std::mutex> lock(mutex);
      levels.push_back(peak);
    });
    float in_peak = 0;
    auto i = stream.ConnectInputLevel([&](float peak) { in_peak = std::max(in_peak, peak); });
    std::this_thread::sleep_for(120ms);
    o.disconnect();
    i.disconnect();
    EXPECT_NEAR(in_peak, 0.5f, 0.01f);
  }
  ASSERT_GE(levels.size(), 5u);
  for (float l : levels) EXPECT_EQ(l, 0.0f);
  const pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
  for (std::uint64_t f = 0; f < got.frames(); ++f) ASSERT_EQ(got.sample(f, 0), 0.0f);
}

TEST_F(WasapiStreamTest, ASideThatFailsLeavesTheOtherWorking) {
  yoreva::testing::LogCapture log;
  {
    pw::testing::inject_failure("IAudioClient::GetService(IAudioCaptureClient)", platform::com::E_NOINTERFACE);
    WasapiStream stream(false, input.get(), input->GetDefaultFormat(), output.get(), output->GetDefaultFormat(), 0, 0);
    EXPECT_EQ(stream.GetInputStatus().state, 2);
    EXPECT_EQ(stream.GetInputStatus().hr, platform::com::E_NOINTERFACE);
    EXPECT_NE(stream.GetInputSessionControl(), nullptr);  // got before the capture client
    EXPECT_EQ(stream.GetInfo().input_channels, 0);
    EXPECT_EQ(stream.GetOutputStatus().state, 1);

    pw::testing::inject_failure("IAudioClient::Start", static_cast<HRESULT>(0x88890004u));
    WasapiStream second(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
    EXPECT_EQ(second.GetOutputStatus().state, 2);
    EXPECT_EQ(second.GetOutputStatus().hr, static_cast<HRESULT>(0x88890004u));

    pw::testing::inject_failure("IAudioClient::Initialize", pw::AUDCLNT_E_UNSUPPORTED_FORMAT);
    WasapiStream third(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
    EXPECT_EQ(third.GetOutputStatus().state, 2);
  }
  EXPECT_TRUE(log.has("[wasapi] Failed to get IAudioCaptureClient. hr=80004002"));
  EXPECT_TRUE(log.has("[wasapi] Failed to start output client. hr=88890004"));
  EXPECT_TRUE(log.has("[wasapi] Failed to initialize output client. hr=88890008"));
}

// Without events the thread could not be stopped: no side is opened and no thread runs.
TEST_F(WasapiStreamTest, AFailedEventCreationReportsAnErrorAndStartsNoThread) {
  pw::testing::inject_failure("CreateEvent", platform::com::E_FAIL);
  const auto start = std::chrono::steady_clock::now();
  {
    WasapiStream stream(false, input.get(), input->GetDefaultFormat(), output.get(), output->GetDefaultFormat(), 0, 0);
    EXPECT_EQ(stream.GetInputStatus().state, 2);
    EXPECT_EQ(stream.GetOutputStatus().state, 2);
    EXPECT_EQ(pw::testing::live_clients(), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

// The log is read once the stream thread has ended.
TEST_F(WasapiStreamTest, AStalledDeviceIsReportedBusyOnceASecond) {
  yoreva::testing::LogCapture log;
  auto stream = std::make_unique<WasapiStream>(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
  stream->SetCallback(&engine);
  ASSERT_TRUE(engine.wait_outputs(2));
  pw::testing::set_paused(pw::kVirtualOutputId, true);
  std::this_thread::sleep_for(1300ms);
  pw::testing::set_paused(pw::kVirtualOutputId, false);
  const std::size_t before = engine.output_frames().size();
  EXPECT_TRUE(engine.wait_outputs(before + 3));
  stream->SetCallback(nullptr);
  stream.reset();
  EXPECT_EQ(count_of(log.text(), "[wasapi] busy"), 1);
}

// A wait that fails returns at once; the thread pauses longer each time instead of spinning.
TEST_F(WasapiStreamTest, FailedWaitsBackOff) {
  yoreva::testing::LogCapture log;
  auto stream = std::make_unique<WasapiStream>(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
  stream->SetCallback(&engine);
  pw::testing::inject_failure("WaitForMultipleObjects", platform::com::E_FAIL, -1);
  std::this_thread::sleep_for(400ms);
  pw::testing::clear_failures();
  const std::size_t before = engine.output_frames().size();
  EXPECT_TRUE(engine.wait_outputs(before + 3));
  stream->SetCallback(nullptr);
  stream.reset();
  const int busy = count_of(log.text(), "[wasapi] busy");
  EXPECT_GE(busy, 3);
  EXPECT_LE(busy, 8);  // 10, 20, 40, 80, 160 ms...
}

}  // namespace
}  // namespace yoreva::device::audio::wasapi
