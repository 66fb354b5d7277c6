// The creator's effect chain editor and its effect panels on real windows of the test display:
// effects built from effect files and compiled by the engine's own thread, panels dragged and
// clicked with the pointer, sliders worked with pointer, keys and wheel, drops fed to the drop
// target, the strip's pixels read back.
#include "app/creator/VisualEffectEditPanel.h"
#include "app/creator/VisualEffectParamsPanel.h"

#include "app/App.h"
#include "app/component/Events.h"
#include "app/component/ScrollBar.h"
#include "app/creator/ICommand.h"
#include "app/creator/ShaderEditorDialog.h"
#include "app/creator/VisualEffectCommands.h"
#include "common/ui/ywButton.h"
#include "common/ui/ywStaticText.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceLocator.h"
#include "core/io/ResourceZip.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/VisualEffect.h"
#include "core/model/yss/yss.h"
#include "support/Artefacts.h"
#include "support/GLTestRenderer.h"
#include "support/LogCapture.h"
#include "support/PointerDrag.h"
#include "support/ScreenPixels.h"
#include "support/TempDir.h"
#include "support/WorkUnderLocks.h"
#include "support/WxTestApp.h"
#include "tests/core/effect/EffectPrograms.h"

#include <boost/thread/locks.hpp>
#include <gtest/gtest.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using EffectList = core::Scene::EffectList;
using Bytes = std::vector<std::uint8_t>;
using Commands = std::vector<std::shared_ptr<ICommand>>;

const wxColour kPanel(51, 49, 50);
const wxColour kStrip(72, 72, 74);

// The tint effect declaring one parameter per name, with the defaults given.
std::wstring ConfWith(const std::vector<std::pair<std::wstring, int>>& params) {
  std::wstring conf = yoreva::testing::kTintConf;
  const std::wstring config = L"$__shader_config__ = { name: 'Tint', params: [{ name: 'Amount', default_value: 128 }] }";
  std::wstring list;
  for (const auto& [name, value] : params) {
    if (!list.empty()) list += L", ";
    list += L"{ name: '" + name + L"', default_value: " + std::to_wstring(value) + L" }";
  }
  conf.replace(conf.find(config), config.size(), L"$__shader_config__ = { name: 'Tint', params: [" + list + L"] }");
  return conf;
}

// The editor's drop target fed by the test with a payload of any format.
class FedTarget : public VisualEffectEditPanel::DropTarget {
 public:
  using DropTarget::DropTarget;
  void Feed(const wxDataFormat& format, std::string bytes) {
    format_ = format;
    bytes_ = std::move(bytes);
  }
  void FeedFiles(const std::vector<std::wstring>& paths) {
    wxFileDataObject files;
    for (const auto& path : paths) files.AddFile(path);
    std::string bytes(files.GetDataSize(), '\0');
    files.GetDataHere(bytes.data());
    Feed(wxDataFormat(wxDF_FILENAME), bytes);
  }
  template <class T>
  void FeedPayload(const T& payload) {
    Feed(payload.GetFormat(), std::string(static_cast<const char*>(payload.GetData()), payload.GetSize()));
  }
  bool GetData() override { return GetDataObject()->SetData(format_, bytes_.size(), bytes_.data()); }

 private:
  wxDataFormat format_;
  std::string bytes_;
};

