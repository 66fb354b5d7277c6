#include "app/component/PlayerPanel.h"

#include "app/Config.h"
#include "app/component/StageTestSupport.h"

#include "support/LogCapture.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <opencv2/core.hpp>

#include <vector>

namespace yoreva::app {
namespace {

using testing::FakeEngineThread;
using testing::HalfQuad;
using testing::Pump;
using testing::PumpUntil;
using testing::TestFrame;

const cv::Vec3b kRed(0, 0, 255);
const cv::Vec3b kBlue(255, 0, 0);
const cv::Vec3b kGreen(0, 255, 0);

// The stage in a frame of its own, drawn by a stand-in for the engine thread.
class PlayerPanelTest : public ::testing::Test {
 protected:
  PlayerPanelTest() : frame_(wxSize(1000, 760)) {
    holder_ = new wxWindow(frame_.get(), wxID_ANY, wxPoint(0, 0), wxSize(1000, 720));
    panel_ = new PlayerPanel(holder_, config_);
    panel_->SetSize(0, 0, 960, 540);
    panel_->secondary_changed.connect([this](bool any) { secondary_changes_.push_back(any); });
    Pump();
    initialized_ = engine_.Call([this] { return panel_->Initialize(); });
  }

  ~PlayerPanelTest() override {
    engine_.Call([this] {
      panel_->ReleaseGL();
      return 0;
    });
  }

  // One frame as the engine draws it: red on the left half, blue on the right, and the same on
  // the clones when there are any. Returns the OpenGL errors that it left behind.
  std::vector<GLenum> DrawFrame(const std::function<void(const core::IGraphicsContext&)>& extra = {}) {
    return engine_.Call([this, extra] {
      if (core::IGraphicsContext* context = panel_->BeginFrame(0)) {
        Paint(*context);
        if (extra) extra(*context);
        panel_->EndFrame(0);
      }
      if (core::IGraphicsContext* context = panel_->BeginSecondaryFrame(0)) {
        Paint(*context);
        panel_->EndSecondaryFrame(0);
      }
      glFinish();
      std::vector<GLenum> errors;
      for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 8; e = glGetError()) errors.push_back(e);
      return errors;
    });
  }

  static void Paint(const core::IGraphicsContext& context) {
    context.fill_rect(HalfQuad(false), core::IGraphicsContext::Color(1, 0, 0, 1));
    context.fill_rect(HalfQuad(true), core::IGraphicsContext::Color(0, 0, 1, 1));
  }

  // Draws frames until the window shows `left` at a quarter of its width and `right` at three
  // quarters, on the middle row.
  bool Shows(wxGLCanvas* canvas, const cv::Vec3b& left, const cv::Vec3b& right) {
    cv::Mat3b pixels;
    const bool shown = PumpUntil([&] {
      EXPECT_TRUE(DrawFrame().empty());
      pixels = testing::CanvasPixels(canvas);
      if (pixels.empty()) return false;
      const int y = pixels.rows / 2;
      return pixels(y, pixels.cols / 4) == left && pixels(y, pixels.cols * 3 / 4) == right;
    });
    if (!shown && !pixels.empty()) {
      ADD_FAILURE() << "shows " << pixels(pixels.rows / 2, pixels.cols / 4) << " and "
                    << pixels(pixels.rows / 2, pixels.cols * 3 / 4);
    }
    return shown;
  }

  void SetMirror(bool main, bool ext) { testing::SetMirror(config_, main, ext); }

