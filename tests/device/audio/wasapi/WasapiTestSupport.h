#pragma once
// Virtual endpoints for the WASAPI driver's tests, and a stand-in engine that fills every output
// buffer with a known signal and remembers what it was given.
#include "core/stream/Stream.h"
#include "platform/wasapi/MMDevice.h"
#include "platform/wasapi/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::device::audio::wasapi::testing {

namespace pw = platform::wasapi;

// Each test starts and ends with the layer's two virtual endpoints only, in real time.
class VirtualAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { pw::testing::reset(); }
  void TearDown() override { pw::testing::reset(); }
};

inline pw::ComPtr<pw::IMMDevice> endpoint(const std::wstring& id) {
  pw::ComPtr<pw::IMMDeviceEnumerator> e;
  platform::com::CoCreateInstance(pw::CLSID_MMDeviceEnumerator, nullptr, platform::wasapi::CLSCTX_ALL, pw::IID_IMMDeviceEnumerator,
                                  platform::wasapi::out(e));
  pw::ComPtr<pw::IMMDevice> d;
  e->GetDevice(id.c_str(), &d);
  return d;
}

// A virtual render endpoint that opens exactly the formats `accepts` lets through in exclusive mode.
inline pw::testing::EndpointSpec output_spec(const std::wstring& id, std::function<bool(const pw::WAVEFORMATEXTENSIBLE&)> accepts) {
  pw::testing::EndpointSpec spec = pw::testing::virtual_output_spec();
  spec.id = id;
  spec.name = L"Test " + id;
  spec.exclusive_formats = std::move(accepts);
  spec.oem_format.clear();
  return spec;
}

inline std::vector<pw::BYTE> bytes_of(const pw::WAVEFORMATEXTENSIBLE& f) {
  const auto* p = reinterpret_cast<const pw::BYTE*>(&f);
  return {p, p + sizeof f};
}

// How many times `line` occurs in `text` (a captured log).
inline int count_of(const std::string& text, const std::string& line) {
  int n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// Fills row c of every output buffer with the value (c + 1) x 0.25 x (-1)^frame, counting calls.
class FakeEngine : public AudioCallbackInterface {
 public:
  void audioInputCallback(const core::AudioInfo&, const core::AudioInterleavedBuffer& input) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++inputs_;
    for (std::uint32_t i = 0; i < input.channels * input.frames; ++i) input_peak_ = std::max(input_peak_, std::abs(input.data[i]));
  }
  void audioOutputCallback(const core::AudioInfo&, core::AudioBuffer& output) override {
    for (std::uint32_t c = 0; c < output.channels; ++c) {
      for (std::uint32_t f = 0; f < output.frames; ++f) output.channel(c)[f] = value(c, f);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(output.frames);
  }
  static float value(std::uint32_t channel, std::uint64_t frame) { return (frame % 2 ? -0.25f : 0.25f) * (channel + 1); }

  std::vector<std::uint32_t> output_frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  int inputs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputs_;
  }
  float input_peak() {
    std::lock_guard<std::mutex> lock(mutex_);
    return input_peak_;
  }
  // Waits until `n` output buffers were asked for.
  bool wait_outputs(std::size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    return eventually([&] { return output_frames().size() >= n; }, limit);
  }
  // Waits until `n` input buffers were given.
  bool wait_inputs(int n) {
    return eventually([&] { return inputs() >= n; });
  }
  // Steps the stepped endpoint `id` a period at a time until the engine was asked for `n`
  // output buffers in all, each step waiting for the buffer it brings.
  bool step_outputs(const std::wstring& id, std::size_t n) {
    for (std::size_t k = output_frames().size(); k < n; ++k) {
      if (pw::testing::step(id) != 1 || !wait_outputs(k + 1)) return false;
    }
    return true;
  }
  // The same for input buffers.
  bool step_inputs(const std::wstring& id, int n) {
    for (int k = inputs(); k < n; ++k) {
      if (pw::testing::step(id) != 1 || !wait_inputs(k + 1)) return false;
    }
    return true;
  }

  // True once `condition` holds; false after `limit`.
  static bool eventually(const std::function<bool()>& condition,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint32_t> frames_;
  int inputs_ = 0;
  float input_peak_ = 0;
};

}  // namespace yoreva::device::audio::wasapi::testing