class EffectChainTest : public ::testing::Test {
 protected:
  EffectChainTest() : frame(wxSize(1500, 320)) {
    engine = core::Core::create(config);
    engine->setRenderer(&renderer);
    engine->start();
    model = core::Model::create(engine);
    scene = core::Model::add_new_scene(model, nullptr, L"one");
    frame->Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent& e) { commands.push_back(e.GetCommand()); });
    pair = EffectFile("pair.yvfx", ConfWith({{L"A", 10}, {L"B", 200}}));
  }
  ~EffectChainTest() override {
    frame->DestroyChildren();
    Pump(5);
    scene.reset();
    model.reset();
    engine->stop();
    static_cast<App*>(wxTheApp)->config.experimental_visual_effect_editor = false;
  }

  // An effect file ".yvfx" with the tint programs and the given script.
  std::wstring EffectFile(const std::string& name, const std::wstring& conf) {
    const std::wstring path = core::wide_path(dir / name);
    auto zip = std::make_shared<core::ResourceZip>(
        nullptr, core::ResourceEntry(core::ResourceAbsolute::instance(), path), core::ProgressFunction());
    EXPECT_EQ(core::model::yss::save_shader(zip, {L"", conf, yoreva::testing::kTintVertex, L"",
                                                  yoreva::testing::kTintFragment}),
              0);
    EXPECT_TRUE(zip->write_out({}));
    return path;
  }
  static core::ResourceEntry Entry(const std::wstring& path) {
    return core::ResourceLocator::instance().resolve(path, nullptr, core::PathOrigin::User);
  }

  // `count` effects of `path` in the chain, shown by a chain editor of the frame's width.
  EffectList MakeChain(int count, const std::wstring& path) {
    EffectList chain;
    for (int i = 0; i < count; ++i) {
      const auto add = CreateVisualEffectAddCommand(scene, Entry(path), nullptr);
      EXPECT_TRUE(add && add->Execute());
      chain.push_back(add->effect);
    }
    editor = new VisualEffectEditPanel(frame.get());
    editor->SetSize(frame->GetClientSize());
    editor->SetScene(scene);
    Pump();
    return chain;
  }
  EffectList Chain() {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    return scene->visual_effects;
  }
  void SetChain(const EffectList& chain) {
    {
      boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
      scene->visual_effects = chain;
      scene->effects_changed(chain);
    }
    Pump();
  }
  // The chain editor's strip shows the effects in chain order.
  bool ShowsChain() {
    const EffectList chain = Chain();
    if (editor->panels.size() != chain.size()) return false;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (editor->panels[i]->effect() != chain[i]) return false;
    }
    return true;
  }
  static Bytes Params(const std::shared_ptr<core::VisualEffect>& effect) {
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    return effect->params;
  }
  // The x in editor coordinates `dx` pixels right of panel i's left edge (negative: from its right
  // edge).
  int X(std::size_t i, int dx) const {
    const wxWindow* panel = editor->panels[i];
    const int left = panel->GetScreenPosition().x - editor->GetScreenPosition().x;
    return dx >= 0 ? left + dx : left + panel->GetSize().x + dx;
  }
  // What the X server shows of the editor now, child windows included.
  wxImage Screen() const {
    const wxRect rect(editor->GetScreenPosition(), editor->GetSize());
    const std::vector<std::uint32_t> rgb = yoreva::testing::ScreenPixels(0, rect.GetRight() + 1, rect.GetBottom() + 1);
    wxImage image(rect.width, rect.height);
    if (rgb.empty()) return wxImage();
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const std::uint32_t c = rgb[std::size_t(rect.y + y) * (rect.GetRight() + 1) + rect.x + x];
        image.SetRGB(x, y, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
      }
    }
    return image;
  }
  static wxPoint Centre(const wxWindow* window) {
    return window->GetScreenPosition() + wxPoint(window->GetSize().x / 2, window->GetSize().y / 2);
  }
  void Click(const wxWindow* window) {
    wxUIActionSimulator sim;
    sim.MouseMove(Centre(window));
    Pump(30);
    sim.MouseClick();
    Pump(60);
  }

  yoreva::testing::LogCapture quiet;
  yoreva::testing::TempDir dir;
  core::Config config;
  yoreva::testing::GLTestRenderer renderer{64, 48};
  std::shared_ptr<core::Core> engine;
  std::shared_ptr<core::Model> model;
  std::shared_ptr<core::Scene> scene;
  yoreva::testing::TestFrame frame;
  yoreva::testing::ParkPointer park;
  std::wstring pair;
  VisualEffectEditPanel* editor = nullptr;
  Commands commands;
};

