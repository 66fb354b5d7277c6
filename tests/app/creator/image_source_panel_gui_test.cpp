// The creator's image palette and the frame it shares with the sound palette: layout and hit
// test, the thumbnails' animation, the menus, the drop target, the download window, the drag
// payload, and a picture of the palette with a pack.
#include "app/App.h"
#include "app/Config.h"
#include "app/component/DragTokens.h"
#include "app/component/Player.h"
#include "app/component/PlayerDropTarget.h"
#include "app/creator/ImageSourcePanel.h"
#include "core/engine/SceneSession.h"
#include "tests/app/component/StageFixtures.h"
#include "tests/app/creator/SourceFixtures.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TempDir.h"
#include "tests/support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>

#include <string>
#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::SendMouse;

// Drives an ImageSourcePanel in a test frame through mouse events, timer ticks and fed drops, and
// compares its layout, hover, animation, menus and pixels with worked-out values. Groups built by
// hand hold images that are already decoded, so layout and animation need neither files nor the
// loader; the last fixture imports a real pack. Layout rectangles are in DIP of the content, and
// events need window points, so At converts between them. Work that the panel posts runs only
// while the test pumps the event loop. The cast here gives null unless the running application is
// the program's own, which the tests that use its hooks check first.
App* TheProgramApp() { return dynamic_cast<App*>(wxTheApp); }

// An image whose decoding is done: `frames` frames of 60 x 60, each shown 40 ms.
std::shared_ptr<ImageSourceData> DecodedImage(int frames) {
  auto image = std::make_shared<ImageSourceData>();
  // Frames and durations stay equal in number. The blue channel, 40 times the index, tells the
  // frames apart and fits a byte for up to seven frames.
  for (int i = 0; i < frames; ++i) {
    image->entity_.frames.emplace_back(60, 60, cv::Vec4b(40 * i, 80, 200, 255));
    image->entity_.durations.push_back(40);
  }
  image->state = 2;
  return image;
}

// The path names no real folder; what the panel shows comes from the images put into `sources_`.
std::shared_ptr<ImageSourceGroup> Group(int images, bool expanded, int kind = ItemSourceGroup::Library,
                                        int frames = 1) {
  auto group = std::make_shared<ImageSourceGroup>();
  group->kind = kind;
  group->path = L"/nowhere/group";
  group->listed = true;
  group->expanded = expanded;
  for (int i = 0; i < images; ++i) group->sources_.push_back(DecodedImage(frames));
  return group;
}

// A menu as the replaced popup saw it: "label" for each entry, "(label)" when disabled.
std::vector<std::string> Entries(wxMenu* menu) {
  std::vector<std::string> entries;
  for (const wxMenuItem* item : menu->GetMenuItems()) {
    // Separators are left out, so the expected lists name the entries alone.
    if (item->IsSeparator()) continue;
    const std::string label = item->GetItemLabelText().utf8_string();
    entries.push_back(item->IsEnabled() ? label : "(" + label + ")");
  }
  return entries;
}

class ImagePaletteTest : public ::testing::Test {
 protected:
  // `width` is the panel's width in DIP: the view is 23 narrower.
  explicit ImagePaletteTest(int width = 223) : frame_(wxSize(400, 500)) {
    // The frame owns the panel as its child window, so the fixture never deletes it.
    panel = new ImageSourcePanel(frame_.get(), wxDefaultPosition, "image source");
    panel->SetSize(panel->FromDIP(wxSize(width, 400)));
    Pump();
  }
  ~ImagePaletteTest() override {
    // The tests' replacements capture locals of the test body, so both hooks are reset before the
    // next test could call them.
    if (App* app = TheProgramApp()) app->popup_menu_function = nullptr;
    open_with_file_manager_function = saved_opener_;
  }

