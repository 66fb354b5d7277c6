/*
 * Checks that copying an icon or a block into another resource container takes its media along.
 * The fixture creates a source directory with three small files and an empty target, each wrapped
 * in a ResourceDir. The tests attach source media to an item, copy it, and then expect the copy to
 * refer to the target under a path derived from the content, with ranges and frames unchanged.
 */
#include <gtest/gtest.h>

#include "common/util/Digest.h"
#include "core/media/SoundResource.h"
#include "core/io/ResourceDir.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/yss/yss.h"
#include "support/TempDir.h"

namespace yoreva::core::model::yss {
namespace {

using yoreva::testing::TempDir;
using yoreva::testing::write_file;

// The expected path is the hex SHA-1 of the content below "files/", so the original name, such as
// pic.png, plays no part in it.
std::wstring digest_path(const std::string& bytes) {
  Sha1Digest digest;
  return L"files/" + sha1_to_hex(sha1_of_buffer(digest, bytes.data(), bytes.size()));
}

class CopyInto : public ::testing::Test {
 protected:
  void SetUp() override {
    boost::filesystem::create_directories(dir_ / "source");
    boost::filesystem::create_directories(dir_ / "target");
    write_file(dir_ / "source" / "pic.png", "picture bytes");
    write_file(dir_ / "source" / "hit.wav", "sound bytes");
    write_file(dir_ / "source" / "anim.png", "animation bytes");
    source_ = std::make_shared<ResourceDir>((dir_ / "source").wstring());
    target_ = std::make_shared<ResourceDir>((dir_ / "target").wstring());
  }
  // Declared first and therefore destroyed last, after the resources built on its paths.
  TempDir dir_;
  std::shared_ptr<Model> model_ = Model::create(nullptr);
  std::shared_ptr<Resource> source_;
  std::shared_ptr<Resource> target_;
};

TEST_F(CopyInto, IconMediaMoveIntoTheTarget) {
  EXPECT_EQ(copy_icon_into(target_, nullptr), nullptr);
  auto icon = Icon::create(model_);
  const Icon::AnimationFrames frames{{0, 1}, {1, 4}, {4, 7}, {7, 8}};
  {
    // The lock is confined to this block, so it is released before copy_icon_into receives the
    // icon.
    ItemLock lock(*icon);
    icon->set_animation_frames(lock, ImageResource::make({source_, L"pic.png"}), frames);
    icon->set_sound(lock, make_sound_resource({source_, L"hit.wav"}), {5, 10});
  }
  auto copy = copy_icon_into(target_, icon);
  ASSERT_TRUE(copy);
  ASSERT_NE(copy, icon);
  ItemLock lock(*copy);
  auto image = copy->image(lock);
  auto sound = copy->sound(lock);
  ASSERT_TRUE(image && sound);
  EXPECT_EQ(image->resource, target_);
  EXPECT_EQ(image->path, digest_path("picture bytes"));
  EXPECT_EQ(sound->entry.resource, target_);
  EXPECT_EQ(sound->entry.path, digest_path("sound bytes"));
  EXPECT_EQ(copy->range(lock), (AudioData::Range{5, 10}));
  // The icon animates as it did: its own frame ranges, not the picture's defaults.
  EXPECT_TRUE(copy->frames(lock) == frames);
  EXPECT_TRUE(boost::filesystem::exists(dir_ / "target" / "files"));

  // Media already in the target keep their resource objects.
  auto again = copy_icon_into(target_, copy);
  ItemLock again_lock(*again);
  // This compares pointers: the second copy must share the very same image and sound objects, not
  // equal ones made anew.
  EXPECT_EQ(again->image(again_lock), image);
  EXPECT_EQ(again->sound(again_lock), sound);
}

TEST_F(CopyInto, BlockPictureAndCellSounds) {
  EXPECT_EQ(copy_block_into(target_, nullptr), nullptr);
  auto block = Block::create(model_);
  {
    ItemLock lock(*block);
    block->set_image(lock, ImageResource::make({source_, L"pic.png"}));
    block->set_animation(lock, ImageResource::make({source_, L"anim.png"}));
    // The cells have to exist before elements.at(0) is used below.
    block->set_element_count(lock, 2);
    // A cell has a lock of its own, taken here while the block's lock is still held.
    ItemLock cell(*block->elements.at(0));
    block->elements[0]->set_sound(cell, make_sound_resource({source_, L"hit.wav"}), {1, 2});
  }
  auto copy = copy_block_into(target_, block);
  ASSERT_TRUE(copy);
  ItemLock lock(*copy);
  EXPECT_EQ(copy->image(lock)->resource, target_);
  ASSERT_TRUE(copy->animation(lock));
  EXPECT_EQ(copy->animation(lock)->resource, target_);
  EXPECT_EQ(copy->animation(lock)->path, digest_path("animation bytes"));
  ASSERT_EQ(copy->elements.size(), 2u);
  ItemLock first(*copy->elements[0]);
  auto sound = copy->elements[0]->sound(first);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->entry.path, digest_path("sound bytes"));
  EXPECT_EQ(copy->elements[0]->range(first), (AudioData::Range{1, 2}));
  // The second cell was given no sound, and the copy must keep it silent rather than repeat the
  // first cell's.
  ItemLock second(*copy->elements[1]);
  EXPECT_FALSE(copy->elements[1]->sound(second));
}

}  // namespace
}  // namespace yoreva::core::model::yss
