/*
 * Loads the program's real resources with SetupResources() and checks both ways to reach them:
 * wxXmlResource for named layouts and pictures, and ResourceLocator for "res:" paths. The first
 * test points it at the built program's folder, the second at an empty one, where the "res:" paths
 * stop working but a named picture still loads. Both go through process-wide singletons, so the
 * fixture clears the locator's root after each test.
 */
#include "app/Resources.h"

#include "common/ui/ywButton.h"
#include "common/ui/ywStaticText.h"
#include "common/util/Utf.h"
#include "core/io/ResourceLocator.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include <memory>

namespace yoreva::app {
namespace {

using yoreva::testing::LogCapture;
using yoreva::testing::TestFrame;

// The folder of the built program, which holds "yoreva.resource".
std::wstring program_dir() {
  // /proc/self/exe links to the running test binary, so the result does not depend on the working
  // directory: a binary /build/tests/x gives /build/app.
  return from_utf8(boost::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/app");
}

class ResourcesTest : public ::testing::Test {
 protected:
  // The locator outlives the test, and a root left in it would carry over into the next one.
  void TearDown() override { core::ResourceLocator::instance().set_root(nullptr); }
};

TEST_F(ResourcesTest, LayoutsAndPicturesLoadByNameAndResPathsReachTheArchive) {
  LogCapture log;
  SetupResources(program_dir());
  EXPECT_FALSE(log.has("Cannot load resource file"));

  TestFrame frame;
  // LoadObject() fills in an object that already exists and makes it a child of the frame, which
  // then owns it; hence no delete here.
  auto* button = new ui::ywButton;
  ASSERT_TRUE(wxXmlResource::Get()->LoadObject(button, frame.get(), "button_template", "ywButton"));
  EXPECT_EQ(button->hoverColour(), wxColour("#939399"));
  EXPECT_EQ(button->selectedColour(), wxColour("#27B3EE"));
  EXPECT_EQ(button->GetBackgroundColour(), wxColour("#19191A"));

  auto* text = new ui::ywStaticText;
  ASSERT_TRUE(wxXmlResource::Get()->LoadObject(text, frame.get(), "static_text_template", "ywStaticText"));
  EXPECT_EQ(text->GetBackgroundColour(), wxColour("#313133"));
  // The same class loaded from another template gets another background, so the colour follows the
  // template's name.
  auto* choice = new ui::ywStaticText;
  ASSERT_TRUE(wxXmlResource::Get()->LoadObject(choice, frame.get(), "choice_template", "ywStaticText"));
  EXPECT_EQ(choice->GetBackgroundColour(), wxColour("#19191A"));

  const struct {
    const char* name;
    wxSize size;
  } pictures[] = {{"grade", {200, 50}}, {"splash", {1115, 339}}, {"user_base", {200, 50}},
                  {"user_s_icon", {200, 50}}, {"non", {200, 50}}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    const wxBitmap bitmap = wxXmlResource::Get()->LoadBitmap(p.name);
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetSize(), p.size);
  }

  // The mixer's layout: its two groups, each with the places of its two knobs.
  wxPanel* mixer = wxXmlResource::Get()->LoadPanel(frame.get(), "mixer_panel");
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->GetBackgroundColour(), wxColour("#48484A"));
  for (const char* group : {"loop_volume", "master_volume"}) {
    wxWindow* panel = mixer->FindWindow(XRCID(group));
    ASSERT_NE(panel, nullptr) << group;
    for (const char* knob : {"volume", "pan"}) {
      // Both groups use the names "volume" and "pan", so the group's panel is passed as the parent
      // to limit the search to it. The call returns false when the layout has no place of that
      // name.
      EXPECT_TRUE(wxXmlResource::Get()->AttachUnknownControl(knob, new wxWindow(panel, wxID_ANY), panel)) << knob;
    }
  }
  for (const char* panel : {"camera_setting_panel", "midi_setting_panel", "detail_edit"}) {
    wxPanel* loaded = wxXmlResource::Get()->LoadPanel(frame.get(), panel);
    EXPECT_NE(loaded, nullptr) << panel;
  }

  // "res:" paths read the built-in archive.
  const auto tip = core::ResourceLocator::instance().resolve(L"res:ui/sound_tip.png", nullptr).get_input_stream();
  ASSERT_TRUE(tip);
  char signature[4] = {};
  tip->read(signature, 4);
  // A PNG file starts with a non-text byte followed by these three letters, so the comparison
  // skips the first byte.
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  for (const char* name : {"res:ui/bpm_num/9.png", "res:ui/rec_action_5.png", "res:image_source/rec_G_l.png",
                           "res:image_source/rec_zBL_s.png", "res:animation/wa.png"}) {
    EXPECT_TRUE(core::ResourceLocator::instance().resolve(from_utf8(name), nullptr).get_input_stream()) << name;
  }
}

TEST_F(ResourcesTest, WithoutTheArchiveResPathsOpenNothing) {
  yoreva::testing::TempDir empty;
  LogCapture log;
  SetupResources(from_utf8(empty.path().string()));
  EXPECT_TRUE(log.has("Cannot load resource file"));
  EXPECT_EQ(core::ResourceLocator::instance().root(), nullptr);
  // resolve() still returns something to ask for a stream; the missing file shows only as an empty
  // stream, which is what a caller has to test.
  EXPECT_FALSE(core::ResourceLocator::instance().resolve(L"res:ui/sound_tip.png", nullptr).get_input_stream());
  // The compiled-in layouts are there all the same.
  EXPECT_TRUE(wxXmlResource::Get()->LoadBitmap("grade").IsOk());
}

}  // namespace
}  // namespace yoreva::app
