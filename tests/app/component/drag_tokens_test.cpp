/*
 * Exercises the table that maps number tokens to shared objects. A ScopedDragToken registers an
 * object when built and removes it when destroyed or reset, while FindDragObject looks a token up
 * under a requested type. The object count is compared with a value taken at the start, so the
 * check does not assume an empty table.
 */
#include "app/component/DragTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yoreva::app {
namespace {

TEST(DragTokens, AnObjectIsFoundByItsTokenUntilReleased) {
  const std::size_t before = DragObjectCount();
  auto text = std::make_shared<std::string>("scene");
  DragToken token = 0;
  {
    ScopedDragToken held(text);
    token = held.get();
    EXPECT_NE(token, 0u);
    EXPECT_EQ(FindDragObject<std::string>(token), text);
    EXPECT_EQ(DragObjectCount(), before + 1);
    // Another type under the same token finds nothing.
    EXPECT_EQ(FindDragObject<int>(token), nullptr);
  }
  EXPECT_EQ(FindDragObject<std::string>(token), nullptr);
  EXPECT_EQ(DragObjectCount(), before);
  // The table kept the object alive only while the token was out.
  EXPECT_EQ(text.use_count(), 1);
}

TEST(DragTokens, TokensThatWereNeverHandedOutFindNothing) {
  ScopedDragToken held(std::make_shared<int>(7));
  // Zero, one, the neighbour of a live token and that token with its top bit flipped must all
  // miss, so a near guess is not enough.
  for (const DragToken forged : std::vector<DragToken>{0, 1, held.get() + 1, held.get() ^ 0x8000000000000000ull}) {
    EXPECT_EQ(FindDragObject<int>(forged), nullptr) << forged;
  }
  ReleaseDragObject(held.get() + 1);  // an unknown token is ignored
  EXPECT_NE(FindDragObject<int>(held.get()), nullptr);
}

TEST(DragTokens, EachRegistrationHasItsOwnToken) {
  auto object = std::make_shared<int>(1);
  ScopedDragToken a(object);
  ScopedDragToken b(object);
  EXPECT_NE(a.get(), b.get());
  ScopedDragToken moved(std::move(a));
  // Moving leaves zero behind, so the registration belongs to moved alone.
  EXPECT_EQ(a.get(), 0u);
  b.reset();
  EXPECT_EQ(FindDragObject<int>(b.get()), nullptr);
  EXPECT_EQ(FindDragObject<int>(moved.get()), object);
}

}  // namespace
}  // namespace yoreva::app

namespace yoreva::app {
namespace {

TEST(DragTokens, TheCurrentTokenOfAFormatIsTheNewestOneOut) {
  EXPECT_EQ(CurrentDragToken("SceneDataObject"), 0u);
  ScopedDragToken first(std::make_shared<int>(1), "SceneDataObject");
  ScopedDragToken other(std::make_shared<int>(2), "SongDataObject");
  {
    ScopedDragToken second(std::make_shared<int>(3), "SceneDataObject");
    EXPECT_EQ(CurrentDragToken("SceneDataObject"), second.get());
  }
  EXPECT_EQ(CurrentDragToken("SceneDataObject"), first.get());
  EXPECT_EQ(CurrentDragToken("SongDataObject"), other.get());
  // The newer token has already left its scope and the other format does not count, so nothing is
  // left for this format and the answer is zero.
  first.reset();
  EXPECT_EQ(CurrentDragToken("SceneDataObject"), 0u);
}

}  // namespace
}  // namespace yoreva::app
