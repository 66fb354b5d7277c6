// The clone window as the user meets it: its "&Send" menu, covering another display and coming
// back, displays that go and return, its keys, the stage's picture in it, and what closing it
// leaves behind. The virtual display has one screen: the displays beside it come from a
// provider of the test's own, laid out side by side inside that screen.
#include "app/component/SecondaryFrame.h"

#include "app/Config.h"
#include "app/Images.h"
#include "app/component/Player.h"
#include "app/component/PlayerHolder.h"
#include "app/component/StageTestSupport.h"
#include "common/ui/ywButton.h"

#include "support/LogCapture.h"
#include "support/ManagedDisplay.h"
#include "support/Artefacts.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

using testing::Pump;
using testing::PumpUntil;
using testing::TestFrame;

// Displays whose rectangles the test chooses; a window is on the display that holds its centre.
class FakeDisplays : public DisplayProvider {
 public:
  std::vector<wxRect> GetDisplays() override { return displays; }
  int GetDisplayOf(const wxWindow* window) override {
    if (window == nullptr) return -1;
    const wxRect r = window->GetScreenRect();
    const wxPoint centre(r.x + r.width / 2, r.y + r.height / 2);
    for (std::size_t i = 0; i < displays.size(); ++i) {
      if (displays[i].Contains(centre)) return static_cast<int>(i);
    }
    return -1;
  }
  std::vector<wxRect> displays;
};

const wxRect kFirst(0, 0, 640, 540);
const wxRect kSecond(640, 0, 640, 540);
const wxRect kThird(1280, 0, 640, 540);

wxMenu* send_menu(SecondaryFrame* frame) { return frame->GetOwnMenuBar()->GetMenu(0); }

// The "&Send" menu as it opens: each item's label and whether it is enabled.
std::vector<std::pair<std::string, bool>> open_menu(SecondaryFrame* frame) {
  wxMenu* menu = send_menu(frame);
  wxMenuEvent event(wxEVT_MENU_OPEN, 0, menu);
  menu->ProcessEvent(event);
  std::vector<std::pair<std::string, bool>> items;
  for (const wxMenuItem* item : menu->GetMenuItems()) {
    items.emplace_back(item->GetItemLabel().ToStdString(), item->IsEnabled());
  }
  return items;
}

void choose(SecondaryFrame* frame, int display) {
  wxCommandEvent event(wxEVT_MENU, SecondaryFrame::kFirstDisplayId + display);
  event.SetEventObject(send_menu(frame));
  send_menu(frame)->ProcessEvent(event);
}

void press(wxWindow* window, int key) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = key;
  event.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(event);
}

bool decorated(wxTopLevelWindow* window) {
  return gtk_window_get_decorated(GTK_WINDOW(static_cast<GtkWidget*>(window->GetHandle())));
}

bool pointer_hidden(wxWindow* window) {
  const wxCursor cursor = window->GetCursor();
  return cursor.IsOk() && gdk_cursor_get_cursor_type(cursor.GetCursor()) == GDK_BLANK_CURSOR;
}

bool placed_at(wxWindow* window, const wxRect& rect) {
  return PumpUntil([&] { return window->GetScreenRect() == rect; });
}

using Items = std::vector<std::pair<std::string, bool>>;

// The labels the "&Send" menu holds now, without opening it.
std::vector<std::string> menu_labels(SecondaryFrame* frame) {
  std::vector<std::string> labels;
  for (const wxMenuItem* item : send_menu(frame)->GetMenuItems()) labels.push_back(item->GetItemLabel().ToStdString());
  return labels;
}

// The owner on the second of three displays, the clone window on the first.
class SecondaryFrameTest : public ::testing::Test {
 protected:
  SecondaryFrameTest() : owner_(wxSize(400, 300), wxPoint(760, 100)) {
    displays_->displays = {kFirst, kSecond, kThird};
    SetDisplayProvider(displays_);
    frame_ = new SecondaryFrame(owner_.get(), nullptr, "YOREVA");
    frame_->SetSize(100, 100, 400, 300);
    frame_->Show();
    EXPECT_TRUE(placed_at(frame_, wxRect(100, 100, 400, 300)));
  }
  ~SecondaryFrameTest() override {
    if (frame_) frame_->Destroy();
    Pump(10);
    SetDisplayProvider(nullptr);
  }

