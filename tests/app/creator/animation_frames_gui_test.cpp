// The animation frames dialog of an icon, driven through its data transfer as the dialog's start
// and its OK button drive it.
#include "app/creator/EditManager.h"
#include "app/creator/ItemCommands.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "support/WxTestApp.h"
#include "tests/core/model/SceneTestSupport.h"

#include <gtest/gtest.h>
#include <wx/spinctrl.h>

namespace yoreva::app {
namespace {

using Frames = core::Icon::AnimationFrames;

class AnimationFramesTest : public ::testing::Test {
 protected:
  AnimationFramesTest() : frame_(new wxFrame(nullptr, wxID_ANY, "host")) {
    scene_ = core::Model::add_new_scene(model_, nullptr, L"one");
    scene_->add_icon(icon_);
    model_->modified = false;
  }
  ~AnimationFramesTest() override { frame_->Destroy(); }

  Frames IconFrames() {
    core::ItemLock lock(*icon_);
    return icon_->frames(lock);
  }
  // What EditAnimationFrames stores once the dialog ends with OK.
  void Store(const EditAnimationFramesDialog& dialog) {
    core::ItemLock lock(*icon_);
    icon_->set_animation_frames(lock, icon_->image(lock), dialog.Frames());
  }

  yoreva::testing::DisplayLock display_;
  wxFrame* frame_;
  std::shared_ptr<core::Model> model_ = core::fixtures::model_with_rate(0);
  std::shared_ptr<core::Scene> scene_;
  std::shared_ptr<core::Icon> icon_ = core::Icon::create(model_);
};

TEST_F(AnimationFramesTest, AnIconWithoutPictureOffersOnlyZeroAndOkWithoutChangesKeepsItsNumbers) {
  EditAnimationFramesDialog dialog(frame_, icon_);
  EXPECT_EQ(dialog.GetTitle(), "Animation frames");
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(dialog.Spin(i)->GetMin(), 0) << i;
    EXPECT_EQ(dialog.Spin(i)->GetMax(), 0) << i;
  }
  ASSERT_TRUE(dialog.TransferDataToWindow());
  EXPECT_EQ(dialog.Spin(0)->GetValue(), 0);
  ASSERT_TRUE(dialog.TransferDataFromWindow());
  // The ranges stay "the picture's default", not frame 0, and the song is not modified.
  EXPECT_EQ(dialog.Frames(), Frames{});
  Store(dialog);
  EXPECT_EQ(IconFrames(), Frames{});
  EXPECT_FALSE(model_->modified);
}

TEST_F(AnimationFramesTest, AChangedNumberIsStoredAndUndoOfAnEarlierEditLeavesIt) {
  {
    core::ItemLock lock(*icon_);
    icon_->set_image(lock, core::fixtures::picture(8, 8, 5));
  }
  // An edit before the dialog, recorded as a command.
  core::Rect2f place;
  {
    core::ItemLock lock(*icon_);
    place = icon_->position(lock);
  }
  const auto move = MakePositionItemsCommand(scene_, core::ItemSelection(icon_));
  {
    core::ItemLock lock(*icon_);
    icon_->set_position(lock, {50, 50, 100, 100});
  }
  ASSERT_TRUE(move->Execute());
  model_->modified = false;
  const Frames before = IconFrames();
  EXPECT_EQ(before, (Frames{{0, 0}, {0, 1}, {0, 5}, {4, 5}}));

  EditAnimationFramesDialog dialog(frame_, icon_);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(dialog.Spin(i)->GetMax(), 5) << i;
  ASSERT_TRUE(dialog.TransferDataToWindow());
  EXPECT_EQ(dialog.Spin(6)->GetValue(), 4);
  EXPECT_EQ(dialog.Spin(7)->GetValue(), 5);
  // The user sets the action range to begin at frame 2; the count itself may be chosen.
  dialog.Spin(4)->SetValue(2);
  dialog.Spin(1)->SetValue(5);
  ASSERT_TRUE(dialog.TransferDataFromWindow());
  const Frames changed{{0, 5}, {0, 1}, {2, 5}, {4, 5}};
  EXPECT_EQ(dialog.Frames(), changed);
  Store(dialog);
  EXPECT_EQ(IconFrames(), changed);
  EXPECT_TRUE(model_->modified);

  move->Undo();
  core::ItemLock lock(*icon_);
  EXPECT_EQ(icon_->position(lock), place);
  EXPECT_EQ(icon_->frames(lock), changed);
}

TEST_F(AnimationFramesTest, NoIconShowsNoDialog) {
  EditAnimationFrames(frame_, nullptr);
  EXPECT_TRUE(frame_->GetChildren().empty());
}

}  // namespace
}  // namespace yoreva::app
