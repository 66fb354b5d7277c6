// The animation frames dialog of an icon, worked as a user works it: the pointer clicks into a
// frame number, the keys type the new one, and OK stores them. No command records the change, so
// Undo and Redo of an earlier edit leave it.
#include "app/creator/EditManager.h"
#include "app/creator/IconCommands.h"
#include "app/creator/ItemCommands.h"
#include "core/io/ResourceLocator.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "support/TempDir.h"
#include "support/WorkUnderLocks.h"
#include "support/WxTestApp.h"
#include "tests/core/media/PngFixtures.h"
#include "tests/core/model/SceneTestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/spinctrl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace yoreva::app {
namespace {

using Frames = core::Icon::AnimationFrames;
using Look = std::function<void(EditAnimationFramesDialog&)>;
// A spin control (its index, in the icon's order of the eight numbers) and the number typed in.
using Typed = std::vector<std::pair<std::size_t, int>>;

EditAnimationFramesDialog* ShownDialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<EditAnimationFramesDialog*>(window);
    if (dialog && dialog->IsShownOnScreen()) return dialog;
  }
  return nullptr;
}

class AnimationFramesTest : public ::testing::Test {
 protected:
  AnimationFramesTest() {
    scene_ = core::Model::add_new_scene(model_, nullptr, L"one");
    scene_->add_icon(icon_);
    model_->modified = false;
  }

  Frames IconFrames() {
    core::ItemLock lock(*icon_);
    return icon_->frames(lock);
  }

  // Runs the dialog for the icon as a user does: once it shows, `look` sees it; the pointer
  // clicks into each control of `typed` and the keys replace its number; then the pointer
  // clicks OK. A dialog still open after ten seconds is cancelled.
  void WorkDialog(const Typed& typed, const Look& look = {}) {
    std::vector<std::function<void(EditAnimationFramesDialog&)>> steps;
    const auto move_to = [this](wxWindow* window, int x) {
      const wxRect r = window->GetScreenRect();
      sim_.MouseMove(r.x + x, r.y + r.height / 2);
    };
    for (const auto& [index, value] : typed) {
      // Into the number, at the control's left; its buttons lie at the right.
      steps.push_back([=, i = index](EditAnimationFramesDialog& d) { move_to(d.Spin(i), d.Spin(i)->GetSize().x / 5); });
      steps.push_back([this](EditAnimationFramesDialog&) { sim_.MouseClick(); });
      steps.push_back([this, v = value](EditAnimationFramesDialog&) {
        sim_.Char('a', wxMOD_CONTROL);
        sim_.Text(std::to_string(v).c_str());
      });
    }
    steps.push_back([=](EditAnimationFramesDialog& d) {
      wxWindow* ok = d.FindWindow(wxID_OK);
      move_to(ok, ok->GetSize().x / 2);
    });
    steps.push_back([this](EditAnimationFramesDialog&) { sim_.MouseClick(); });

    wxTimer user;
    std::size_t next = 0;
    int ticks = 0;
    bool looked = false;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      EditAnimationFramesDialog* dialog = ShownDialog();
      if (!dialog) return;
      if (++ticks > 100) {
        dialog->EndModal(wxID_CANCEL);
      } else if (!looked) {
        if (look) look(*dialog);
        looked = true;
      } else if (next < steps.size()) {
        steps[next++](*dialog);
      }
    });
    user.Start(100);
    EditAnimationFrames(frame_, icon_);
    user.Stop();
    EXPECT_EQ(next, steps.size()) << "the dialog ended before the user was done with it";
  }

  yoreva::testing::TestFrame host_;
  yoreva::testing::ParkPointer park_;  // after the frame: it parks the pointer while the frame is there
  wxFrame* frame_ = host_.get();
  wxUIActionSimulator sim_;
  yoreva::testing::TempDir dir_;
  std::shared_ptr<core::Model> model_ = core::fixtures::model_with_rate(48000);
  std::shared_ptr<core::Scene> scene_;
  std::shared_ptr<core::Icon> icon_ = core::Icon::create(model_);
};

TEST_F(AnimationFramesTest, AnIconWithoutPictureOffersOnlyZeroAndOkWithoutChangesKeepsItsNumbers) {
  bool looked = false;
  WorkDialog({}, [&](EditAnimationFramesDialog& dialog) {
    looked = true;
    EXPECT_EQ(dialog.GetTitle(), "Animation frames");
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(dialog.Spin(i)->GetMin(), 0) << i;
      EXPECT_EQ(dialog.Spin(i)->GetMax(), 0) << i;
      EXPECT_EQ(dialog.Spin(i)->GetValue(), 0) << i;
    }
  });
  EXPECT_TRUE(looked);
  // The ranges stay "the picture's default", not frame 0, and the song is not modified.
  EXPECT_EQ(IconFrames(), Frames{});
  EXPECT_FALSE(model_->modified);
}

