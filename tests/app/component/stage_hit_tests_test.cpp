#include "app/component/StageHitTests.h"

#include "app/component/StageDataObjects.h"
#include "tests/app/component/StageFixtures.h"
#include "support/WorkUnderLocks.h"

#include <gtest/gtest.h>

namespace yoreva::app {
namespace {

class StageHitTest : public ::testing::Test {
 protected:
  testing::StageSong song;
};

TEST_F(StageHitTest, TheLaterOfTwoOverlappingIconsWinsAndATransparentPixelFallsThrough) {
  const auto below = song.AddIcon({0, 0, 200, 200}, song.Png("below.png", 100, 100));
  // Opaque on its left fifth only; the hit test widens the shape by ten pixels.
  const auto above = song.AddIcon({0, 0, 200, 200}, song.Png("above.png", 100, 100, {0, 0, 255, 255}, 20));
  EXPECT_EQ(FindIconAt(song.scene, {10, 100}), above);
  EXPECT_EQ(FindIconAt(song.scene, {150, 100}), below);
  EXPECT_EQ(FindIconAt(song.scene, {250, 100}), nullptr);
  EXPECT_EQ(FindIconAt(nullptr, {10, 100}), nullptr);
}

TEST_F(StageHitTest, ABlocksLeftAndTopEdgesAreInsideItsRightAndBottomEdgesOutside) {
  const auto block = song.AddBlock({100, 100, 200, 100}, 2);
  EXPECT_EQ(FindBlockAt(song.scene, {100, 100}), block);
  EXPECT_EQ(FindBlockAt(song.scene, {299.9f, 199.9f}), block);
  EXPECT_EQ(FindBlockAt(song.scene, {300, 150}), nullptr);
  EXPECT_EQ(FindBlockAt(song.scene, {200, 200}), nullptr);
  // Cells stack top to bottom: the lower half is the second cell, its bottom edge outside.
  const auto cells = song.Cells(block);
  EXPECT_EQ(FindBlockElementAt(song.scene, {150, 160}), cells[1]);
  EXPECT_EQ(FindBlockElementAt(song.scene, {150, 150}), cells[1]);
  EXPECT_EQ(FindBlockElementAt(song.scene, {150, 149.9f}), cells[0]);
  EXPECT_EQ(FindBlockElementAt(song.scene, {150, 200}), nullptr);
}

TEST_F(StageHitTest, OnlyTheUpperOfTwoBlocksIsSearchedForCells) {
  const auto lower = song.AddBlock({0, 0, 400, 400}, 1);
  const auto upper = song.AddBlock({100, 100, 100, 100}, 1);
  EXPECT_EQ(FindBlockAt(song.scene, {150, 150}), upper);
  EXPECT_EQ(FindBlockElementAt(song.scene, {150, 150}), song.Cells(upper)[0]);
  EXPECT_EQ(FindBlockElementAt(song.scene, {50, 50}), song.Cells(lower)[0]);
  // A cell that no longer covers its block leaves a gap: the point finds no cell, though the
  // lower block has one there.
  {
    core::ItemLock lock(*upper);
    core::ItemLock cell_lock(*upper->elements[0]);
    upper->elements[0]->set_rect(cell_lock, {100, 100, 100, 40});
  }
  EXPECT_EQ(FindBlockElementAt(song.scene, {150, 170}), nullptr);
}

TEST_F(StageHitTest, ADraggedCellGoesBeforeTheFirstCellWhoseCentreLiesBeyondThePoint) {
  const auto vertical = song.AddBlock({0, 0, 100, 300}, 3);  // centres at y 50, 150, 250
  const auto cells = song.Cells(vertical);
  struct Case {
    float y;
    std::shared_ptr<core::BlockElement> expected;
  } cases[] = {{0, cells[0]}, {49.9f, cells[0]}, {50, cells[1]}, {200, cells[2]}, {250, nullptr}, {900, nullptr}};
  for (const Case& c : cases) {
    // The other coordinate does not count.
    EXPECT_EQ(FindInsertBefore(cells, true, {5000, c.y}), c.expected) << c.y;
  }
  const auto horizontal = song.AddBlock({0, 400, 300, 100}, 3, false);
  EXPECT_EQ(FindInsertBefore(song.Cells(horizontal), false, {120, 0}), song.Cells(horizontal)[1]);
  EXPECT_EQ(FindInsertBefore({}, true, {0, 0}), nullptr);
}

TEST_F(StageHitTest, TheDragRecordCopiesTheCellsAndOrientationOfItsBlock) {
  const auto block = song.AddBlock({0, 0, 300, 100}, 3, false);
  const auto cells = song.Cells(block);
  const BlockElementDragData dragged(cells[1]);
  EXPECT_EQ(dragged.block, block);
  EXPECT_EQ(dragged.element, cells[1]);
  EXPECT_EQ(dragged.elements, cells);
  EXPECT_FALSE(dragged.vertical);
  {
    core::ItemLock lock(*block);
    block->set_element_count(lock, 1);
  }
  EXPECT_EQ(dragged.elements.size(), 3u);
}

// The pointer's icon is searched with each icon's shape copied under its lock and tested after:
// a thread that locks the icon meanwhile (the audio thread, firing it) never waits for the test
// of a large shape (its mask scaled to the rectangle and widened).
TEST_F(StageHitTest, AnIconsShapeIsTestedWithoutItsLock) {
  const auto icon = song.AddIcon({0, 0, 1920, 1080}, song.Png("wide.png", 1600, 900, {0, 0, 255, 255}, 800));
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { EXPECT_EQ(FindIconAt(song.scene, {1700, 500}), nullptr); }), "");
  EXPECT_EQ(FindIconAt(song.scene, {700, 500}), icon);
}

TEST(StageFileKinds, TheEndOfThePathDecidesLetterCaseIgnored) {
  struct Case {
    const wchar_t* path;
    bool image, sound, icon, block, effect;
  } cases[] = {
      {L"/in/IMG.PNG", true, false, false, false, false},
      {L"/in/moving.apng", true, false, false, false, false},
      {L"/in/x.png.txt", false, false, false, false, false},
      {L"/in/png", false, false, false, false, false},
      {L"/in/Kick.Wav", false, true, false, false, false},
      {L"/in/pad.OGG", false, true, false, false, false},
      {L"/in/one.yicn", false, false, true, false, false},
      {L"/in/row.YBLC", false, false, false, true, false},
      {L"/in/glow.yvfx", false, false, false, false, true},
      {L"res:shader/tint", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsImageFile(c.path), c.image) << c.path;
    EXPECT_EQ(IsSoundFile(c.path), c.sound) << c.path;
    EXPECT_EQ(IsIconFile(c.path), c.icon) << c.path;
    EXPECT_EQ(IsBlockFile(c.path), c.block) << c.path;
    EXPECT_EQ(IsVisualEffectFile(c.path), c.effect) << c.path;
  }
}

}  // namespace
}  // namespace yoreva::app
