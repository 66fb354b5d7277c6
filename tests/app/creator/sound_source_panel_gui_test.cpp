// The sound palette as a user meets it: a window on the test display worked by the real pointer,
// with folders of the user's as its groups; previews go to a sampler that the tests mix offline,
// and a sound's drag lands on the loop editor beside it.
#include "app/creator/SoundSourcePanel.h"

#include "app/App.h"
#include "app/FileDialogs.h"
#include "app/creator/ItemSourceDownload.h"
#include "app/component/DragTokens.h"
#include "app/component/StageDataObjects.h"
#include "app/component/WaveView.h"
#include "app/creator/LoopEditPanel.h"
#include "core/engine/SceneSession.h"
#include "core/function/ItemValues.h"
#include "core/media/AudioData.h"
#include "tests/app/component/CommandRecorder.h"
#include "tests/app/component/StageFixtures.h"
#include "tests/app/creator/SourceFixtures.h"
#include "tests/core/model/SceneTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/PointerDrag.h"
#include "tests/support/TempDir.h"
#include "tests/support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;
using yoreva::testing::write_file;
using Group = std::shared_ptr<SoundSourceGroup>;

class SoundPaletteTest : public ::testing::Test {
 protected:
  SoundPaletteTest() {
    recorder = new testing::CommandRecorder(frame.get());
    recorder->SetSize(400, 0, 500, 110);
    loop_editor = new LoopEditPanel(recorder);
    loop_editor->SetSize(500, 110);
    loop_editor->SetSession(session);
    // The creator's palette column is 223 DIP wide: a view of 200.
    panel = new SoundSourcePanel(frame.get());
    panel->SetSize(panel->FromDIP(wxSize(223, 560)));
    panel->sampler = sampler;
    panel->sample_rate = 44100;
    Pump();
  }
  ~SoundPaletteTest() override { TheApp().popup_menu_function = nullptr; }

  static App& TheApp() { return static_cast<App&>(*wxTheApp); }

  // A folder of the user's with the sounds (names relative to it, "/" for subfolders).
  Group AddFolder(const std::string& name, const std::vector<std::string>& sounds) {
    const fs::path folder = temp / name;
    for (const std::string& sound : sounds) {
      fs::create_directories((folder / sound).parent_path());
      write_file(folder / sound, core::fixtures::wav_file(44100, 44100));
    }
    const std::size_t before = panel->groups().size();
    panel->model->AddFolder(panel, folder.wstring());
    EXPECT_EQ(panel->groups().size(), before + 1);
    return panel->groups().back();
  }