  testing::LogCapture log_;
  TestFrame owner_;
  std::shared_ptr<FakeDisplays> displays_ = std::make_shared<FakeDisplays>();
  wxWeakRef<SecondaryFrame> frame_;
};

TEST_F(SecondaryFrameTest, TheSendMenuListsTheDisplaysWithTheOwnersDisabled) {
  EXPECT_EQ(frame_->GetTitle(), "YOREVA");
  EXPECT_EQ(frame_->GetMenuBar(), frame_->GetOwnMenuBar());
  EXPECT_EQ(frame_->GetOwnMenuBar()->GetMenuLabel(0), "&Send");
  EXPECT_EQ(open_menu(frame_), (Items{{"&1", true}, {"&2", false}, {"&3", true}}));
  // A display that goes away leaves the menu; the owner moved onto the first display.
  displays_->displays = {kFirst, kSecond};
  owner_->Move(10, 100);
  ASSERT_TRUE(PumpUntil([&] { return displays_->GetDisplayOf(owner_.get()) == 0; }));
  EXPECT_EQ(open_menu(frame_), (Items{{"&1", false}, {"&2", true}}));
  displays_->displays = {kFirst, kSecond, kThird};
  EXPECT_EQ(open_menu(frame_), (Items{{"&1", false}, {"&2", true}, {"&3", true}}));
  displays_->displays.clear();
  EXPECT_EQ(open_menu(frame_).size(), 3u) << "no display: the menu stays as it was";
}

TEST_F(SecondaryFrameTest, SendingCoversTheDisplayWithoutBorderMenuBarOrPointerAndEscapeComesBack) {
  choose(frame_, 1);  // the owner's display
  EXPECT_EQ(frame_->GetState(), 0);

  choose(frame_, 2);
  EXPECT_EQ(frame_->GetState(), 1);
  EXPECT_EQ(frame_->GetDisplayIndex(), 2);
  EXPECT_EQ(frame_->GetDisplayRect(), kThird);
  EXPECT_TRUE(placed_at(frame_, kThird));
  EXPECT_EQ(frame_->GetMenuBar(), nullptr);
  EXPECT_NE(frame_->GetOwnMenuBar(), nullptr);
  EXPECT_EQ(frame_->GetWindowStyleFlag(), wxBORDER_NONE | wxSTAY_ON_TOP);
  EXPECT_FALSE(decorated(frame_));
  EXPECT_TRUE(pointer_hidden(frame_));
  EXPECT_EQ(frame_->GetSavedRect(), wxRect(100, 100, 400, 300));

  frame_->SendToDisplay(0, nullptr);  // refused while covering
  EXPECT_EQ(frame_->GetDisplayIndex(), 2);

  press(frame_, WXK_ESCAPE);
  EXPECT_EQ(frame_->GetState(), 0);
  EXPECT_TRUE(placed_at(frame_, wxRect(100, 100, 400, 300)));
  EXPECT_EQ(frame_->GetMenuBar(), frame_->GetOwnMenuBar());
  EXPECT_EQ(frame_->GetWindowStyleFlag(), wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP);
  EXPECT_TRUE(decorated(frame_));
  EXPECT_FALSE(pointer_hidden(frame_));
}