  void Show(const ItemSourceGroups& groups) {
    // SetGroups takes the lock as proof that the caller holds the model.
    ItemSourceModel::Lock lock(*panel->model);
    panel->model->SetGroups(lock, groups);
  }
  void Resize(int width) {
    panel->SetSize(panel->FromDIP(wxSize(width, 400)));
    Pump();
  }
  // In DIP of the content. It is all zeros while the image's group is closed.
  wxRect Cell(const std::shared_ptr<ImageSourceData>& image) const {
    return wxRect(image->cell[0], image->cell[1], image->cell[2], image->cell[3]);
  }
  // A content point (DIP) as a window point; the view starts at the window's origin.
  wxPoint At(const wxPoint& content) const { return panel->FromDIP(content); }
  // Hands the panel a timer event directly, so a test can go through the ticks one by one without
  // waiting for the clock.
  void Tick() {
    wxTimerEvent tick(const_cast<wxTimer&>(panel->timer()));
    panel->GetEventHandler()->ProcessEvent(tick);
  }

  // The loop and its activator are declared before the frame, so they are destroyed after it and
  // the windows go away while a loop is still active.
  wxGUIEventLoop loop_;
  wxEventLoopActivator active_{&loop_};
  yoreva::testing::TestFrame frame_;
  ImageSourcePanel* panel = nullptr;
  // Taken when the fixture is built, before a test puts its own function there.
  OpenFolderFunction saved_opener_ = open_with_file_manager_function;
};

TEST_F(ImagePaletteTest, GroupsStackAsHeadersBodiesAndGapsAndCellsFillTheViewsColumns) {
  // No groups: only the two cells.
  EXPECT_EQ(panel->add_cell(), wxRect(0, 0, 19, 19));
  // The cells are 19 high with a gap of 5: the second starts at 24 and the content ends at 24 + 19
  // = 43.
  EXPECT_EQ(panel->download_cell(), wxRect(0, 24, 19, 19));
  EXPECT_EQ(panel->ToDIP(panel->contentSize()).y, 43);

  const auto seven = Group(7, true);
  const auto closed = Group(4, false);
  const auto after = Group(1, true);
  Show({seven, closed, after});
  // The view is the panel's 223 less 23, which makes 200.
  EXPECT_EQ(seven->header_rect, wxRect(0, 0, 200, 50));
  EXPECT_EQ(seven->menu_rect, wxRect(187, 4, 8, 7));
  // Seven images in three columns take three rows: 3 * 60 plus 6 above and 6 below are 192.
  EXPECT_EQ(seven->body_rect, wxRect(0, 50, 200, 192));
  std::vector<int> xs;
  // Three columns use 180 of the 200, and the remaining 20 are split into margins of 10.
  for (int k = 0; k < 3; ++k) xs.push_back(Cell(seven->sources_[k]).x);
  EXPECT_EQ(xs, (std::vector<int>{10, 70, 130}));
  // Index 6 is the first of row 2, hence 2 * 60 = 120 below the top band.
  EXPECT_EQ(Cell(seven->sources_[6]), wxRect(10, 50 + 6 + 120, 60, 60));
  // A closed group takes its header and the gap; its images are nowhere.
  EXPECT_EQ(closed->header_rect.y, 247);
  // The closed group starts at 50 + 192 + 5 = 247 and takes 50 + 5 = 55.
  EXPECT_EQ(after->header_rect.y, 247 + 55);
  EXPECT_EQ(Cell(closed->sources_[0]), wxRect(0, 0, 0, 0));
  // After the last group's start at 302 come its header (50), one row with its bands (60 + 12) and
  // the gap (5), so the cell is at 429.
  EXPECT_EQ(panel->add_cell().y, 302 + 50 + 72 + 5);

  // A view of 40 DIP keeps one column, centred over its edges.
  Resize(63);
  // (40 - 60) / 2 = -10: the column sticks out equally on both sides, and there is never less than
  // one column.
  EXPECT_EQ(Cell(seven->sources_[0]).x, -10);
  EXPECT_EQ(Cell(seven->sources_[1]), wxRect(-10, 50 + 6 + 60, 60, 60));
  EXPECT_EQ(seven->body_rect.height, 7 * 60 + 12);
}