// The chain is copied under the scene's lock and its panels built once it is released, when the
// editor is given the scene and when the chain changes: the audio thread, which ticks under that
// lock held shared, never waits for the panels.
TEST_F(EffectChainTest, ThePanelsAreBuiltAfterTheScenesLockIsReleased) {
  const EffectList chain = MakeChain(6, pair);
  const EffectList reversed(chain.rbegin(), chain.rend());
  const auto rebind = [&] {
    editor->SetScene(nullptr);
    editor->SetScene(scene);
  };
  // The chain in the other order, shown as the editor shows a change (once the event loop runs
  // what the change signal queued).
  const auto reorder = [&] {
    for (const EffectList* order : {&reversed, &chain}) {
      {
        boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
        scene->visual_effects = *order;
      }
      editor->RefreshFromScene();
    }
  };
  EXPECT_EQ(yoreva::testing::WorkUnderALock(rebind), "") << "a new scene";
  EXPECT_EQ(yoreva::testing::WorkUnderALock(reorder), "") << "a new chain";
  EXPECT_TRUE(ShowsChain());
}

TEST_F(EffectChainTest, APanelDroppedOnAnotherGoesBeforeItAndOnItsNeighbourChangesNothing) {
  const EffectList abc = MakeChain(3, pair);
  const auto &a = abc[0], &b = abc[1], &c = abc[2];
  FedTarget target(editor);
  struct Case {
    std::shared_ptr<core::VisualEffect> dragged;
    int onto;  // panel index, 3 past the last one
    EffectList expected;
  } const cases[] = {
      {a, 2, {b, a, c}},
      {a, 1, {a, b, c}},  // before B is where A is: nothing recorded
      {c, 0, {c, a, b}},
      {a, 3, {b, c, a}},
      {b, 1, {a, b, c}},  // onto itself
  };
  for (const Case& k : cases) {
    SetChain(abc);
    ASSERT_TRUE(ShowsChain());
    commands.clear();
    const std::size_t from = std::find(abc.begin(), abc.end(), k.dragged) - abc.begin();
    VisualEffectParamsPanelDataObject payload;
    payload.SetPanel(editor->panels[from]);
    target.FeedPayload(payload);
    const int x = k.onto < 3 ? X(k.onto, 30) : X(2, -1) + 40;
    EXPECT_EQ(target.OnDragOver(x, 40, wxDragMove), wxDragCopy);
    EXPECT_EQ(editor->InsertMark(), k.onto);
    EXPECT_EQ(editor->spacers[2]->IsShown(), k.onto == 3) << "the chevron behind the last panel";
    target.OnData(x, 40, wxDragMove);
    EXPECT_EQ(editor->InsertMark(), -1);
    EXPECT_EQ(Chain(), k.expected) << k.onto;
    Pump();
    EXPECT_EQ(commands.size(), k.expected == abc ? 0u : 1u);
    EXPECT_TRUE(PumpUntil([&] { return ShowsChain(); }));
  }
  // The panels are the same windows in their new order.
  EXPECT_EQ(editor->panels.size(), 3u);
}

TEST_F(EffectChainTest, EffectFilesAndPaletteEntriesGoBeforeThePanelTheyAreDroppedOn) {
  const EffectList ab = MakeChain(2, pair);
  FedTarget target(editor);
  const std::wstring other = EffectFile("Other.YVFX", ConfWith({{L"X", 1}}));

  // A list whose first file is no effect file is refused, whatever follows.
  target.FeedFiles({core::wide_path(dir / "notes.txt"), other});
  EXPECT_EQ(target.OnDragOver(X(1, 30), 40, wxDragCopy), wxDragNone);
  EXPECT_EQ(target.OnData(X(1, 30), 40, wxDragCopy), wxDragNone);
  EXPECT_EQ(Chain(), ab);

  // An effect file on B goes before B.
  target.FeedFiles({other, core::wide_path(dir / "notes.txt")});
  EXPECT_EQ(target.OnDragOver(X(1, 30), 40, wxDragCopy), wxDragCopy);
  EXPECT_EQ(editor->InsertMark(), 1);
  EXPECT_EQ(target.OnData(X(1, 30), 40, wxDragCopy), wxDragCopy);
  EffectList chain = Chain();
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], ab[0]);
  EXPECT_EQ(chain[2], ab[1]);
  EXPECT_EQ(Params(chain[1]), Bytes{1});

  // A palette entry past the last panel joins the end.
  VisualEffectDataObject entry;
  entry.SetSharedPtr(std::make_shared<VisualEffectSourceItem>(VisualEffectSourceItem{pair}));
  target.FeedPayload(entry);
  ASSERT_TRUE(PumpUntil([&] { return ShowsChain(); }));
  EXPECT_EQ(target.OnData(X(2, -1) + 30, 40, wxDragCopy), wxDragCopy);
  ASSERT_EQ(Chain().size(), 4u);
  EXPECT_EQ(Chain()[2], ab[1]);
  Pump();
  EXPECT_EQ(commands.size(), 2u);

  // Without a scene nothing is taken.
  editor->SetScene(nullptr);
  EXPECT_TRUE(editor->panels.empty());
  EXPECT_EQ(target.OnData(10, 40, wxDragCopy), wxDragNone);
}