TEST_F(SecondaryFrameTest, LosingTheDisplayWaitsAtTheSavedPlaceAndItsReturnCoversItAgain) {
  choose(frame_, 2);
  ASSERT_TRUE(placed_at(frame_, kThird));

  displays_->displays = {kFirst, kSecond};
  displays_->changed();
  EXPECT_TRUE(log_.has("HandleSettingChange"));
  EXPECT_EQ(frame_->GetState(), 2);
  EXPECT_TRUE(placed_at(frame_, wxRect(100, 100, 400, 300)));
  EXPECT_EQ(frame_->GetMenuBar(), nullptr);
  EXPECT_TRUE(decorated(frame_));
  EXPECT_FALSE(pointer_hidden(frame_));

  displays_->displays = {kFirst, kSecond, wxRect(1280, 0, 0, 540)};  // there, but empty
  displays_->changed();
  EXPECT_EQ(frame_->GetState(), 2);

  const wxRect wider(1280, 0, 640, 480);
  displays_->displays = {kFirst, kSecond, wider};
  displays_->changed();
  EXPECT_EQ(frame_->GetState(), 1);
  EXPECT_EQ(frame_->GetDisplayRect(), wider);
  EXPECT_TRUE(placed_at(frame_, wider));
  EXPECT_FALSE(decorated(frame_));
  EXPECT_TRUE(pointer_hidden(frame_));

  // Lost again, then Escape while waiting: the frame and the menu bar come back.
  displays_->displays = {kFirst};
  displays_->changed();
  ASSERT_EQ(frame_->GetState(), 2);
  press(frame_, WXK_ESCAPE);
  EXPECT_EQ(frame_->GetState(), 0);
  EXPECT_EQ(frame_->GetMenuBar(), frame_->GetOwnMenuBar());
}

TEST_F(SecondaryFrameTest, F11CoversTheDisplayTheWindowIsOnUnlessTheOwnerIsThereAndEscapeThenCloses) {
  press(frame_, WXK_F11);
  EXPECT_EQ(frame_->GetState(), 1);
  EXPECT_TRUE(placed_at(frame_, kFirst));
  press(frame_, WXK_F11);
  EXPECT_EQ(frame_->GetState(), 0);
  EXPECT_TRUE(placed_at(frame_, wxRect(100, 100, 400, 300)));

  frame_->Move(800, 150);  // beside the owner, on its display
  ASSERT_TRUE(PumpUntil([&] { return displays_->GetDisplayOf(frame_) == 1; }));
  press(frame_, WXK_F11);
  EXPECT_EQ(frame_->GetState(), 0);
  EXPECT_EQ(frame_->GetMenuBar(), frame_->GetOwnMenuBar());

  wxWeakRef<wxMenuBar> menu_bar(frame_->GetOwnMenuBar());
  press(frame_, WXK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return !frame_; }));
  EXPECT_FALSE(menu_bar);
}

TEST(SecondaryFrame, UnderTheVirtualScreenTheSendMenuHasOneDisabledItemAndDisplayChangesAreHeard) {
  testing::LogCapture log;
  TestFrame owner(wxSize(400, 300), wxPoint(100, 100));
  SetDisplayProvider(nullptr);
  ASSERT_EQ(wxDisplay::GetCount(), 1u);
  wxWeakRef<SecondaryFrame> frame(new SecondaryFrame(owner.get(), nullptr, "YOREVA"));
  frame->Show();
  Pump();
  EXPECT_EQ(open_menu(frame), (Items{{"&1", false}}));
  EXPECT_EQ(GetDisplayProvider()->GetDisplays(), std::vector<wxRect>{wxDisplay(0u).GetGeometry()});

  frame->Move(300, 300);
  press(frame, WXK_F11);  // the owner's display too
  EXPECT_EQ(frame->GetState(), 0);

  g_signal_emit_by_name(gdk_screen_get_default(), "monitors-changed");
  EXPECT_TRUE(log.has("HandleSettingChange"));
  frame->Destroy();
  Pump(10);
}

// The stage in a holder, drawn by a stand-in for the engine thread, with a clone window.
class ClonedStageTest : public ::testing::Test {
 protected:
  ClonedStageTest() : owner_(wxSize(1000, 700)) {
    holder_ = new PlayerHolder(owner_.get(), config_);
    holder_->SetSize(0, 0, 960, 640);
    stage_ = holder_->GetPlayer();
    stage_->secondary_changed.connect([this](bool any) { changes_.push_back(any); });
    Pump();
    initialized_ = engine_.Call([this] { return stage_->Initialize(); });
    frame_ = new SecondaryFrame(owner_.get(), stage_, "YOREVA");
    frame_->SetPosition(wxPoint(1100, 100));
    frame_->SetClientSize(640, 320);
    frame_->Show();
    Pump();
  }
  ~ClonedStageTest() override {
    if (frame_) frame_->Destroy();
    Pump(10);
    engine_.Call([this] {
      stage_->ReleaseGL();
      return 0;
    });
  }