  // The row of the folder or sound of that name, shown in the palette.
  const SoundSourcePanel::LayoutEntry* Row(const std::wstring& name) const {
    for (const auto& row : panel->row_list) {
      if (auto* folder = std::get_if<std::shared_ptr<SoundSourceTree>>(&row.target); folder && (*folder)->name == name)
        return &row;
      if (auto* sound = std::get_if<std::shared_ptr<SoundSourceData>>(&row.target); sound && (*sound)->name == name)
        return &row;
    }
    return nullptr;
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& row : panel->row_list) {
      if (auto* folder = std::get_if<std::shared_ptr<SoundSourceTree>>(&row.target)) names.push_back((*folder)->name);
      if (auto* sound = std::get_if<std::shared_ptr<SoundSourceData>>(&row.target)) names.push_back((*sound)->name);
    }
    return names;
  }

  // Screen and window points of a content point (DIP) of the palette.
  wxPoint Screen(const wxPoint& content) const { return panel->ClientToScreen(Window(content)); }
  wxPoint Window(const wxPoint& content) const {
    return panel->FromDIP(content) - wxPoint(0, panel->GetScrollPosition()) + panel->view().GetPosition();
  }
  static wxPoint Middle(const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }

  // A click of the real pointer; `done` tells when the palette has taken it.
  bool Click(const wxPoint& content, const std::function<bool()>& done) {
    wxUIActionSimulator sim;
    sim.MouseMove(Screen(content));
    Pump(20);
    sim.MouseClick();
    // A folder's group is listed on the model's thread first: a sanitized build takes a while.
    return PumpUntil(done, 10000);
  }
  bool Open(const Group& group) {
    return Click(Middle(group->header_rect), [&] { return group->expanded; });
  }
  bool OpenFolder(const std::wstring& name) {
    const auto* row = Row(name);
    if (!row) return false;
    const auto folder = std::get<std::shared_ptr<SoundSourceTree>>(row->target);
    return Click(Middle(row->rect), [&] { return folder->expanded; });
  }

  // What the sampler mixes into one buffer of `frames` frames; empty when nothing plays.
  std::vector<float> Mix(int frames = 64) {
    core::AudioBuffer buffer;
    buffer.Resize(2, frames);
    buffer.clear();
    if (!sampler->process(buffer)) return {};
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
      out.push_back(buffer.channel(0)[i]);
      out.push_back(buffer.channel(1)[i]);
    }
    return out;
  }

  // The folders outlive the palette and its watchers; the watchers stand on the running event
  // loop, as in the program.
  yoreva::testing::TempDir temp;
  testing::ScopedDataHome data_home{temp / "data"};
  bool made = fs::create_directories(temp / "data" / "BRENNIX DESIGN" / "YOREVA RS2");
  wxGUIEventLoop loop;
  wxEventLoopActivator active{&loop};
  TestFrame frame{wxSize(900, 600)};
  yoreva::testing::ParkPointer park;
  testing::StageSong song;
  std::shared_ptr<core::SceneSession> session = core::SceneSession::create(song.core, song.scene);
  std::shared_ptr<core::AudioSampler> sampler = core::AudioSampler::create();
  testing::CommandRecorder* recorder = nullptr;
  LoopEditPanel* loop_editor = nullptr;
  SoundSourcePanel* panel = nullptr;
};

TEST_F(SoundPaletteTest, OpenedGroupsStackTheirTreesFoldersFirstInTheGroupsOrder) {
  const Group two = AddFolder("two", {"a.wav", "b.wav"});
  const Group tree = AddFolder("tree", {"A/B/deep.wav", "A/inner.wav", "f1/x.wav", "f2/y.wav", "s1.wav", "s2.wav"});
  ASSERT_TRUE(Open(two));
  // Two sounds: 6 under the header, then two rows on a pitch of 32.
  EXPECT_EQ(two->body_rect, wxRect(0, 50, 200, 70));
  EXPECT_EQ(tree->header_rect.y - two->header_rect.GetBottom() - 1, 75);
  EXPECT_EQ(Row(L"a.wav")->rect, wxRect(1, 56, 198, 30));
  EXPECT_EQ(Row(L"b.wav")->rect, wxRect(1, 88, 198, 30));

  ASSERT_TRUE(Open(tree));
  ASSERT_TRUE(OpenFolder(L"A"));
  ASSERT_TRUE(OpenFolder(L"B"));
  EXPECT_EQ(Row(L"A")->rect.x, 1);
  for (const auto& [name, x, width] : {std::tuple{L"B", 7, 192}, {L"inner.wav", 7, 192}, {L"deep.wav", 13, 186}}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(name)));
    ASSERT_NE(Row(name), nullptr);
    EXPECT_EQ(Row(name)->rect.x, x);
    EXPECT_EQ(Row(name)->rect.width, width);
  }
  const std::vector<std::wstring> ascending{L"a.wav", L"b.wav", L"A",  L"B",  L"deep.wav", L"inner.wav",
                                            L"f1",    L"f2",    L"s1.wav", L"s2.wav"};
  EXPECT_EQ(Names(), ascending);

  // Descending at every level of the group, folders still first; the other group keeps its order.
  panel->SetSort(tree, 1);
  const std::vector<std::wstring> descending{L"a.wav", L"b.wav",     L"f2",     L"f1",     L"A",
                                             L"B",     L"deep.wav", L"inner.wav", L"s2.wav", L"s1.wav"};
  EXPECT_EQ(Names(), descending);

  // The rows answer the pointer; the 6-DIP band under a header, the gaps and the space left of an
  // indented row hit nothing.
  const wxRect b = Row(L"B")->rect;
  struct Case {
    wxPoint point;
    std::size_t index;
  };
  for (const Case& c : {Case{{100, 50 + 3}, 0}, Case{{100, 86}, 0}, Case{{100, 85}, 3}, Case{{3, b.y + 5}, 0},
                        Case{{b.x, b.y + 5}, 2}, Case{{100, two->header_rect.y}, 1}}) {
    SCOPED_TRACE(::testing::PrintToString(c.point));
    EXPECT_EQ(panel->HitTest(c.point).index(), c.index);
  }
}