  testing::LogCapture quiet_;  // the interface pictures are not in the tests' resources
  TestFrame frame_;
  Config config_;
  wxWindow* holder_ = nullptr;
  PlayerPanel* panel_ = nullptr;
  std::vector<bool> secondary_changes_;
  FakeEngineThread engine_;
  bool initialized_ = false;
};

TEST_F(PlayerPanelTest, TheEnginesPictureReachesTheWindowMirroredOnlyByTheMainSetting) {
  ASSERT_TRUE(initialized_);
  ASSERT_TRUE(panel_->GetTextureManager());
  EXPECT_EQ(panel_->StoredSize(), wxSize(960, 540));
  EXPECT_TRUE(Shows(panel_, kRed, kBlue));
  SetMirror(true, false);
  EXPECT_TRUE(Shows(panel_, kBlue, kRed));
  SetMirror(false, true);
  EXPECT_TRUE(Shows(panel_, kRed, kBlue));
}

// Not only the halves: every pixel of a noisy picture in the main target reaches the window as it
// is, and with the main mirror each row comes out end for end.
TEST_F(PlayerPanelTest, TheWindowShowsTheMainTargetPixelForPixel) {
  ASSERT_TRUE(initialized_);
  cv::Mat3b noise(540, 960);
  cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
  core::GLTexture picture;
  cv::Mat3b target;  // the main target as drawn, top row first, B G R
  const auto draw = [&] {
    return DrawFrame([&](const core::IGraphicsContext& context) {
      if (picture.id == 0) {
        glGenTextures(1, &picture.id);
        core::GLTexture::create_from_mat(picture, noise, {});
      }
      context.draw_texture(&picture, core::Matrix3(), core::Matrix3(), 1.0f);
      cv::Mat3b rows(540, 960);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, 960, 540, GL_BGR, GL_UNSIGNED_BYTE, rows.data);
      cv::flip(rows, target, 0);
    });
  };
  for (const bool mirror : {false, true}) {
    SCOPED_TRACE(mirror ? "mirrored" : "as it is");
    SetMirror(mirror, false);
    cv::Mat3b shown;
    cv::Mat3b expected;
    const bool same = PumpUntil([&] {
      EXPECT_TRUE(draw().empty());
      shown = testing::CanvasPixels(panel_);
      if (mirror) {
        cv::flip(target, expected, 1);
      } else {
        expected = target.clone();
      }
      return shown.size() == expected.size() && cv::norm(shown, expected, cv::NORM_INF) == 0;
    });
    if (!same && shown.size() == expected.size()) {
      cv::Mat differs;
      cv::compare(shown.reshape(1), expected.reshape(1), differs, cv::CMP_NE);
      ADD_FAILURE() << cv::countNonZero(differs) << " channel values differ";
    }
    EXPECT_TRUE(same);
  }
  engine_.Call([&] {
    glDeleteTextures(1, &picture.id);
    return 0;
  });
}

TEST_F(PlayerPanelTest, TexturesOfTheTextureThreadDrawOnTheEngineContext) {
  ASSERT_TRUE(initialized_);
  cv::Mat3b green(64, 64, cv::Vec3b(0, 255, 0));  // R, G, B in memory order
  auto texture = panel_->GetTextureManager()->CreateTexture(green.size(), green, cv::Point(0, 0)).get();
  ASSERT_TRUE(texture);
  cv::Mat3b pixels;
  EXPECT_TRUE(PumpUntil([&] {
    EXPECT_TRUE(DrawFrame([&](const core::IGraphicsContext& context) {
                  context.draw_texture(texture.get(), core::Matrix3(), core::Matrix3(), 1.0f);
                }).empty());
    pixels = testing::CanvasPixels(panel_);
    return !pixels.empty() && pixels(270, 480) == kGreen;
  }));
  texture.reset();  // deleted on the texture thread
}

TEST_F(PlayerPanelTest, ResizingReallocatesTheMainTargetOnceAndKeepsTheSecondary) {
  ASSERT_TRUE(initialized_);
  EXPECT_TRUE(DrawFrame().empty());
  EXPECT_EQ(panel_->TargetSize(0), wxSize(960, 540));
  EXPECT_EQ(panel_->TargetSize(1), wxSize(1920, 1080));
  const int before = panel_->MainTargetReallocations();
  panel_->SetSize(800, 450);
  Pump();
  EXPECT_EQ(panel_->StoredPixelSize(), wxSize(800, 450));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(DrawFrame().empty());
  EXPECT_EQ(panel_->TargetSize(0), wxSize(800, 450));
  EXPECT_EQ(panel_->MainTargetReallocations(), before + 1);
  EXPECT_EQ(panel_->TargetSize(1), wxSize(1920, 1080));
  EXPECT_TRUE(Shows(panel_, kRed, kBlue));
}

TEST_F(PlayerPanelTest, ACanvasWithoutAreaSkipsTheFrameInsteadOfDrawingIntoAnEmptyTarget) {
  ASSERT_TRUE(initialized_);
  wxSizeEvent folded(wxSize(0, 0), panel_->GetId());
  panel_->GetEventHandler()->ProcessEvent(folded);
  EXPECT_EQ(panel_->StoredPixelSize(), wxSize(0, 0));
  EXPECT_TRUE(engine_.Call([this] { return panel_->BeginFrame(0) == nullptr; }));
  EXPECT_TRUE(DrawFrame().empty());
  EXPECT_EQ(panel_->TargetSize(0), wxSize(1920, 1080));  // kept for the next frame with an area
}