  // One frame of the engine: red on the left half, blue on the right, on both targets.
  void DrawFrame() {
    engine_.Call([this] {
      for (bool secondary : {false, true}) {
        core::IGraphicsContext* context = secondary ? stage_->BeginSecondaryFrame(0) : stage_->BeginFrame(0);
        if (context == nullptr) continue;
        context->fill_rect(testing::HalfQuad(false), core::IGraphicsContext::Color(1, 0, 0, 1));
        context->fill_rect(testing::HalfQuad(true), core::IGraphicsContext::Color(0, 0, 1, 1));
        secondary ? stage_->EndSecondaryFrame(0) : static_cast<void>(stage_->EndFrame(0));
      }
      glFinish();
      return 0;
    });
  }

  // The colours at a quarter and three quarters of the middle row.
  static std::pair<cv::Vec3b, cv::Vec3b> Halves(const cv::Mat3b& pixels) {
    if (pixels.empty()) return {};
    const int y = pixels.rows / 2;
    return {pixels(y, pixels.cols / 4), pixels(y, pixels.cols * 3 / 4)};
  }

  // Draws until the clone shows `expected` as its two halves; the stage's halves then.
  bool CloneShows(const std::pair<cv::Vec3b, cv::Vec3b>& expected) {
    return PumpUntil([&] {
      DrawFrame();
      return Halves(testing::CanvasPixels(frame_->GetView())) == expected;
    });
  }

  void SetMirror(bool main, bool ext) { testing::SetMirror(config_, main, ext); }

  testing::LogCapture quiet_;  // the interface pictures are not in the tests' resources
  TestFrame owner_;
  Config config_;
  PlayerHolder* holder_ = nullptr;
  Player* stage_ = nullptr;
  std::vector<bool> changes_;
  testing::FakeEngineThread engine_;
  bool initialized_ = false;
  wxWeakRef<SecondaryFrame> frame_;
};

using Draw = void (*)(cairo_t*);
Draw DrawOf(const ui::ResIcon& icon) {
  const Draw* draw = icon.draw.target<Draw>();
  return draw ? *draw : nullptr;
}

TEST_F(ClonedStageTest, TheCloneShowsTheStagesPictureMirroredOnlyByTheExtSetting) {
  ASSERT_TRUE(initialized_);
  EXPECT_EQ(changes_, std::vector<bool>{true});
  EXPECT_EQ(frame_->GetView()->GetClientSize(), wxSize(640, 320));
  const std::pair<cv::Vec3b, cv::Vec3b> red_blue(cv::Vec3b(0, 0, 255), cv::Vec3b(255, 0, 0));
  const std::pair<cv::Vec3b, cv::Vec3b> blue_red(red_blue.second, red_blue.first);

  ASSERT_TRUE(CloneShows(red_blue));
  EXPECT_EQ(Halves(testing::CanvasPixels(stage_)), red_blue);
  SetMirror(false, true);
  EXPECT_TRUE(CloneShows(blue_red));
  EXPECT_EQ(Halves(testing::CanvasPixels(stage_)), red_blue);
  SetMirror(true, false);
  EXPECT_TRUE(CloneShows(red_blue));
  EXPECT_TRUE(PumpUntil([&] {
    DrawFrame();
    return Halves(testing::CanvasPixels(stage_)) == blue_red;
  }));
}

TEST_F(ClonedStageTest, ClosingLeavesTheCloneListAndTheCloneButtonShowsNoClone) {
  ui::ywButton* button = holder_->GetButton(kIdClone);
  EXPECT_EQ(DrawOf(button->normalPicture()), res::drawClone2);
  EXPECT_TRUE(frame_->Close());
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
  EXPECT_EQ(DrawOf(button->normalPicture()), res::drawClone1);
  EXPECT_TRUE(PumpUntil([&] { return !frame_; }));
  EXPECT_TRUE(engine_.Call([this] { return stage_->BeginSecondaryFrame(0) == nullptr; }));
}

TEST_F(ClonedStageTest, ACloneDestroyedWithoutClosingLeavesTheCloneListToo) {
  frame_->Destroy();
  Pump(10);
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
  EXPECT_TRUE(engine_.Call([this] { return stage_->BeginSecondaryFrame(0) == nullptr; }));
}

