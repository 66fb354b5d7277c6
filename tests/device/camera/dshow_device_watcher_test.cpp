// The device watcher on the capture layer's notifications.
#include "device/camera/LayerReset.h"
#include "device/camera/dshow/DshowDeviceWatcher.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace yoreva::device::camera::dshow {
namespace {

namespace layer = platform::dshow;

TEST(DshowDeviceWatcher, EmitsTheListAfterArrivalAndRemovalOnly) {
  LayerReset reset;
  testing::LogCapture log;
  std::atomic<int> emitted{0};
  std::atomic<std::size_t> last_size{0};
  auto watcher = std::make_unique<DshowDeviceWatcher>();
  const auto watcher_thread = std::this_thread::get_id();
  std::atomic<bool> on_other_thread{true};
  watcher->devices_changed.connect([&](const std::vector<std::shared_ptr<DshowDeviceInfo>>& list) {
    last_size = list.size();
    if (std::this_thread::get_id() == watcher_thread) on_other_thread = false;
    ++emitted;
  });
  // The watcher handles the notifications in the order they were posted: once the list of
  // the n-th emitting one came, every earlier notification was handled.
  auto emitted_reaches = [&](int n) {
    for (int i = 0; i < 1000 && emitted < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return emitted.load() == n;
  };

  layer::testing::post_device_change(layer::DBT_DEVNODES_CHANGED, nullptr, 0);
  layer::testing::post_device_change(layer::DBT_DEVICEARRIVAL, nullptr, 0);  // no record: nothing
  const layer::DEV_BROADCAST_HDR volume{sizeof(layer::DEV_BROADCAST_HDR), layer::DBT_DEVTYP_VOLUME, 0};
  layer::testing::post_device_change(layer::DBT_DEVICEARRIVAL, &volume, sizeof volume);
  EXPECT_TRUE(emitted_reaches(1));  // another kind of record still lists anew, without its path
  EXPECT_TRUE(log.has("OnDeviceChange 7"));

  layer::testing::plug({L"\\\\?\\virtual#test#w", L"Plugged", {}, true, true});
  EXPECT_TRUE(emitted_reaches(2));
  EXPECT_EQ(last_size, 2u);
  EXPECT_TRUE(log.has("OnDeviceChange arrival\n\\\\?\\virtual#test#w\n"));
  layer::testing::unplug(L"\\\\?\\virtual#test#w");
  EXPECT_TRUE(emitted_reaches(3));
  EXPECT_EQ(last_size, 1u);
  EXPECT_TRUE(log.has("OnDeviceChange remove\n\\\\?\\virtual#test#w\n"));
  EXPECT_TRUE(on_other_thread);

  const auto start = std::chrono::steady_clock::now();
  watcher.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(log.has("OnCreate"));
  EXPECT_TRUE(log.has("OnDestroy"));
  // The window's registration went with it: a later arrival reaches no one.
  layer::testing::plug({L"\\\\?\\virtual#test#x", L"Late", {}, true, true});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(emitted, 3);
}

}  // namespace
}  // namespace yoreva::device::camera::dshow