// Other threads make contexts current on the canvases (the texture thread on the hidden one, the
// engine on the clones); each window must then already be a native one, as turning it into one
// rebuilds the toolkit's window regions and may only happen on the GUI thread.
TEST_F(PlayerPanelTest, EveryCanvasHasItsNativeWindowBeforeAnotherThreadUsesIt) {
  ASSERT_TRUE(initialized_);
  auto native = [](wxGLCanvas* canvas) {
    GdkWindow* window = canvas->m_wxwindow ? gtk_widget_get_window(canvas->m_wxwindow) : nullptr;
    return window != nullptr && gdk_window_has_native(window);
  };
  auto* canvas = new wxGLCanvas(holder_, PlayerPanel::PixelAttributes(), wxID_ANY, wxPoint(0, 600), wxSize(8, 8));
  PlayerPanel::Realize(*canvas);
  EXPECT_TRUE(native(canvas));
  EXPECT_TRUE(native(new SecondaryPlayerPanel(holder_, nullptr)));
  EXPECT_TRUE(native(panel_));
}

TEST_F(PlayerPanelTest, ClonesShowTheSecondaryPictureMirroredOnlyByTheExtSetting) {
  ASSERT_TRUE(initialized_);
  EXPECT_TRUE(engine_.Call([this] { return panel_->BeginSecondaryFrame(0) == nullptr; }));

  auto* clone = new SecondaryPlayerPanel(holder_, nullptr);
  clone->SetSize(0, 560, 320, 120);
  auto* folded = new SecondaryPlayerPanel(holder_, nullptr);
  folded->SetSize(400, 560, 0, 120);
  Pump();
  panel_->AddSecondaryPanel(folded);  // no area: skipped, the next one still drawn
  panel_->AddSecondaryPanel(clone);
  EXPECT_EQ(secondary_changes_, (std::vector<bool>{true, true}));

  EXPECT_TRUE(Shows(clone, kRed, kBlue));
  SetMirror(false, true);
  EXPECT_TRUE(Shows(clone, kBlue, kRed));
  EXPECT_TRUE(Shows(panel_, kRed, kBlue));
  SetMirror(true, false);
  EXPECT_TRUE(Shows(clone, kRed, kBlue));
  EXPECT_TRUE(Shows(panel_, kBlue, kRed));

  panel_->RemoveSecondaryPanel(clone);
  panel_->RemoveSecondaryPanel(clone);  // not registered any more: only the state again
  panel_->RemoveSecondaryPanel(folded);
  EXPECT_EQ(secondary_changes_, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_TRUE(engine_.Call([this] { return panel_->BeginSecondaryFrame(0) == nullptr; }));
}

TEST(PlayerPanel, AStageBuiltBeforeItsWindowIsShownHasItsContexts) {
  testing::LogCapture quiet;
  testing::DisplayLock display;
  Config config;
  // As the main window builds it: inside a frame that is not shown yet.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "stage", wxPoint(0, 0), wxSize(400, 300));
  auto* panel = new PlayerPanel(new wxWindow(frame, wxID_ANY), config);
  ASSERT_TRUE(panel->GetTextureManager());
  cv::Mat3b image(8, 8, cv::Vec3b(1, 2, 3));
  EXPECT_TRUE(panel->GetTextureManager()->CreateTexture(image.size(), image, cv::Point(0, 0)).get());
  {
    FakeEngineThread engine;
    EXPECT_TRUE(engine.Call([&] {
      const bool ok = panel->Initialize();
      panel->ReleaseGL();
      return ok;
    }));
  }
  frame->Destroy();
  Pump(5);
}

TEST(PlayerPanel, DestructionJoinsTheTextureThreadWithoutAnOpenGLError) {
  testing::LogCapture quiet;
  TestFrame frame(wxSize(400, 300));
  Config config;
  auto* panel = new PlayerPanel(frame.get(), config);
  panel->SetSize(0, 0, 320, 180);
  Pump();
  const std::shared_ptr<core::GLTextureManager> manager = panel->GetTextureManager();
  ASSERT_TRUE(manager);
  cv::Mat3b image(8, 8, cv::Vec3b(1, 2, 3));
  ASSERT_TRUE(manager->CreateTexture(image.size(), image, cv::Point(0, 0)).get());
  {
    FakeEngineThread engine;
    const GLenum error = engine.Call([&] {
      EXPECT_TRUE(panel->Initialize());
      if (core::IGraphicsContext* context = panel->BeginFrame(0)) {
        context->fill_rect(core::Matrix3(), core::IGraphicsContext::Color(1, 1, 1, 1));
        panel->EndFrame(0);
      }
      const GLenum first = glGetError();
      panel->ReleaseGL();
      return first;
    });
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
  }
  panel->Destroy();
  Pump();
  // The texture thread has ended: a request is answered at once, without a texture.
  auto late = manager->CreateTexture(image.size(), image, cv::Point(0, 0));
  ASSERT_EQ(late.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(late.get());
}

}  // namespace
}  // namespace yoreva::app
