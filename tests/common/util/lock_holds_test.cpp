#include "common/util/LockHolds.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

namespace yoreva::lock_holds {
namespace {

using ItemMutex = Counted<std::recursive_mutex>;
using SceneMutex = Counted<boost::shared_mutex>;

// The lock types of both libraries, in every mode and change of mode the program uses: one take,
// one hold, however it is taken; a recursive take is a second hold.
TEST(LockHolds, EachTakeIsOneHoldOfItsThreadUntilItsRelease) {
  ItemMutex item("icon");
  SceneMutex scene("scene");
  ASSERT_EQ(held(), 0);
  {
    std::lock_guard<ItemMutex> outer(item);
    std::unique_lock<ItemMutex> inner(item);
    EXPECT_EQ(held(), 2);
    boost::shared_lock<SceneMutex> shared(scene);
    EXPECT_EQ(held(), 3);
    // Another thread has holds of its own: it holds none of these, its failed try takes none,
    // and its shared take beside this thread's is one.
    std::thread([&] {
      EXPECT_EQ(held(), 0);
      EXPECT_FALSE(item.try_lock());
      EXPECT_EQ(held(), 0);
      EXPECT_TRUE(scene.try_lock_shared());
      EXPECT_EQ(held(), 1);
      scene.unlock_shared();
      EXPECT_EQ(held(), 0);
    }).join();
    inner.unlock();
    EXPECT_EQ(held(), 2);
  }
  EXPECT_EQ(held(), 0);
  {
    boost::upgrade_lock<SceneMutex> read(scene);
    EXPECT_EQ(held(), 1);
    {
      boost::upgrade_to_unique_lock<SceneMutex> write(read);
      EXPECT_EQ(held(), 1);
    }
    EXPECT_EQ(held(), 1);
    boost::unique_lock<SceneMutex> exclusive(std::move(read));
    EXPECT_EQ(held(), 1);
    boost::shared_lock<SceneMutex> downgraded(std::move(exclusive));
    EXPECT_EQ(held(), 1);
  }
  EXPECT_EQ(held(), 0);
  {
    boost::unique_lock<SceneMutex> deferred(scene, boost::defer_lock);
    EXPECT_TRUE(deferred.try_lock());
    EXPECT_EQ(held(), 1);
  }
  EXPECT_TRUE(item.try_lock());
  EXPECT_EQ(held(), 1);
  item.unlock();
  EXPECT_EQ(held(), 0);
}

// Work is recorded only on a thread that holds a counted lock, outside an exempt scope, with the
// lock that thread took first; a reset empties the record.
TEST(LockHolds, WorkIsRecordedOnlyUnderAHoldWithTheLockTakenFirst) {
  ItemMutex item("icon");
  SceneMutex scene("scene");
  reset();
  note_work("free");
  std::thread([&] {
    std::lock_guard<ItemMutex> hold(item);
    note_work("elsewhere");
  }).join();
  {
    boost::shared_lock<SceneMutex> outer(scene);
    std::lock_guard<ItemMutex> inner(item);
    {
      const Exempt exempt;
      note_work("exempt");
    }
    note_work("decoding");
  }
  note_work("free again");
  const Record r = record();
  EXPECT_EQ(r.count, 2);
  EXPECT_STREQ(r.work, "elsewhere");
  EXPECT_STREQ(r.lock, "icon");
  reset();
  {
    boost::shared_lock<SceneMutex> outer(scene);
    std::lock_guard<ItemMutex> inner(item);
    note_work("decoding");
  }
  EXPECT_EQ(record().count, 1);
  EXPECT_STREQ(record().work, "decoding");
  EXPECT_STREQ(record().lock, "scene");
  reset();
  EXPECT_EQ(record().count, 0);
  EXPECT_EQ(record().work, nullptr);
  EXPECT_EQ(record().lock, nullptr);
}

// Counting the exclusive holds only, a shared or upgradable hold is none, whatever work runs under
// it; the exclusive hold counts however it is reached (a take, a try, an upgrade), and a downgrade
// gives it back.
TEST(LockHolds, AnExclusiveOnlyMutexCountsItsExclusiveHoldsAlone) {
  Counted<boost::shared_mutex, Holds::exclusive> session("engine session");
  reset();
  {
    boost::shared_lock<decltype(session)> shared(session);
    EXPECT_EQ(held(), 0);
    note_work("drawing");
  }
  {
    boost::upgrade_lock<decltype(session)> read(session);
    EXPECT_EQ(held(), 0);
    note_work("drawing");
    {
      boost::upgrade_to_unique_lock<decltype(session)> write(read);
      EXPECT_EQ(held(), 1);
      note_work("freeing a session");
    }
    EXPECT_EQ(held(), 0);
    boost::unique_lock<decltype(session)> exclusive(std::move(read));
    EXPECT_EQ(held(), 1);
    boost::shared_lock<decltype(session)> downgraded(std::move(exclusive));
    EXPECT_EQ(held(), 0);
  }
  EXPECT_TRUE(session.try_lock());
  EXPECT_EQ(held(), 1);
  session.unlock();
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(record().count, 1);
  EXPECT_STREQ(record().work, "freeing a session");
  EXPECT_STREQ(record().lock, "engine session");
  reset();
}

// A hold given back on another thread than the one that took it leaves both counts wrong: the
// release is recorded.
TEST(LockHolds, AReleaseOnAThreadThatHoldsNoneIsRecorded) {
  SceneMutex scene("scene");
  reset();
  std::thread([&] { scene.lock_shared(); }).join();
  scene.unlock_shared();
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(record().count, 1);
  EXPECT_EQ(std::string(record().work), "a release of a lock taken on another thread");
  reset();
}

}  // namespace
}  // namespace yoreva::lock_holds