// What the screen shows in `rect`, as BGR, top row first.
cv::Mat3b ScreenArea(const wxRect& rect) {
  const int width = rect.GetRight() + 1;
  const std::vector<std::uint32_t> rgb = testing::ScreenPixels(0, width, rect.GetBottom() + 1);
  cv::Mat3b pixels;
  if (rgb.empty()) return pixels;
  pixels.create(rect.height, rect.width);
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width; ++x) {
      const std::uint32_t p = rgb[static_cast<std::size_t>(rect.y + y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(rect.x + x)];
      pixels(y, x) = cv::Vec3b(p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff);
    }
  return pixels;
}

void SaveArtefact(const cv::Mat3b& bgr, const std::string& name) {
  cv::Mat4b rgba(bgr.rows, bgr.cols);
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x) rgba(y, x) = cv::Vec4b(bgr(y, x)[2], bgr(y, x)[1], bgr(y, x)[0], 255);
  EXPECT_TRUE(testing::write_png(testing::artefact_path(name), rgba));
}

// As a user does it: the pointer opens "&Send" and picks the second display, whose whole area then
// shows the stage's picture; Escape typed on the keyboard gives the window its frame back, and a
// second Escape closes it.
TEST_F(ClonedStageTest, SentThroughTheMenuTheCloneCoversItsDisplayWithTheStagesPictureAndEscapeComesBack) {
  ASSERT_TRUE(initialized_);
  testing::ParkPointer park;
  const wxRect beside(1100, 500, 640, 360);
  auto displays = std::make_shared<FakeDisplays>();
  displays->displays = {wxRect(0, 0, 1050, 1080), beside};
  SetDisplayProvider(displays);
  frame_->Destroy();
  Pump(10);
  frame_ = new SecondaryFrame(owner_.get(), stage_, "YOREVA");
  frame_->SetSize(1100, 100, 500, 300);
  frame_->Show();
  ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen() && frame_->GetMenuBar() != nullptr; }));
  Pump(100);

  wxUIActionSimulator sim;
  const wxRect bar = frame_->GetMenuBar()->GetScreenRect();
  sim.MouseMove(bar.x + 20, bar.y + bar.height / 2);
  Pump(50);
  const auto open_send = [&] {
    sim.MouseClick();
    Pump(300);
  };
  // Escape in the open menu closes the menu only.
  open_send();
  EXPECT_EQ(menu_labels(frame_), (std::vector<std::string>{"&1", "&2"}));
  sim.Char(WXK_ESCAPE);
  Pump(300);
  ASSERT_TRUE(frame_);
  EXPECT_EQ(frame_->GetState(), 0);
  EXPECT_EQ(frame_->GetMenuBar(), frame_->GetOwnMenuBar());

  open_send();
  sim.Char(WXK_DOWN);  // the first display is the owner's: the first item to take the key is the second
  Pump(50);
  sim.Char(WXK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return frame_->GetState() == 1; }, 5000)) << "the menu never chose the display";
  EXPECT_EQ(frame_->GetDisplayIndex(), 1);
  ASSERT_TRUE(placed_at(frame_, beside));

  const std::pair<cv::Vec3b, cv::Vec3b> red_blue(cv::Vec3b(0, 0, 255), cv::Vec3b(255, 0, 0));
  cv::Mat3b shown;
  EXPECT_TRUE(PumpUntil([&] {
    DrawFrame();
    shown = ScreenArea(beside);
    // Red and blue from edge to edge: no border, no menu bar.
    return !shown.empty() && shown(0, 0) == red_blue.first && shown(0, shown.cols - 1) == red_blue.second &&
           shown(shown.rows - 1, 0) == red_blue.first && shown(shown.rows - 1, shown.cols - 1) == red_blue.second &&
           Halves(shown) == red_blue;
  }, 5000));
  SaveArtefact(shown, "clone_window_covering.png");

  // The keyboard, with the pointer over the covering window.
  sim.MouseMove(beside.x + beside.width / 2, beside.y + beside.height / 2);
  Pump(50);
  sim.Char(WXK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return frame_->GetState() == 0; }, 5000)) << "Escape never reached the window";
  EXPECT_EQ(frame_->GetMenuBar(), frame_->GetOwnMenuBar());
  EXPECT_TRUE(placed_at(frame_, wxRect(1100, 100, 500, 300)));
  sim.MouseMove(1100 + 250, 100 + 150);
  Pump(50);
  sim.Char(WXK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return !frame_; }, 5000));
  EXPECT_EQ(changes_.back(), false);
  SetDisplayProvider(nullptr);
}

