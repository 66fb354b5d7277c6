/*
 * Checks that a batch loads each distinct entry once and hands the result to everyone who asked
 * for it. Requests are collected first, then load_requests drains them, from one thread or from
 * several at once.
 */
#include "core/model/ResourceLoadBatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace yoreva::core {
namespace {

// The tests tell containers apart by instance, so this one needs no contents.
struct Container : Resource {
  ResourceEntry location() const override { return {}; }
};

struct Medium {
  std::wstring path;
};

// Keeps the entry's path, so a callback can check that it got the right medium.
std::shared_ptr<Medium> load_medium(const ResourceEntry& entry) { return std::make_shared<Medium>(Medium{entry.path}); }

TEST(ResourceLoadBatchTest, OneLoadPerDistinctEntryCallbacksInOrder) {
  auto a = std::make_shared<Container>();
  auto b = std::make_shared<Container>();
  ResourceLoadBatch<Medium> batch;
  std::vector<int> order;
  for (int i = 0; i < 10; ++i) {
    batch.request({a, L"files/pic"}, [&order, i](std::shared_ptr<Medium> m) {
      EXPECT_EQ(m->path, L"files/pic");
      order.push_back(i);
    });
  }
  batch.request({b, L"files/pic"}, nullptr);  // another container: another medium; empty callback skipped
  batch.request({a, L"files/other"}, [](std::shared_ptr<Medium>) {});
  // Ten requests for one entry share a slot: twelve requests, three loads.
  EXPECT_EQ(batch.size(), 3u);

  int loads = 0;
  int steps = 0;
  load_requests(
      batch,
      [&](const ResourceEntry& e) {
        ++loads;
        return load_medium(e);
      },
      [&] { ++steps; });
  EXPECT_EQ(loads, 3);
  // The progress step comes once per entry, also for the one with no callback.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(batch.size(), 0u);
  load_requests(batch, load_medium, nullptr);  // empty: nothing
}

TEST(ResourceLoadBatchTest, SeveralDrainersTakeWholeEntries) {
  auto c = std::make_shared<Container>();
  ResourceLoadBatch<Medium> batch;
  // Atomic, because callbacks run on whichever worker drains the entry.
  std::atomic<int> delivered{0};
  constexpr int kEntries = 200;
  for (int i = 0; i < kEntries; ++i) {
    for (int j = 0; j < 3; ++j) batch.request({c, std::to_wstring(i)}, [&](std::shared_ptr<Medium>) { ++delivered; });
  }
  std::atomic<int> loads{0};
  auto drain = [&] {
    load_requests(
        batch,
        [&](const ResourceEntry& e) {
          ++loads;
          return load_medium(e);
        },
        nullptr);
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) workers.emplace_back(drain);
  for (auto& w : workers) w.join();
  // 200 loads for 600 callbacks: no entry was taken by two workers, and none was lost.
  EXPECT_EQ(loads.load(), kEntries);
  EXPECT_EQ(delivered.load(), 3 * kEntries);
}

}  // namespace
}  // namespace yoreva::core