TEST_F(ImagePaletteTest, HitTestFindsHeadersCellsAndButtonsAndNothingInTheMargins) {
  const auto first = Group(7, true);
  const auto second = Group(2, true);
  Show({first, second});
  const auto& images = first->sources_;
  // Index 4 in three columns: x = 10 + 60 = 70 and y = 50 + 6 + 60 = 116.
  const wxRect last = Cell(images[4]);  // row 1, column 1
  using Target = ImageSourcePanel::Target;
  // Content points with the target expected there, chosen at the edges. A rectangle includes its
  // first row and column and ends before x + width and y + height: a cell's last pixel is at +59.
  const struct {
    wxPoint point;
    Target expected;
  } cases[] = {
      {{5, 0}, first},
      {{199, 49}, first},
      {{last.x, last.y + 59}, images[4]},
      {{last.x + 59, last.y}, images[4]},
      {{70, 50}, Target()},                 // the 6-DIP band above the first row
      {{70, 55}, Target()},
      {{70, 56}, images[1]},
      {{5, 60}, Target()},                  // left margin
      {{75, 242 + 2}, Target()},            // the gap between groups
      {{5, 247}, second},
      {{10, panel->add_cell().y + 18}, ImageSourcePanel::add_button()},
      {{18, panel->download_cell().y}, ImageSourcePanel::download_button()},
      {{30, panel->add_cell().y}, Target()},  // the label is no target
  };
  for (const auto& c : cases) {
    // The targets compare as variants, so both the kind and the object must match.
    EXPECT_TRUE(panel->HitTest(c.point) == c.expected) << c.point.x << "," << c.point.y;
  }
}

TEST_F(ImagePaletteTest, HoverChangesOnlyWhenTheTargetOrTheMenuIconStateChanges) {
  const auto first = Group(0, false);
  const auto second = Group(0, false);
  Show({first, second});
  const wxPoint icon(first->menu_rect.x + 3, first->menu_rect.y + 3);
  // The rows run in this order and build on each other, as HoverAt compares a point with the state
  // the last move left. The second header covers y 55 to 104. The point (20, 150) lies beside the
  // download cell, which is 19 wide, and so hits nothing.
  const struct {
    wxPoint point;
    bool changes;
    bool on_menu;
  } moves[] = {
      {{20, 20}, true, false},  {{40, 30}, false, false}, {icon, true, true},      {icon + wxPoint(1, 1), false, true},
      {{20, 20}, true, false},  {{20, 60}, true, false},  {{20, 150}, true, false},
  };
  for (const auto& move : moves) {
    EXPECT_EQ(panel->HoverAt(move.point), move.changes) << move.point.x << "," << move.point.y;
    EXPECT_EQ(panel->menu_hover(), move.on_menu) << move.point.x << "," << move.point.y;
  }
  // Index 0 of the variant is the empty target.
  EXPECT_EQ(panel->hover().index(), 0u);
  panel->HoverAt({20, 60});
  EXPECT_TRUE(panel->hover() == ImageSourcePanel::Target(second));
  // No motion follows once the pointer is outside, so the leave event has to clear the hover.
  SendMouse(panel, wxEVT_LEAVE_WINDOW, wxPoint(-1, -1));
  EXPECT_EQ(panel->hover().index(), 0u);
}