TEST(SecondaryFrame, AfterTheStageIsGoneClosingStillDestroysTheFrameAndItsMenuBar) {
  testing::LogCapture quiet;
  TestFrame owner(wxSize(400, 300));
  Config config;
  auto* stage = new Player(owner.get(), config);
  std::vector<bool> changes;
  stage->secondary_changed.connect([&](bool any) { changes.push_back(any); });
  wxWeakRef<SecondaryFrame> frame(new SecondaryFrame(owner.get(), stage, "YOREVA"));
  frame->Show();
  Pump();
  stage->Destroy();
  Pump();
  wxWeakRef<wxMenuBar> menu_bar(frame->GetOwnMenuBar());
  frame->SendToDisplay(-1, frame);  // nowhere to go: still windowed
  EXPECT_TRUE(frame->Close());
  EXPECT_TRUE(PumpUntil([&] { return !frame; }));
  EXPECT_FALSE(menu_bar);
  EXPECT_EQ(changes, std::vector<bool>{true});
}

// Under a window manager the frame really goes and comes back. The test runs itself once more on
// a display of its own that openbox manages, and checks there.
TEST(SecondaryFrameUnderAWindowManager, CoveringADisplayDropsTheFrameAndEscapeBringsItBack) {
  if (std::getenv("YOREVA_MANAGED_CHILD") == nullptr) {
    testing::TempDir dir;
    testing::ManagedDisplay display(dir.path());
    if (!display.started()) GTEST_SKIP() << "no window manager here";
    const std::string self = boost::filesystem::read_symlink("/proc/self/exe").string();
    // Under a sanitizer the child runs with the same options and suppressions.
    std::vector<std::string> env = {"DISPLAY=" + display.name(), "HOME=" + dir.path().string(),
                                    "YOREVA_MANAGED_CHILD=1", "NO_AT_BRIDGE=1", testing::search_path()};
    const std::vector<std::string> sanitizers = testing::sanitizer_options();
    env.insert(env.end(), sanitizers.begin(), sanitizers.end());
    testing::Process child({self, "--gtest_filter=SecondaryFrameUnderAWindowManager.*"}, env, dir / "out.txt",
                           dir / "err.txt");
    EXPECT_EQ(child.wait(120000), 0) << testing::read_file(dir / "out.txt") << testing::read_file(dir / "err.txt");
    return;
  }

  testing::LogCapture quiet;
  auto displays = std::make_shared<FakeDisplays>();
  displays->displays = {kFirst, kSecond, kThird};
  SetDisplayProvider(displays);
  TestFrame owner(wxSize(400, 300), wxPoint(760, 100));
  wxWeakRef<SecondaryFrame> frame(new SecondaryFrame(owner.get(), nullptr, "YOREVA"));
  frame->SetSize(100, 100, 400, 300);
  frame->Show();
  // Framed: the window manager's decorations lie around the client area.
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen() && frame->GetSize() != frame->GetClientSize(); }, 10000))
      << frame->GetSize().x << "x" << frame->GetSize().y;
  const wxRect framed = frame->GetScreenRect();

  choose(frame, 2);
  EXPECT_TRUE(PumpUntil([&] {
    return frame->GetScreenRect() == kThird && frame->GetClientSize() == kThird.GetSize();
  }, 10000)) << frame->GetScreenRect().x << "," << frame->GetScreenRect().y << " " << frame->GetClientSize().x << "x"
             << frame->GetClientSize().y;

  press(frame, WXK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return frame->GetScreenRect() == framed && frame->GetSize() != frame->GetClientSize(); },
                        10000));
  frame->Destroy();
  Pump(10);
  SetDisplayProvider(nullptr);
}

}  // namespace
}  // namespace yoreva::app