TEST_F(EffectChainTest, ADropOnAScrolledStripLandsOnThePanelUnderThePointer) {
  const EffectList chain = MakeChain(6, pair);
  ASSERT_GT(editor->strip->GetVirtualSize().x, editor->strip->GetClientSize().x);
  editor->strip->Scroll(editor->strip->GetVirtualSize().x, 0);
  Pump();
  int scrolled = 0;
  editor->strip->GetViewStart(&scrolled, nullptr);
  ASSERT_GT(scrolled, 0);
  // Near the right edge of the last panel but one, as it is on the screen.
  FedTarget target(editor);
  target.FeedFiles({pair});
  const int x = X(4, -4);
  ASSERT_GT(x, 0);
  EXPECT_EQ(editor->PanelAt(x), editor->panels[4]);
  // The panels past the strip's width keep their size and show where they are when scrolled to,
  // and the red bar, hidden while the strip scrolled, comes up in its place right before the panel.
  for (const VisualEffectParamsPanel* panel : editor->panels) EXPECT_EQ(panel->GetSize().x, panel->GetBestSize().x);
  ASSERT_TRUE(PumpUntil([&] { return editor->IsShownOnScreen(); }));
  Pump(100);
  editor->Refresh();
  editor->Update();
  Pump(100);
  const wxWindow* last = editor->panels[5];
  const wxPoint inside = last->GetScreenPosition() - editor->GetScreenPosition() + wxPoint(90, last->GetSize().y - 3);
  EXPECT_EQ(yoreva::testing::PixelAt(Screen(), inside.x, inside.y), kPanel);
  EXPECT_EQ(target.OnDragOver(x, 40, wxDragCopy), wxDragCopy);
  ASSERT_EQ(editor->InsertMark(), 4);
  const wxWindow* mark = editor->insert_points[4];
  EXPECT_EQ(mark->GetScreenPosition().x + mark->GetSize().x, editor->panels[4]->GetScreenPosition().x);
  target.OnData(x, 40, wxDragCopy);
  const EffectList after = Chain();
  ASSERT_EQ(after.size(), 7u);
  EXPECT_EQ(after[3], chain[3]);
  EXPECT_EQ(after[5], chain[4]) << "the new effect goes before the panel under the pointer";
}

TEST_F(EffectChainTest, RemoveIsOneCommandAndUndoBringsBackTheSameEffectAtItsPlace) {
  const EffectList ab = MakeChain(2, pair);
  VisualEffectParamsPanel* a_panel = editor->panels[0];
  a_panel->SetParam(0, 77);
  Click(editor->panels[1]->remove);
  ASSERT_TRUE(PumpUntil([&] { return commands.size() == 1 && ShowsChain(); }));
  EXPECT_EQ(Chain(), EffectList{ab[0]});
  EXPECT_EQ(editor->panels[0], a_panel);
  commands[0]->Undo();
  ASSERT_TRUE(PumpUntil([&] { return ShowsChain(); }));
  EXPECT_EQ(Chain(), ab);
  EXPECT_EQ(editor->panels[0], a_panel);
  EXPECT_EQ(Params(ab[1]), (Bytes{10, 200}));
}