TEST(ImageFrameStep, PlaysOnceFromAStartAndEndsOnTheFirstFrame) {
  const auto image = DecodedImage(3);
  const auto& entity = image->entity_;
  // StepImageFrame takes nanoseconds, while the durations are in milliseconds.
  const std::int64_t ms = 1000000;
  // The result tells whether the image has to be drawn anew: settling at -1 says yes once, and a
  // second step at rest says no.
  EXPECT_TRUE(StepImageFrame(*image, entity, 0));
  EXPECT_EQ(image->frame, -1);
  EXPECT_FALSE(StepImageFrame(*image, entity, 1000 * ms));
  EXPECT_EQ(image->frame, -1);
  image->frame = 0;
  // The value 0 asks for a start. The step makes it 1 and sets the first frame's end, but returns
  // false, as the first frame was already the one shown.
  EXPECT_FALSE(StepImageFrame(*image, entity, 0));
  EXPECT_EQ(image->frame, 1);
  EXPECT_EQ(image->next_frame_time, 40 * ms);
  EXPECT_FALSE(StepImageFrame(*image, entity, 40 * ms));  // not yet past its time
  // Each later step needs a time past the frame's end: 41 gives frame 2, 82 gives frame 3, and 123
  // ends the run at -1 with a redraw.
  EXPECT_TRUE(StepImageFrame(*image, entity, 41 * ms));
  EXPECT_EQ(image->frame, 2);
  EXPECT_TRUE(StepImageFrame(*image, entity, 82 * ms));
  EXPECT_EQ(image->frame, 3);
  EXPECT_TRUE(StepImageFrame(*image, entity, 123 * ms));
  EXPECT_EQ(image->frame, -1);

  // A frame shorter than 30 ms is shown for 30.
  image->entity_.durations.assign(3, 5);
  image->frame = 0;
  StepImageFrame(*image, entity, 0);
  EXPECT_EQ(image->next_frame_time, 30 * ms);
}

TEST_F(ImagePaletteTest, AOneFrameImageNeverPlaysAndClearingAnimateStopsEveryImage) {
  const auto still = Group(1, true, ItemSourceGroup::Library, 1);
  const auto moving = Group(2, true, ItemSourceGroup::Library, 4);
  Show({still, moving});
  // Refresh and Update paint at once, so the images have been drawn at rest before the pointer
  // arrives.
  panel->Refresh();
  panel->Update();
  Pump();

  const auto& single = still->sources_[0];
  SendMouse(panel, wxEVT_MOTION, At(Cell(single).GetPosition() + wxPoint(30, 30)));
  // Motion enters even a one-frame image in the list and starts the timer, but does not start the
  // image. The first tick takes it out and marks it with -2; the second finds the list empty and
  // stops the timer.
  EXPECT_EQ(panel->animating().size(), 1u);
  EXPECT_LT(single->frame, 0);
  EXPECT_TRUE(panel->timer_running());
  Tick();
  EXPECT_TRUE(panel->animating().empty());
  EXPECT_EQ(single->frame, -2);
  Tick();
  EXPECT_FALSE(panel->timer_running());

  for (const auto& image : moving->sources_) {
    // Moving on to the second image does not stop the first: both play at the same time.
    SendMouse(panel, wxEVT_MOTION, At(Cell(image).GetPosition() + wxPoint(30, 30)));
    EXPECT_EQ(image->frame, 0);
  }
  // Here the real timer does the stepping, hence the wait.
  ASSERT_TRUE(PumpUntil([&] { return moving->sources_[0]->frame >= 1 && moving->sources_[1]->frame >= 1; }));
  // The flag is looked at on the next tick, which stops both images in the middle of their run.
  // The timer itself ends one tick later, as above.
  panel->animate = false;
  Tick();
  EXPECT_TRUE(panel->animating().empty());
  for (const auto& image : moving->sources_) EXPECT_EQ(image->frame, -2);
  EXPECT_TRUE(panel->timer_running());
  Tick();
  EXPECT_FALSE(panel->timer_running());
  // The next paint shows the first frames again; motion no longer starts anything.
  panel->Refresh();
  panel->Update();
  Pump();
  for (const auto& image : moving->sources_) EXPECT_EQ(image->frame, -1);
  // With the flag off the image is not even entered in the list.
  SendMouse(panel, wxEVT_MOTION, At(Cell(moving->sources_[0]).GetPosition() + wxPoint(30, 30)));
  EXPECT_TRUE(panel->animating().empty());
}