// An earlier edit of the icon, then numbers typed into the dialog: OK stores them, and Undo and
// Redo of the edit leave them while the picture stays. A new picture brings its own numbers, and
// Redo brings the picture back with the numbers typed for it. The dialog is built and its numbers
// stored with nothing slow done under the icon's lock.
TEST_F(AnimationFramesTest, TypedNumbersAreStoredAndUndoAndRedoOfAnEarlierEditLeaveThem) {
  const std::string wav = (dir_ / "kick.wav").string();
  yoreva::testing::write_file(dir_ / "kick.wav", core::fixtures::wav_file(48000, 4800));
  const auto solid = [](cv::Vec4b colour) {
    return yoreva::testing::encode_png(yoreva::testing::rgba_picture(8, 8, [=](int, int) { return colour; }));
  };
  yoreva::testing::write_file(dir_ / "three.png", yoreva::testing::ApngBuilder(solid({255, 0, 0, 255}))
                                                      .default_frame({})
                                                      .frame(solid({0, 255, 0, 255}), {})
                                                      .frame(solid({0, 0, 255, 255}), {})
                                                      .bytes());
  const auto entry = [](const boost::filesystem::path& path) {
    return core::ResourceLocator::instance().resolve(path.wstring(), nullptr, core::PathOrigin::User);
  };
  const auto action = [this] {
    core::ItemLock lock(*icon_);
    return icon_->action(lock);
  };
  const auto place = [this] {
    core::ItemLock lock(*icon_);
    return icon_->position(lock);
  };
  const auto frames_of = [this] {
    core::ItemLock lock(*icon_);
    return icon_->image(lock) ? icon_->image(lock)->frames.size() : 0u;
  };

  struct Case {
    const char* edit;
    std::function<std::shared_ptr<ICommand>()> make;
    // The edit's own change: true after it, false after its Undo.
    std::function<bool()> made;
  };
  const Case cases[] = {
      {"move",
       [&]() -> std::shared_ptr<ICommand> {
         auto move = MakePositionItemsCommand(scene_, core::ItemSelection(icon_));
         core::ItemLock lock(*icon_);
         icon_->set_position(lock, {50, 50, 100, 100});
         return move;
       },
       [&] { return place() == core::Rect2f{50, 50, 100, 100}; }},
      {"sound dropped", [&] { return CreateIconSoundCommand(scene_, icon_, entry(wav)); },
       [&] { return action() == core::ActionSound; }},
      {"MIDI dropped", [&] { return CreateIconMidiCommand(scene_, icon_, core::MidiMessage{1, 0, 60, 100, -1}); },
       [&] { return action() == core::ActionMidi; }},
      {"picture dropped", [&] { return CreateIconImageCommand(scene_, icon_, entry(dir_ / "three.png")); },
       [&] { return frames_of() == 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    {
      core::ItemLock lock(*icon_);
      icon_->set_image(lock, core::fixtures::picture(8, 8, 5));
      icon_->set_position(lock, {0, 0, 80, 80});
      icon_->set_midi_message(lock, core::MidiMessage());
    }
    const Frames first = IconFrames();
    ASSERT_EQ(first, (Frames{{0, 0}, {0, 1}, {0, 5}, {4, 5}}));
    const std::shared_ptr<ICommand> edit = c.make();
    ASSERT_TRUE(edit);
    ASSERT_TRUE(edit->Execute());
    ASSERT_TRUE(c.made());
    model_->modified = false;

    // The action range begins at frame 2; the up range ends at the last frame (the count itself
    // may be chosen).
    Frames typed = IconFrames();
    const int count = static_cast<int>(frames_of());
    typed.action.begin = 2;
    typed.up.end = count;
    // The dialog is built from the numbers copied under the icon's lock, with the icon free.
    EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { WorkDialog({{4, 2}, {1, count}}); }), "");
    EXPECT_EQ(IconFrames(), typed);
    EXPECT_TRUE(model_->modified);

    const bool same_picture = count == 5;
    edit->Undo();
    EXPECT_FALSE(c.made());
    EXPECT_EQ(IconFrames(), same_picture ? typed : first);
    edit->Redo();
    EXPECT_TRUE(c.made());
    EXPECT_EQ(IconFrames(), typed);
  }
}

TEST_F(AnimationFramesTest, NoIconShowsNoDialog) {
  EditAnimationFrames(frame_, nullptr);
  EXPECT_TRUE(frame_->GetChildren().empty());
}

}  // namespace
}  // namespace yoreva::app