TEST_F(SoundPaletteTest, RowsShowTheirPicturesGripsAndTheHoveredRow) {
  const Group group = AddFolder("kit", {"drums/kick.wav", "hat.wav"});
  ASSERT_TRUE(Open(group));
  ASSERT_TRUE(OpenFolder(L"drums"));
  const wxRect folder = Row(L"drums")->rect, sound = Row(L"hat.wav")->rect;
  // The pointer rests on the sound.
  wxUIActionSimulator().MouseMove(Screen(Middle(sound) + wxPoint(60, 0)));
  ASSERT_TRUE(PumpUntil([&] { return panel->hover().index() == 3; }));
  const auto pixel = [this](const wxImage& shot, const wxPoint& content) {
    const wxPoint p = Window(content);
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
  };
  wxImage shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot = yoreva::testing::Grab(panel);
    return pixel(shot, sound.GetTopLeft() + wxPoint(12, 2)) == wxColour(81, 81, 85);
  }));
  EXPECT_EQ(pixel(shot, sound.GetTopLeft() + wxPoint(2, 10)), wxColour(49, 50, 51));  // the grip
  EXPECT_EQ(pixel(shot, sound.GetTopLeft() + wxPoint(3, 10)), wxColour(81, 81, 85));
  const wxRect kick = Row(L"kick.wav")->rect;
  EXPECT_EQ(pixel(shot, kick.GetTopLeft() + wxPoint(12, 2)), wxColour(72, 72, 74));
  EXPECT_EQ(pixel(shot, folder.GetTopLeft() + wxPoint(40, 2)), wxColour(49, 49, 51));
  // The open folder's picture, 4 in from the row's left and centred on it.
  EXPECT_NE(pixel(shot, folder.GetTopLeft() + wxPoint(4 + 10, 15)), wxColour(49, 49, 51));
  EXPECT_EQ(pixel(shot, folder.GetTopLeft() + wxPoint(2, 15)), wxColour(49, 49, 51));
  ASSERT_NE(panel->open_folder_icon().surface(), nullptr);
  ASSERT_NE(panel->closed_folder_icon().surface(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(panel->open_folder_icon().surface()), panel->FromDIP(28));
  EXPECT_EQ(cairo_image_surface_get_width(panel->closed_folder_icon().surface()), panel->FromDIP(23));

  // Leaving the palette forgets the hover and a press.
  yoreva::testing::SendMouse(panel, wxEVT_LEFT_DOWN, Window(Middle(sound)));
  ASSERT_TRUE(panel->pressed());
  yoreva::testing::SendMouse(panel, wxEVT_LEAVE_WINDOW, wxPoint(-1, -1));
  EXPECT_FALSE(panel->pressed());
  EXPECT_EQ(panel->hover().index(), 0u);

  cv::Mat4b rgba(shot.GetHeight(), shot.GetWidth());
  for (int y = 0; y < shot.GetHeight(); ++y) {
    for (int x = 0; x < shot.GetWidth(); ++x) {
      rgba(y, x) = cv::Vec4b(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y), 255);
    }
  }
  EXPECT_TRUE(yoreva::testing::write_png(yoreva::testing::artefact_path("sound_palette_with_folder.png"), rgba));
}