TEST_F(ImagePaletteTest, TheMenusOfferWhatTheGroupsKindAllowsAndExplorerOpensUserFolders) {
  App* app = TheProgramApp();
  ASSERT_NE(app, nullptr);
  std::vector<std::string> shown;
  int choice = wxID_NONE;
  // Stands in for the popup: it notes the entries and returns `choice` as if the user had picked
  // it. The captures are references, so a later change of `choice` applies to the next menu, and
  // wxID_NONE is a menu closed without a choice.
  app->popup_menu_function = [&](wxWindow*, wxMenu* menu, const wxPoint&) {
    shown = Entries(menu);
    return choice;
  };
  std::vector<std::wstring> opened;
  // Notes the folder and reports success, so no file manager is started.
  open_with_file_manager_function = [&](const std::wstring& folder) {
    opened.push_back(folder);
    return true;
  };
  const struct {
    int kind;
    std::vector<std::string> entries;
  } cases[] = {
      {ItemSourceGroup::Application, {"(Remove)"}},
      {ItemSourceGroup::Library, {"Remove"}},
      {ItemSourceGroup::User, {"Open with explorer", "Remove"}},
  };
  for (const auto& c : cases) {
    const auto group = Group(0, false, c.kind);
    // Replaces the group of the case before, so the one group's header is under (20, 20) each
    // time.
    Show({group});
    SendMouse(panel, wxEVT_RIGHT_UP, At({20, 20}));
    EXPECT_EQ(shown, c.entries) << c.kind;
    // The menu icon opens the same menu.
    shown.clear();
    SendMouse(panel, wxEVT_LEFT_DOWN, At({group->menu_rect.x + 2, group->menu_rect.y + 2}));
    EXPECT_EQ(shown, c.entries) << c.kind;
    // The press on the icon must not also count as a click on the header, which would open the
    // group.
    EXPECT_FALSE(group->expanded);
  }
  choice = kSourceMenuOpenWithExplorer;
  // The group still shown is that of the last case, the user folder, whose menu has this entry.
  SendMouse(panel, wxEVT_RIGHT_UP, At({20, 20}));
  EXPECT_EQ(opened, std::vector<std::wstring>{L"/nowhere/group"});

  // The empty area has the panel's menu.
  choice = wxID_NONE;
  // One closed group ends at 50 and the two cells at 98, so y = 150 is below everything.
  SendMouse(panel, wxEVT_RIGHT_UP, At({20, 150}));
  EXPECT_EQ(shown, (std::vector<std::string>{"Import File", "Add Folder"}));
}

// The drop target with a file list that the test hands over instead of a running drag.
class FedFileTarget : public SourcePanelBase::DropTarget {
 public:
  using DropTarget::DropTarget;
  // Builds a URI list with CRLF after each entry. The paths go in without percent-encoding, so
  // they must hold no characters that need it.
  void Feed(const std::vector<fs::path>& paths) {
    uris_.clear();
    for (const auto& p : paths) uris_ += "file://" + p.string() + "\r\n";
  }
  bool GetData() override {
    // Fills the target's own data object as a real drop would; the code that reads the paths from
    // it runs unchanged.
    return GetDataObject()->SetData(wxDataFormat(wxDF_FILENAME), uris_.size(), uris_.data());
  }

 private:
  std::string uris_;
};