TEST_F(EffectChainTest, OnOffIsOneCommandShownAtOnceAndUndoShowsTheOldState) {
  const EffectList chain = MakeChain(1, pair);
  VisualEffectParamsPanel* panel = editor->panels[0];
  ASSERT_TRUE(panel->on_off->IsSelected());
  Click(panel->on_off);
  EXPECT_FALSE(panel->on_off->IsSelected());
  ASSERT_TRUE(PumpUntil([&] { return commands.size() == 1; }));
  {
    std::lock_guard<std::recursive_mutex> lock(chain[0]->mutex);
    EXPECT_FALSE(chain[0]->on);
  }
  commands[0]->Undo();
  EXPECT_TRUE(panel->on_off->IsSelected());
}

TEST_F(EffectChainTest, ASliderGestureIsOneCommandAKeyStepIsOneAndTheWheelChangesNothing) {
  const EffectList chain = MakeChain(1, pair);
  VisualEffectParamsPanel* panel = editor->panels[0];
  wxSlider* slider = panel->rows.at(0).second;
  ASSERT_EQ(slider->GetValue(), 10);
  const wxPoint left = slider->GetScreenPosition() + wxPoint(0, slider->GetSize().y / 2);
  const int width = slider->GetSize().x;

  // The thumb dragged to the right: the byte follows while it moves, one command at the end.
  wxUIActionSimulator sim;
  std::vector<int> live;
  sim.MouseMove(left + wxPoint(width * 10 / 255 + 2, 0));
  Pump(50);
  sim.MouseDown();
  for (int step = 1; step <= 8; ++step) {
    sim.MouseMove(left + wxPoint(width * (10 + 190 * step / 8) / 255, 0));
    Pump(40);
    live.push_back(Params(chain[0])[0]);
  }
  // As a user does: on along the slider until it shows 200 (a pixel spans about two values).
  // Each step waits for the slider to take the move before it looks at the value, or on a loaded
  // machine the loop runs ahead of the pointer and stops beyond 200.
  const auto move_to = [&](int x) {
    const int before = slider->GetValue();
    sim.MouseMove(left + wxPoint(x, 0));
    PumpUntil([&] { return slider->GetValue() != before && Params(chain[0])[0] == slider->GetValue(); }, 300);
  };
  for (int x = width * 200 / 255; x < width && slider->GetValue() < 199; ++x) move_to(x);
  for (int x = width * 200 / 255; x > 0 && slider->GetValue() > 201; --x) move_to(x);
  EXPECT_TRUE(commands.empty()) << "no command while the thumb moves";
  sim.MouseUp();
  ASSERT_TRUE(PumpUntil([&] { return commands.size() == 1; }));
  Pump(100);
  EXPECT_EQ(commands.size(), 1u);
  EXPECT_GT(live[3], 10);
  EXPECT_LT(live[3], live.back());
  const int end = slider->GetValue();
  EXPECT_NEAR(end, 200, 1);
  auto* gesture = dynamic_cast<VisualEffectParamCommand*>(commands[0].get());
  ASSERT_NE(gesture, nullptr);
  EXPECT_EQ(gesture->old_params, (Bytes{10, 200}));
  EXPECT_EQ(gesture->new_params, (Bytes{static_cast<std::uint8_t>(end), 200}));
  gesture->Undo();
  EXPECT_EQ(slider->GetValue(), 10) << "undo moves the slider back";

  // Each arrow key is a gesture of its own.
  commands.clear();
  slider->SetFocus();
  Pump();
  sim.Char(WXK_RIGHT);
  Pump(60);
  sim.Char(WXK_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return commands.size() == 2; }));
  EXPECT_EQ(Params(chain[0]), (Bytes{12, 200}));

  // The wheel, with the pointer over the slider.
  commands.clear();
  const wxPoint middle = Centre(slider);
  const std::string wheel = "xdotool mousemove --sync " + std::to_string(middle.x) + " " + std::to_string(middle.y) +
                            " click 4 click 4 click 5";
  ASSERT_EQ(std::system(wheel.c_str()), 0);
  Pump(200);
  EXPECT_EQ(slider->GetValue(), 12);
  EXPECT_EQ(Params(chain[0]), (Bytes{12, 200}));
  EXPECT_TRUE(commands.empty());
}

