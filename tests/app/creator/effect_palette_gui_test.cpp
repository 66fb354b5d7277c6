// The palette of built-in visual effects on a shown frame: its tiles read from the bundle folder,
// each effect file compiling and painting on the engine, and a double click with the pointer.
#include "app/App.h"
#include "app/component/StageDataObjects.h"
#include "app/creator/ICommand.h"
#include "app/creator/VisualEffectCommands.h"
#include "app/creator/VisualEffectSourcePanel.h"
#include "core/io/ResourceLocator.h"
#include "app/component/DragTokens.h"
#include "support/PointerDrag.h"
#include "support/WxTestApp.h"
#include "tests/app/creator/EffectFixtures.h"

#include <gtest/gtest.h>
#include <wx/dnd.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;

const fs::path kBuiltIn(YOREVA_BUNDLE_DIR);

// A bundle folder holding the named built-in effect files, made the application's for the test.
class Bundle {
 public:
  explicit Bundle(const std::vector<std::string>& names) : before_(GetApp().config.bundle_dir) {
    for (const std::string& name : names) fs::copy_file(kBuiltIn / name, dir_ / name);
    GetApp().config.bundle_dir = core::wide_path(dir_.path());
  }
  ~Bundle() { GetApp().config.bundle_dir = before_; }

 private:
  yoreva::testing::TempDir dir_;
  std::wstring before_;
};

std::vector<VisualEffectItemPanel*> Tiles(const VisualEffectSourcePanel& palette) {
  std::vector<VisualEffectItemPanel*> tiles;
  for (wxWindow* child : palette.scrolled->GetChildren())
    if (auto* tile = dynamic_cast<VisualEffectItemPanel*>(child)) tiles.push_back(tile);
  return tiles;
}

wxStaticText* Hint(const VisualEffectSourcePanel& palette) {
  for (wxWindow* child : palette.scrolled->GetChildren())
    if (auto* text = dynamic_cast<wxStaticText*>(child)) return text;
  return nullptr;
}

// A palette of 223 x 400 in a frame, the frame recording the history events and menu commands
// that come up from it.
class PaletteTest : public ::testing::Test {
 protected:
  void Show() {
    palette = new VisualEffectSourcePanel(frame.get());
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(palette, 0, wxEXPAND);
    palette->SetMinSize(palette->FromDIP(wxSize(223, 400)));
    frame->SetSizer(sizer);
    frame->Layout();
    frame->Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent& event) { history.push_back(event.GetCommand()); });
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { menus.push_back(event.GetId()); });
    // The display is shared: a pointer that another test left over a tile would light it.
    { yoreva::testing::ParkPointer parked; }
    Pump(50);
  }

  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (VisualEffectItemPanel* tile : Tiles(*palette)) names.push_back(tile->item.name);
    return names;
  }

  TestFrame frame{wxSize(500, 500)};
  VisualEffectSourcePanel* palette = nullptr;
  std::vector<std::shared_ptr<ICommand>> history;
  std::vector<int> menus;
};

TEST_F(PaletteTest, TilesStandFromTheTopInTheirOrderAndCloseUpOverAMissingFile) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::wstring> names;
  };
  for (const Case& c : {Case{{"Color.yvfx", "Dot.yvfx", "Line.yvfx", "Edge.yvfx"}, {L"Color", L"Dot", L"Line", L"Edge"}},
                        Case{{"Color.yvfx", "Line.yvfx", "Edge.yvfx"}, {L"Color", L"Line", L"Edge"}}}) {
    SCOPED_TRACE(c.names.size());
    Bundle bundle(c.files);
    Show();
    ASSERT_EQ(Names(), c.names);
    const std::vector<VisualEffectItemPanel*> tiles = Tiles(*palette);
    const int step = palette->FromDIP(50) + palette->FromDIP(3);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      EXPECT_EQ(tiles[i]->GetPosition(), wxPoint(0, static_cast<int>(i) * step));
      EXPECT_EQ(tiles[i]->GetSize(), palette->FromDIP(wxSize(200, 50)));
      EXPECT_FALSE(tiles[i]->item.banner.empty());
      EXPECT_TRUE(fs::exists(to_utf8(tiles[i]->item.source->path)));
    }
    ASSERT_NE(Hint(*palette), nullptr);
    EXPECT_EQ(Hint(*palette)->GetPosition().y, static_cast<int>(tiles.size()) * step);

    // On the screen: the second tile's fill, the gap above it in the palette's background.
    const wxImage shown = yoreva::testing::Grab(palette->scrolled);
    EXPECT_EQ(yoreva::testing::PixelAt(shown, 100, step + 2), wxColour(72, 72, 74));
    EXPECT_EQ(yoreva::testing::PixelAt(shown, 100, step - 2), wxColour(25, 25, 25));
    EXPECT_EQ(yoreva::testing::PixelAt(shown, palette->FromDIP(196), step + palette->FromDIP(25)),
              wxColour(50, 50, 52));
    palette->Destroy();
    palette = nullptr;
    frame->SetSizer(nullptr);
  }
}