TEST_F(SoundPaletteTest, TheGroupMenuSortsTheListingAndTheLibraryListKeepsIt) {
  const Group group = AddFolder("kit", {"hat.wav", "kick.wav", "snare.wav"});
  ASSERT_TRUE(Open(group));
  std::vector<bool> ascend_ticked;
  int choice = 5121;
  TheApp().popup_menu_function = [&](wxWindow*, wxMenu* menu, const wxPoint&) {
    ascend_ticked.push_back(menu->IsChecked(5120));
    return choice;
  };
  // The icon's corners: clicks close together in place and time would make a double click.
  const wxRect icon(group->header_rect.GetRight() - 12, group->header_rect.y + 4, 8, 7);
  const wxPoint near_corner = icon.GetTopLeft(), far_corner = icon.GetBottomRight();
  ASSERT_TRUE(Click(near_corner, [&] { return group->sort == 1; }));
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"snare.wav", L"kick.wav", L"hat.wav"}));
  const std::string list = yoreva::testing::read_file(temp / "data" / "BRENNIX DESIGN" / "YOREVA RS2" / "sound_list.json");
  EXPECT_NE(list.find(R"("sort":"descend")"), std::string::npos) << list;
  EXPECT_TRUE(group->expanded);

  // Dismissed: nothing changes. Ascend again: back up, and saved.
  choice = wxID_NONE;
  ASSERT_TRUE(Click(far_corner, [&] { return ascend_ticked.size() == 2; }));
  EXPECT_EQ(group->sort, 1);
  // The same menu from a right click on the banner.
  choice = 5120;
  wxUIActionSimulator sim;
  sim.MouseMove(Screen(Middle(group->header_rect)));
  Pump(20);
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return group->sort == 0; }));
  EXPECT_EQ(ascend_ticked, (std::vector<bool>{true, false, false}));
  EXPECT_NE(yoreva::testing::read_file(temp / "data" / "BRENNIX DESIGN" / "YOREVA RS2" / "sound_list.json")
                .find(R"("sort":"ascend")"),
            std::string::npos);
}

TEST_F(SoundPaletteTest, TheCellsAddAFolderAndOpenTheSoundDownloadWindow) {
  const fs::path folder = temp / "picked";
  fs::create_directories(folder);
  const PathFunction kept = open_folder_function;
  open_folder_function = [folder](wxWindow*) { return folder.wstring(); };
  ASSERT_TRUE(Click(Middle(panel->add_cell()), [&] { return panel->groups().size() == 1; }));
  open_folder_function = kept;
  EXPECT_EQ(fs::path(panel->groups()[0]->path), folder);

  // Nobody answers there: the window shows its network error.
  TheApp().config.tree.put("library.server", "https://127.0.0.1:9");
  ASSERT_TRUE(Click(Middle(panel->download_cell()), [&] { return panel->download_window() != nullptr; }));
  bool titled = false;
  for (const wxWindow* child : panel->download_window()->GetChildren()) titled |= child->GetLabel() == "Download Sounds";
  EXPECT_TRUE(titled);
  EXPECT_EQ(panel->DownloadIndexUrl(), "https://127.0.0.1:9/libraries/24/ysp.json");
  panel->download_window()->Destroy();
  ASSERT_TRUE(PumpUntil([&] { return panel->download_window() == nullptr; }));
  TheApp().config.tree.erase("library");
}