TEST_F(EffectChainTest, FiveParametersMakeColumnsOfFourAndOneAndASecondEditRaisesTheSameEditor) {
  EXPECT_EQ(MakeChain(1, pair)[0] != nullptr, true);
  EXPECT_EQ(editor->panels[0]->edit, nullptr) << "no Edit button without the experimental editor";
  frame->DestroyChildren();
  Pump();
  static_cast<App*>(wxTheApp)->config.experimental_visual_effect_editor = true;
  const std::wstring five = EffectFile("five.yvfx", ConfWith({{L"P", 1}, {L"Q", 2}, {L"R", 3}, {L"S", 4}, {L"T", 5}}));
  MakeChain(1, five);
  VisualEffectParamsPanel* panel = editor->panels.back();
  ASSERT_EQ(panel->rows.size(), 5u);
  std::vector<int> xs, ys;
  for (const auto& [label, slider] : panel->rows) {
    xs.push_back(slider->GetPosition().x);
    ys.push_back(slider->GetPosition().y);
    EXPECT_EQ(label->GetPosition().y, slider->GetPosition().y);
  }
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(xs[i], xs[0]);
    EXPECT_GT(ys[i], ys[i - 1]);
  }
  EXPECT_GT(xs[4], xs[0] + panel->rows[0].second->GetSize().x);
  EXPECT_EQ(ys[4], ys[0]);
  EXPECT_EQ(Params(panel->effect()), (Bytes{1, 2, 3, 4, 5}));

  ASSERT_NE(panel->edit, nullptr);
  Click(panel->edit);
  ASSERT_TRUE(PumpUntil([&] { return panel->editor && panel->editor->IsShown(); }));
  ShaderEditorDialog* first = panel->editor;
  first->Lower();
  frame->Raise();
  Pump();
  Click(panel->edit);
  EXPECT_EQ(panel->editor.get(), first);
  int dialogs = 0;
  for (wxWindow* child : panel->GetChildren()) dialogs += dynamic_cast<ShaderEditorDialog*>(child) != nullptr;
  EXPECT_EQ(dialogs, 1);
}

// The shader editor's "Save" gives the effect a new shader: its panel rebuilds one row per
// declared parameter, a new one at zero (not its default). An effect holding fewer bytes than its
// shader declares gets zeros for the missing ones when its panel is refreshed, and the song is
// marked changed.
TEST_F(EffectChainTest, ANewShaderRebuildsThePanelsRowsAndMissingValuesBecomeZero) {
  static_cast<App*>(wxTheApp)->config.experimental_visual_effect_editor = true;
  const EffectList chain = MakeChain(1, pair);
  VisualEffectParamsPanel* panel = editor->panels[0];
  ASSERT_EQ(panel->rows.size(), 2u);
  Click(panel->edit);
  ASSERT_TRUE(PumpUntil([&] { return panel->editor && panel->editor->IsShown(); }));
  panel->editor->conf->SetText(ConfWith({{L"A", 10}, {L"B", 200}, {L"C", 99}}));
  const wxWindow* save = wxWindow::FindWindowById(wxID_SAVE, panel->editor);
  ASSERT_NE(save, nullptr);
  Click(save);
  ASSERT_TRUE(PumpUntil([&] { return panel->rows.size() == 3; }));
  EXPECT_EQ(panel->rows[2].first->GetLabel(), "C");
  EXPECT_EQ(panel->rows[2].second->GetValue(), 0);
  EXPECT_EQ(panel->rows[1].second->GetValue(), 200);
  EXPECT_EQ(Params(chain[0]), (Bytes{10, 200, 0}));

  {
    std::lock_guard<std::recursive_mutex> lock(chain[0]->mutex);
    chain[0]->set_params({10});
  }
  model->modified = false;
  editor->RefreshFromScene();
  EXPECT_EQ(editor->panels[0], panel);
  EXPECT_EQ(Params(chain[0]), (Bytes{10, 0, 0}));
  EXPECT_EQ(panel->rows[1].second->GetValue(), 0);
  EXPECT_TRUE(model->modified);
}