TEST_F(ImagePaletteTest, DropsTakeFolderListsAndPacksOfTheirKindAndRefuseOtherFiles) {
  yoreva::testing::TempDir temp;
  // The upper-case extension has to count as well.
  const fs::path notes = temp / "notes.txt", more = temp / "more.txt", pack = temp / "X.YIP";
  const fs::path folder = temp / "pictures", named = temp / "folder.yip";
  yoreva::testing::write_file(notes, "text");
  yoreva::testing::write_file(more, "text");
  // The content is no zip: the path check goes by the name and by there being a regular file, not
  // by what is in it.
  yoreva::testing::write_file(pack, "zip");
  fs::create_directories(folder);
  fs::create_directories(named);
  EXPECT_TRUE(is_image_pack_path(pack.wstring()));
  EXPECT_FALSE(is_sound_pack_path(pack.wstring()));
  // A folder with a pack's extension is no pack, yet the hover below accepts it, as a folder.
  EXPECT_FALSE(is_image_pack_path(named.wstring()));
  EXPECT_FALSE(is_image_pack_path((temp / "missing.yip").wstring()));

  FedFileTarget target(panel);
  const struct {
    std::vector<fs::path> paths;
    wxDragResult over;
  } cases[] = {
      {{notes, more}, wxDragNone},
      {{notes, more, folder}, wxDragCopy},
      {{pack}, wxDragCopy},
      {{named}, wxDragCopy},
  };
  for (const auto& c : cases) {
    target.Feed(c.paths);
    // The proposed result is wxDragMove each time, so a copy or a refusal is the target's own
    // decision.
    EXPECT_EQ(target.OnDragOver(5, 5, wxDragMove), c.over) << c.paths.back();
  }
  // Text files only: nothing happens, and the drop is taken all the same.
  target.Feed({notes, more});
  EXPECT_EQ(target.OnData(5, 5, wxDragMove), wxDragCopy);
  EXPECT_TRUE(panel->groups().empty());
  // A folder among them becomes a user group, shown at once.
  target.Feed({notes, folder});
  EXPECT_EQ(target.OnData(5, 5, wxDragMove), wxDragCopy);
  ASSERT_EQ(panel->groups().size(), 1u);
  EXPECT_EQ(panel->groups()[0]->kind, ItemSourceGroup::User);
  EXPECT_EQ(fs::path(panel->groups()[0]->path), folder);
}

TEST_F(ImagePaletteTest, ASecondPressOnTheDownloadCellRaisesTheOpenWindow) {
  App* app = TheProgramApp();
  ASSERT_NE(app, nullptr);
  // Nobody answers there: the window shows its network error.
  app->config.tree.put("library.server", "https://127.0.0.1:9");
  // The middle of the 19 x 19 cell.
  const wxPoint cell = At(panel->download_cell().GetPosition() + wxPoint(9, 9));
  SendMouse(panel, wxEVT_LEFT_DOWN, cell);
  EXPECT_EQ(panel->download_window(), nullptr);  // opened from the event queue
  ASSERT_TRUE(PumpUntil([&] { return panel->download_window() != nullptr; }));
  ItemSourceDownloadDialog* first = panel->download_window();
  bool titled = false;
  // The title is looked for among the labels of the window's children.
  for (const wxWindow* child : first->GetChildren()) titled |= child->GetLabel() == "Download Images";
  EXPECT_TRUE(titled);
  // The index address is built from the configured server.
  EXPECT_EQ(panel->DownloadIndexUrl(), "https://127.0.0.1:9/libraries/24/yip.json");
  SendMouse(panel, wxEVT_LEFT_DOWN, cell);
  Pump(100);
  EXPECT_EQ(panel->download_window(), first);
  // Counts the top-level windows by their type, since the same pointer alone would not rule out a
  // second window.
  int windows = 0;
  for (wxWindow* w : wxTopLevelWindows) windows += dynamic_cast<ItemSourceDownloadDialog*>(w) != nullptr;
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(first->IsShown());
  // Destroy may finish later, so the test waits until the panel has let go of its pointer.
  first->Destroy();
  ASSERT_TRUE(PumpUntil([&] { return panel->download_window() == nullptr; }));
  // The configuration belongs to the running application, which later tests share.
  app->config.tree.erase("library");
}


TEST_F(ImagePaletteTest, AGroupListFromAnotherThreadIsShownOnTheGuiThread) {
  const auto group = Group(3, true);
  // Show takes the model's lock inside the worker thread.
  std::thread worker([&] { Show({group}); });
  // After the join the list has certainly been set, and the GUI thread has not pumped since. An
  // empty panel therefore shows that the worker did not touch the widgets.
  worker.join();
  // The worker's signal only posted the list.
  EXPECT_TRUE(panel->groups().empty());
  EXPECT_EQ(group->header_rect, wxRect());
  ASSERT_TRUE(PumpUntil([&] { return panel->groups().size() == 1; }));
  // Three images fill one row: 60 + 12 = 72. The add cell follows at 50 + 72 + 5 = 127.
  EXPECT_EQ(group->body_rect, wxRect(0, 50, 200, 72));
  EXPECT_EQ(panel->add_cell().y, 127);
}