TEST_F(PaletteTest, ADoubleClickAppendsOneUndoableEffectAndAsksForTheEffectPage) {
  Bundle bundle({"Color.yvfx", "Dot.yvfx", "Line.yvfx", "Edge.yvfx"});
  yoreva::testing::ParkPointer park;
  Show();
  auto engine = std::make_unique<yoreva::testing::EffectEngine>();

  // Without a scene nothing is added and the page stays.
  wxUIActionSimulator sim;
  const auto click_on = [&](VisualEffectItemPanel* tile) {
    sim.MouseMove(tile->ClientToScreen(wxPoint(100, 25)));
    Pump(50);
    sim.MouseDblClick();
  };
  click_on(Tiles(*palette)[2]);
  Pump(1000);  // past the double-click time: the next clicks make a double click of their own
  EXPECT_TRUE(history.empty());
  EXPECT_TRUE(menus.empty());

  palette->SetScene(engine->scene);
  click_on(Tiles(*palette)[2]);
  ASSERT_TRUE(PumpUntil([&] { return !history.empty() && !menus.empty(); }, 5000));
  Pump(200);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(menus, std::vector<int>{6022});
  const auto added = std::dynamic_pointer_cast<VisualEffectAddCommand>(history[0]);
  ASSERT_TRUE(added);
  EXPECT_EQ(engine->Chain(), core::Scene::EffectList{added->effect});
  {
    std::lock_guard<std::recursive_mutex> lock(added->effect->mutex);
    ASSERT_TRUE(added->effect->shader);
    EXPECT_EQ(added->effect->shader->name, L"Line");
  }
  added->Undo();
  EXPECT_TRUE(engine->Chain().empty());
}

// Keeps the path of each effect dropped on it.
class EffectTarget : public wxDropTarget {
 public:
  explicit EffectTarget(std::vector<std::wstring>& paths) : paths_(paths) {
    data_ = new VisualEffectDataObject;
    SetDataObject(data_);
  }
  wxDragResult OnData(wxCoord, wxCoord, wxDragResult result) override {
    if (!GetData()) return wxDragNone;
    if (auto effect = data_->GetEffect()) paths_.push_back(effect->path);
    return result;
  }

 private:
  std::vector<std::wstring>& paths_;
  VisualEffectDataObject* data_ = nullptr;
};

TEST_F(PaletteTest, ATileDraggedWithThePointerCarriesItsEffectFile) {
  Bundle bundle({"Color.yvfx", "Dot.yvfx", "Line.yvfx", "Edge.yvfx"});
  yoreva::testing::ParkPointer park;
  Show();
  auto* target = new wxWindow(frame.get(), wxID_ANY, wxDefaultPosition, wxSize(200, 200));
  std::vector<std::wstring> dropped;
  target->SetDropTarget(new EffectTarget(dropped));
  frame->GetSizer()->Add(target, 0);
  frame->Layout();
  Pump(50);
  const std::size_t tokens = DragObjectCount();
  VisualEffectItemPanel* dot = Tiles(*palette)[1];
  ASSERT_TRUE(yoreva::testing::DragWithPointer(dot->ClientToScreen(wxPoint(100, 25)),
                                               target->ClientToScreen(wxPoint(100, 100)),
                                               [&] { return !dropped.empty(); }));
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], dot->item.source->path);
  EXPECT_EQ(fs::path(to_utf8(dropped[0])).filename(), "Dot.yvfx");
  EXPECT_EQ(DragObjectCount(), tokens) << "the drag's token is released with its loop";
  EXPECT_TRUE(history.empty()) << "a drag adds nothing by itself";
}

// Each built-in effect compiles on the engine, starts at its declared defaults and changes the
// camera picture it paints.
TEST(BuiltInEffects, EachCompilesAndPaintsTheCameraPictureChanged) {
  yoreva::testing::EffectEngine engine;
  for (const std::wstring& name : VisualEffectSourcePanel::BuiltInNames()) {
    SCOPED_TRACE(to_utf8(name));
    const auto entry = core::ResourceLocator::instance().resolve(core::wide_path(kBuiltIn) + L"/" + name, nullptr,
                                                                 core::PathOrigin::User);
    const auto add = CreateVisualEffectAddCommand(engine.scene, entry, nullptr);
    ASSERT_TRUE(add);
    // The effect's parameters are read first: its lock comes before its shader's.
    const std::size_t params = engine.Params(add->effect).size();
    {
      core::Shader::Lock lock(add->effect->shader->mutex);
      const auto& status = add->effect->shader->status;
      EXPECT_EQ(status.conf.status, 3) << status.conf.log;
      EXPECT_TRUE(status.link.status == 2 || status.link.status == 3) << status.link.log;
      EXPECT_EQ(add->effect->shader->name + L".yvfx", name);
      EXPECT_EQ(params, add->effect->shader->params.size());
    }
    const cv::Mat4b frame = engine.Paint(add->effect);
    // Painted over the whole frame, unlike the camera picture in a good part of it.
    const cv::Mat4b camera = engine.Camera();
    int changed = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const cv::Vec4b p = frame(y, x);
        const cv::Vec4b q = camera(y, x);
        for (int c = 0; c < 3; ++c)
          if (std::abs(p[c] - q[c]) > 16) {
            ++changed;
            break;
          }
      }
    EXPECT_GT(changed, 64 * 48 / 8);
  }
}

}  // namespace
}  // namespace yoreva::app