TEST_F(EffectChainTest, TheStripShowsPanelsAChevronBetweenThemAndARedBarWhereADragWouldLand) {
  const EffectList ab = MakeChain(2, pair);
  ASSERT_TRUE(PumpUntil([&] { return editor->IsShownOnScreen(); }));
  Pump(100);
  editor->Refresh();
  editor->Update();
  Pump(100);
  const wxImage still = Screen();
  auto pixel = [](const wxImage& image, const wxPoint& p) { return yoreva::testing::PixelAt(image, p.x, p.y); };
  auto inEditor = [&](const wxWindow* w, const wxPoint& offset) {
    return w->GetScreenPosition() - editor->GetScreenPosition() + offset;
  };
  const VisualEffectParamsPanel* a_panel = editor->panels[0];
  const VisualEffectParamsPanel* b_panel = editor->panels[1];
  EXPECT_EQ(pixel(still, inEditor(a_panel, wxPoint(90, a_panel->GetSize().y - 3))), kPanel);
  EXPECT_EQ(pixel(still, inEditor(b_panel, wxPoint(90, b_panel->GetSize().y - 3))), kPanel);
  // The chevron: white on the strip's grey, between the two panels.
  const wxWindow* chevron = editor->spacers[0];
  ASSERT_TRUE(chevron->IsShown());
  EXPECT_EQ(chevron->GetPosition().x, a_panel->GetPosition().x + a_panel->GetSize().x);
  int white = 0;
  for (int y = 0; y < chevron->GetSize().y; ++y) {
    for (int x = 0; x < chevron->GetSize().x; ++x) {
      const wxColour c = pixel(still, inEditor(chevron, wxPoint(x, y)));
      if (c == *wxWHITE) ++white;
      if (x == 2 && y == 2) {
        EXPECT_EQ(c, kStrip);
      }
    }
  }
  EXPECT_GT(white, 10);

  // A dragged with the pointer past B: while it passes, a red bar 2 wide stands behind B.
  const int bar = editor->FromDIP(2);
  const wxPoint b_end = b_panel->GetScreenPosition() + wxPoint(b_panel->GetSize().x, 60);
  wxImage during;
  wxRect mark_at, b_at;
  yoreva::testing::DragWithPointer(
      a_panel->GetScreenPosition() + wxPoint(92, a_panel->GetSize().y - 4), b_end + wxPoint(150, 0),
      [&] { return Chain() == EffectList{ab[1], ab[0]}; },
      [&](int step) {
        if (step < 9 || step > 10 || editor->InsertMark() != 2) return;
        during = Screen();
        mark_at = wxRect(inEditor(editor->insert_points[2], wxPoint()), editor->insert_points[2]->GetSize());
        b_at = wxRect(inEditor(b_panel, wxPoint()), b_panel->GetSize());
      });
  ASSERT_TRUE(during.IsOk()) << "the mark did not show during the drag";
  {
    cv::Mat4b rgba(during.GetHeight(), during.GetWidth());
    for (int y = 0; y < rgba.rows; ++y) {
      for (int x = 0; x < rgba.cols; ++x) {
        rgba(y, x) = cv::Vec4b(during.GetRed(x, y), during.GetGreen(x, y), during.GetBlue(x, y), 255);
      }
    }
    yoreva::testing::write_png(yoreva::testing::artefact_path("effect_chain_drag.png"), rgba);
  }
  // Behind B: the chevron that the mark brings, then the bar.
  const wxPoint at = mark_at.GetTopLeft() + wxPoint(0, 30);
  EXPECT_EQ(mark_at.width, bar);
  EXPECT_EQ(mark_at.x, b_at.GetRight() + 1 + editor->spacers[1]->GetSize().x);
  EXPECT_EQ(pixel(during, at), *wxRED);
  EXPECT_EQ(pixel(during, at + wxPoint(bar - 1, 0)), *wxRED);
  EXPECT_EQ(pixel(during, at + wxPoint(bar, 0)), kStrip);
  EXPECT_EQ(pixel(during, at - wxPoint(1, 0)), kStrip);
  EXPECT_EQ(pixel(during, b_at.GetTopLeft() + wxPoint(90, b_at.height - 3)), kPanel);
  EXPECT_TRUE(PumpUntil([&] { return ShowsChain() && editor->InsertMark() == -1; }));
}

}  // namespace
}  // namespace yoreva::app