TEST_F(ImagePaletteTest, ThePayloadOfAPicturesDragBecomesAnIconOnTheStageAndAnUnknownTokenIsRefused) {
  Config config;
  testing::StageSong song{core::Core::create(config)};
  auto* stage = new Player(frame_.get(), config);
  // The stage stands to the right of the panel, so the two do not overlap.
  stage->SetSize(panel->GetSize().x + 5, 0, 160, 90);
  stage->SetCore(song.core);
  Pump();
  const auto session = core::SceneSession::create(song.core, song.scene);
  song.core->setSession(core::ui_thread_tag{}, session);
  Pump();
  const auto group = Group(1, true);
  const auto& image = group->sources_[0];
  // The drop makes its icon from the entry, so this image needs a real file, unlike those of the
  // layout tests.
  image->entry = song.Entry(song.Png("lib.png", 30, 30));
  Show({group});
  auto& target = *static_cast<Player::DropTarget*>(stage->GetDropTarget());
  const wxDataFormat format(ImageSourceDataObject::kFormat);
  const wxPoint middle(80, 45);

  // While the press on the thumbnail runs its drag, the stage is handed the drag's payload.
  std::string payload;
  // Both start as the opposite of what is expected, so drops that never ran cannot pass.
  wxDragResult unknown = wxDragCopy, dropped = wxDragNone;
  // The simulator moves the real pointer and wants screen coordinates.
  const wxPoint press = panel->ClientToScreen(At(Cell(image).GetPosition() + wxPoint(30, 30)));
  yoreva::testing::ParkPointer park;
  // The drag loop starts on the press itself, so the steps run from a timer started before it,
  // sending through one simulator: making one takes longer than a step (see support/PointerDrag.h).
  wxUIActionSimulator sim;
  wxTimer steps;
  // Counts ticks of 40 ms: the drops run at about 120 ms and the release at about 200. Past 60
  // ticks, some 2.4 s, Escape is sent to end a drag that is still going.
  int step = 0;
  steps.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    ++step;
    if (step == 3) {
      const DragToken token = CurrentDragToken(ImageSourceDataObject::kFormat);
      // The token exists only while the drag runs, and `dragged` shows that the drag is this
      // image's.
      if (token != 0 && panel->dragged() == image) {
        payload.assign(reinterpret_cast<const char*>(&token), sizeof token);
        // A number that stands for no drag. It is dropped first; had it been accepted, the stage
        // would hold two icons in the end.
        const DragToken other = token + 1000;
        unknown = target.Drop(format, std::string(reinterpret_cast<const char*>(&other), sizeof other), middle,
                              wxDragCopy);
        dropped = target.Drop(format, payload, middle, wxDragCopy);
      }
      sim.MouseMove(press + wxPoint(3, 20));
    } else if (step == 5) {
      sim.MouseUp();
    } else if (step > 60) {
      sim.Char(WXK_ESCAPE);
      steps.Stop();
    }
  });
  sim.MouseMove(press);
  Pump(50);
  steps.Start(40);
  sim.MouseDown();
  // Waits both for the release step and for the panel to have finished the drag, for at most 5 s.
  const bool ended = PumpUntil([&] { return step > 5 && !panel->dragged(); }, 5000);
  steps.Stop();
  // Lets go of the button if the drag is still on, so that the next test does not start with it
  // pressed. The check of `ended` comes after this, since a failed ASSERT leaves the test at once.
  if (panel->dragged()) sim.MouseUp();
  Pump(50);
  ASSERT_TRUE(ended);
  // Eight bytes: the payload is the token's own memory, copied above.
  ASSERT_EQ(payload.size(), 8u) << "the payload is a token, not the image's address";
  EXPECT_EQ(unknown, wxDragNone);
  EXPECT_EQ(dropped, wxDragCopy);
  EXPECT_EQ(song.Icons().size(), 1u);
  // After the drag the token stands for nothing any more.
  EXPECT_EQ(target.Drop(format, payload, middle, wxDragCopy), wxDragNone);
  EXPECT_EQ(song.Icons().size(), 1u);
  // Takes the session off the core while the song is still there.
  song.core->setSession(core::ui_thread_tag{}, nullptr);
  Pump();
}

