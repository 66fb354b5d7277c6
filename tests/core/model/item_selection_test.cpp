/*
 * Runs the selection template on small fake items and checks that its ordered list and its
 * per-kind collections agree after changes. A selection is changed by adding, removing or
 * toggling, or is built by FromItems or Clone, and its public members are then read back. Elements
 * tie the kinds together: selecting one also marks its block, without listing that block. Where a
 * step must change nothing, the selection is compared with a copy taken earlier.
 */
#include "core/model/ItemSelection.h"

#include <gtest/gtest.h>

#include "ItemTestSupport.h"
#include "core/model/Model.h"

namespace yoreva::core {
namespace {

using testing::TestLockable;

// Stand-ins for the three selectable kinds: what the selection asks of them is their dynamic
// type, clone() and, for an element, the weak reference to its block.
struct FakeIcon : TestLockable, ItemImpl {
  explicit FakeIcon(const std::shared_ptr<Model>& m) : ItemImpl(m) {}
  // LockableInterface is not a direct base, so it can be named here only as a virtual one, which
  // the most derived class has to initialise. TestLockable is default-constructed, so a clone does
  // not copy that part from its source.
  FakeIcon(const FakeIcon& other) : LockableInterface(other), TestLockable(), ItemImpl(other) {}
  std::shared_ptr<FakeIcon> clone() { return std::make_shared<FakeIcon>(*this); }
};

struct FakeBlock : TestLockable, ItemImpl {
  explicit FakeBlock(const std::shared_ptr<Model>& m) : ItemImpl(m) {}
  FakeBlock(const FakeBlock& other) : LockableInterface(other), TestLockable(), ItemImpl(other) {}
  std::shared_ptr<FakeBlock> clone() { return std::make_shared<FakeBlock>(*this); }
};

// Has no clone(): a cloned element is represented by a copy of its block. The weak reference does
// not keep the block alive, so it can expire while the element lives on.
struct FakeElement : TestLockable, ItemImpl {
  FakeElement(const std::shared_ptr<Model>& m, const std::shared_ptr<FakeBlock>& b) : ItemImpl(m), block_(b) {}
  const std::weak_ptr<FakeBlock>& block() const { return block_; }
  std::weak_ptr<FakeBlock> block_;
};

// Matches none of the three template parameters, so the selection has to ignore it.
struct Other : TestLockable, ItemImpl {
  explicit Other(const std::shared_ptr<Model>& m) : ItemImpl(m) {}
};

using Selection = BasicItemSelection<FakeIcon, FakeBlock, FakeElement>;
using Items = Selection::ItemList;

class ItemSelectionTest : public ::testing::Test {
 protected:
  std::shared_ptr<Model> model = Model::create(nullptr);
  std::shared_ptr<FakeIcon> icon1 = std::make_shared<FakeIcon>(model);
  std::shared_ptr<FakeIcon> icon2 = std::make_shared<FakeIcon>(model);
  std::shared_ptr<FakeBlock> block = std::make_shared<FakeBlock>(model);
  std::shared_ptr<FakeElement> element1 = std::make_shared<FakeElement>(model, block);
  std::shared_ptr<FakeElement> element2 = std::make_shared<FakeElement>(model, block);
};

TEST_F(ItemSelectionTest, AddingAgainMovesToTheEnd) {
  Selection s(icon1);
  s.AddIcon(icon2);
  // The list goes from {icon1, icon2} to {icon2, icon1}: the old entry is taken out, so no
  // duplicate stays behind.
  s.AddIcon(icon1);
  EXPECT_EQ(s.items, (Items{icon2, icon1}));
  EXPECT_EQ(s.icons.size(), 2u);
  s.AddIcon(nullptr);
  EXPECT_EQ(s.items.size(), 2u);
}

TEST_F(ItemSelectionTest, ElementsMarkTheirBlock) {
  Selection s;
  s.AddElement(element1);
  s.AddElement(element2);
  EXPECT_EQ(s.items, (Items{element1, element2}));
  EXPECT_EQ(s.blocks.size(), 1u);
  EXPECT_TRUE(s.ContainsBlock(block));
  // Holds although the block is absent from `items`, which lists the two elements.
  EXPECT_TRUE(s.Contains(block));
  s.RemoveElement(element1);
  EXPECT_TRUE(s.ContainsBlock(block));  // element2 still holds it
  s.RemoveElement(element2);
  EXPECT_FALSE(s.ContainsBlock(block));
  EXPECT_FALSE(s.HasItems());
}

TEST_F(ItemSelectionTest, ElementOfAGoneBlockChangesNothing) {
  auto doomed = std::make_shared<FakeBlock>(model);
  auto orphan = std::make_shared<FakeElement>(model, doomed);
  // Drops the last strong reference, as the orphan holds the block weakly.
  doomed.reset();
  Selection s(icon1);
  const Selection before = s;
  s.AddElement(orphan);
  EXPECT_EQ(s, before);
  s.RemoveElement(orphan);
  EXPECT_EQ(s, before);
  EXPECT_EQ(Selection::FromItems({orphan, icon1}), before);
}

TEST_F(ItemSelectionTest, FromItemsReplacesElementsByTheirBlock) {
  // element1 becomes the block, and the block itself and element2 then lead to the same entry, so
  // it is listed once.
  const Selection s = Selection::FromItems({icon1, element1, block, element2});
  EXPECT_EQ(s.items, (Items{icon1, block}));
  EXPECT_TRUE(s.ContainsBlock(block));
  EXPECT_TRUE(s.elements.empty());
}

TEST_F(ItemSelectionTest, Toggle) {
  Selection s(icon2);
  const Selection first = s;
  s.Toggle(icon1);
  EXPECT_TRUE(s.ContainsIcon(icon1));
  s.Toggle(icon1);
  EXPECT_EQ(s, first);
  s.Toggle(block);  // a block is not toggled
  EXPECT_EQ(s, first);
  s.Toggle(element1);
  EXPECT_TRUE(s.ContainsElement(element1));
  EXPECT_TRUE(s.ContainsBlock(block));
  s.Toggle(element1);
  EXPECT_EQ(s, first);
  // Toggling an icon off and on again keeps it, now at the end.
  s.AddIcon(icon1);
  // The list goes from {icon2, icon1} to {icon1} and then to {icon1, icon2}.
  s.Toggle(icon2);
  s.Toggle(icon2);
  EXPECT_EQ(s.items, (Items{icon1, icon2}));
}

TEST_F(ItemSelectionTest, EqualityAndContains) {
  Selection a;
  a.AddIcon(icon1);
  a.AddIcon(icon2);
  Selection b;
  b.AddIcon(icon2);
  b.AddIcon(icon1);
  EXPECT_NE(a, b);  // order counts
  // Moves icon2 behind icon1 and keeps icon1 selected, which gives the order of `a`.
  b.Append(icon2);
  EXPECT_EQ(a, b);
  auto other = std::make_shared<Other>(model);
  a.Add(other);  // ignored
  EXPECT_EQ(a.items.size(), 2u);
  EXPECT_FALSE(a.Contains(other));
  EXPECT_FALSE(a.Contains(nullptr));
  a.Clear();
  EXPECT_EQ(a, Selection());
}

TEST_F(ItemSelectionTest, CloneMakesNewItemsInOrder) {
  // The copy of element1's block takes the element's place at the front.
  const Selection s = Selection::Clone({element1, icon1, icon2});
  ASSERT_EQ(s.items.size(), 3u);
  EXPECT_NE(s.items[0], block);
  EXPECT_TRUE(std::dynamic_pointer_cast<FakeBlock>(s.items[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<FakeIcon>(s.items[1]));
  EXPECT_NE(s.items[1], icon1);
  EXPECT_EQ(s.icons.size(), 2u);
  EXPECT_EQ(s.blocks.size(), 1u);
  EXPECT_FALSE(s.ContainsIcon(icon1));
}

}  // namespace
}  // namespace yoreva::core