TEST_F(SoundPaletteTest, AClickOnASoundPlaysItOnceAtUnityGainAndTheNextPressStopsIt) {
  const Group group = AddFolder("kit", {"hat.wav", "kick.wav"});
  write_file(temp / "kit" / "broken.wav", "RIFF, but no sound");
  ASSERT_TRUE(Open(group));
  ASSERT_NE(Row(L"broken.wav"), nullptr);

  // A sound that does not decode is silent and leaves nothing pressed.
  ASSERT_TRUE(Click(Middle(Row(L"broken.wav")->rect), [&] { return !panel->pressed(); }));
  Pump(50);
  EXPECT_EQ(panel->preview().id, 0);
  EXPECT_TRUE(Mix().empty());

  ASSERT_TRUE(Click(Middle(Row(L"hat.wav")->rect), [&] { return panel->preview().id != 0; }));
  EXPECT_FALSE(panel->pressed());
  std::ifstream file((temp / "kit" / "hat.wav").string(), std::ios::binary);
  const core::AudioData hat = core::load_audio_data(file);
  const core::AudioVolume unity;
  const std::vector<float> mixed = Mix();
  ASSERT_EQ(mixed.size(), 128u);
  for (int i : {1, 10, 63}) {
    EXPECT_FLOAT_EQ(mixed[2 * i], hat.samples[i] * unity.gain.left) << i;
    EXPECT_FLOAT_EQ(mixed[2 * i + 1], hat.samples[i] * unity.gain.right) << i;
  }
  EXPECT_NE(unity.gain.left, 1.0f);

  // A second click at once, which the toolkit reports as a double click, plays it anew.
  const int first = panel->preview().id;
  ASSERT_TRUE(Click(Middle(Row(L"hat.wav")->rect), [&] { return panel->preview().id != 0 && panel->preview().id != first; }));
  EXPECT_FALSE(Mix().empty());

  // Any press stops it, here one on the empty area under the cells.
  ASSERT_TRUE(Click(wxPoint(100, 500), [&] { return panel->preview().id == 0; }));
  Mix();
  EXPECT_TRUE(Mix().empty());

  // A release on another sound than the pressed one plays nothing.
  yoreva::testing::SendMouse(panel, wxEVT_LEFT_DOWN, Window(Middle(Row(L"hat.wav")->rect)));
  yoreva::testing::SendMouse(panel, wxEVT_LEFT_UP, Window(Middle(Row(L"kick.wav")->rect)));
  EXPECT_FALSE(panel->pressed());
  EXPECT_EQ(panel->preview().id, 0);
  EXPECT_TRUE(Mix().empty());

  // Without a sampler nothing plays either.
  panel->sampler.reset();
  ASSERT_TRUE(Click(Middle(Row(L"kick.wav")->rect), [&] { return !panel->pressed(); }));
  Pump(50);
  EXPECT_EQ(panel->preview().id, 0);
}

TEST_F(SoundPaletteTest, ADraggedSoundBecomesTheLoopsSoundAndPlaysNothing) {
  const Group group = AddFolder("kit", {"groove.wav"});
  ASSERT_TRUE(Open(group));
  const wxPoint from = Screen(Middle(Row(L"groove.wav")->rect));
  const wxPoint to = loop_editor->wave_view()->ClientToScreen(wxPoint(200, 40));
  EXPECT_TRUE(yoreva::testing::DragWithPointer(from, to, [&] { return loop_editor->wave_view()->caption() == L"groove.wav"; }));
  EXPECT_EQ(recorder->commands.size(), 1u);
  EXPECT_FALSE(panel->pressed());
  EXPECT_EQ(panel->preview().id, 0);
  EXPECT_TRUE(Mix().empty());
  // The token went with the drag.
  EXPECT_EQ(DragObjectCount(), 0u);

  // A payload whose token no drag of this process holds is refused.
  SoundSourceDataObject stray;
  const DragToken token = 0x5eed5eed5eedull;
  stray.SetData(sizeof token, &token);
  EXPECT_FALSE(stray.GetSource());
  EXPECT_EQ(loop_editor->drop_target()->DropSource(stray.GetSource(), wxDragCopy), wxDragNone);
  EXPECT_EQ(recorder->commands.size(), 1u);
}

TEST_F(SoundPaletteTest, APaletteDestroyedMidPreviewLeavesNoTrackBehind) {
  const Group group = AddFolder("kit", {"hat.wav"});
  ASSERT_TRUE(Open(group));
  ASSERT_TRUE(Click(Middle(Row(L"hat.wav")->rect), [&] { return panel->preview().id != 0; }));
  EXPECT_FALSE(Mix().empty());
  panel->Destroy();
  Pump();
  EXPECT_TRUE(Mix().empty());
}

}  // namespace
}  // namespace yoreva::app