// A pack of pictures with its banner, imported into a library under a temporary data folder.
class ImagePaletteWithPackTest : public ImagePaletteTest {
 protected:
  // The members are set up before this body runs, so the data folder already points to the
  // temporary one and the import stays out of the user's library.
  ImagePaletteWithPackTest() {
    const std::string pack = testing::zip_bytes({
        {"_banner.png", testing::png_bytes(200, 50, 0xFF3060C0)},
        {"red.png", testing::png_bytes(48, 48, 0xFFE03030)},
        {"green.png", testing::png_bytes(40, 60, 0xFF30C040)},
        {"blue.png", testing::png_bytes(60, 30, 0xFF3050E0)},
        {"white.png", testing::png_bytes(30, 30, 0xFFF0F0F0)},
    });
    yoreva::testing::write_file(temp_ / "colours.yip", pack);
    panel->model->ImportFile(panel, (temp_ / "colours.yip").wstring());
  }

  // The grabbed picture is in window pixels, so the DIP point is converted first.
  wxColour Pixel(const wxImage& shot, const wxPoint& dip) const {
    const wxPoint p = panel->FromDIP(dip);
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
  }

  yoreva::testing::TempDir temp_;
  // Declared after temp_ because it is built from it, and so it is undone first.
  testing::ScopedDataHome data_home_{temp_ / "data"};
};

TEST_F(ImagePaletteWithPackTest, TheColumnShowsThePacksBannerItsThumbnailsAndTheCells) {
  ASSERT_EQ(panel->groups().size(), 1u);
  const auto group = panel->groups()[0];
  // A click on the banner opens the group.
  SendMouse(panel, wxEVT_LEFT_DOWN, At({100, 25}));
  ASSERT_TRUE(group->expanded);
  // The pack holds five files; the banner is not listed as a picture.
  ASSERT_EQ(group->sources_.size(), 4u);
  // Each try grabs the panel again. The wait ends when all four images have a thumbnail surface,
  // or after 5 s.
  ASSERT_TRUE(PumpUntil([&] {
    yoreva::testing::Grab(panel);
    for (const auto& image : group->sources_) {
      if (!image->thumbnail.surface()) return false;
    }
    return true;
  }, 5000));
  // A new grab, taken once the thumbnails are known to be there.
  const wxImage shot = yoreva::testing::Grab(panel);
  EXPECT_EQ(Pixel(shot, {100, 25}), wxColour(0x30, 0x60, 0xC0));  // the banner
  EXPECT_EQ(Pixel(shot, {5, 100}), wxColour(49, 49, 51));          // the body's margin
  const std::shared_ptr<ImageSourceData>& first = group->sources_[0];
  // Only a difference from the body's colour is asked for, so the test does not depend on which
  // picture comes first.
  EXPECT_NE(Pixel(shot, Cell(first).GetPosition() + wxPoint(30, 30)), wxColour(49, 49, 51));
  EXPECT_EQ(Pixel(shot, panel->download_cell().GetPosition() + wxPoint(1, 1)), wxColour(73, 73, 74));

  cv::Mat4b rgba(shot.GetHeight(), shot.GetWidth());
  for (int y = 0; y < shot.GetHeight(); ++y) {
    for (int x = 0; x < shot.GetWidth(); ++x) {
      // The picture from wx keeps red first and its colours apart from alpha; the matrix gets the
      // same order with a full alpha.
      rgba(y, x) = cv::Vec4b(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y), 255);
    }
  }
  // Keeps the picture for a person to look at; the test checks only that it could be written.
  EXPECT_TRUE(yoreva::testing::write_png(yoreva::testing::artefact_path("image_palette_with_pack.png"), rgba));
}

}  // namespace
}  // namespace yoreva::app
