// The image and sound libraries as the palettes use them: imports, folders, removal, watched
// folders, the start-up load and save, and what the groups list. The models get a plain window.
#include "app/creator/Banners.h"
#include "app/creator/SourceModels.h"
#include "tests/app/ScriptedAnswers.h"
#include "tests/app/creator/SourceFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WxTestApp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <cstdlib>
#include <ctime>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::read_file;
using yoreva::testing::write_file;

// The JSON library writes "/" as "\\/".
std::string escaped(std::string path) {
  // Skips both the inserted backslash and the slash, or find() would meet the same slash again
  // without end. "/a/b" becomes "\/a\/b": the first round inserts at 0 and goes on from 2.
  for (std::size_t i = 0; (i = path.find('/', i)) != std::string::npos; i += 2) path.insert(i, 1, '\\');
  return path;
}

// Members are built in the order of declaration and destroyed in reverse, and the order matters
// here: the paths need temp, the activator needs the loop, and the models need the frame and the
// redirected data folder.
class SourceModelsTest : public ::testing::Test {
 protected:
  SourceModelsTest() {
    fs::create_directories(data);
    frame->Show();
  }
  ~SourceModelsTest() override {
    // The models were given the raw frame pointer, so the fixture lets go of them before the frame
    // is destroyed. The event loop is still active at this point, because members go after the
    // destructor's body.
    images.reset();
    sounds.reset();
    frame->Destroy();
  }
  // Copies the paths out under the model's lock, so that the caller can compare them after the
  // lock is released. The order is that of the model's groups.
  std::vector<std::wstring> group_paths(ItemSourceModel& model) {
    ItemSourceModel::Lock lock(model);
    std::vector<std::wstring> paths;
    for (const auto& g : model.GetGroups(lock)) paths.push_back(g->path);
    return paths;
  }

  // The frame is shown on the display that the tests share: other tests' pointers and read-backs
  // wait while it is there.
  yoreva::testing::DisplayLock display_lock;
  // Folder watchers stand on the running event loop, as in the program.
  wxGUIEventLoop loop;
  // Holds a pointer to loop, so it must be declared after it and be destroyed before it.
  wxEventLoopActivator active{&loop};
  yoreva::testing::TempDir temp;
  // Where the tests expect the stored packs and image_list.json. It lies under the root given to
  // data_home, so the two paths must be changed together.
  fs::path data = temp / "data" / "BRENNIX DESIGN" / "YOREVA RS2";
  testing::ScopedDataHome data_home{temp / "data"};
  // A top-level window without a parent: nothing else destroys it, hence the Destroy() call in the
  // destructor.
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "library");
  std::shared_ptr<ImageSourceModel> images = std::make_shared<ImageSourceModel>(frame);
  std::shared_ptr<SoundSourceModel> sounds = std::make_shared<SoundSourceModel>(frame);
  testing::ScriptedAnswers answers;
};

// The two packs differ in name but hold the same bytes. The stored copy is named after the
// content, so the second import counts as a duplicate although its file name is new.
TEST_F(SourceModelsTest, APackImportedTwiceIsRefusedAndRemovalAsksFirst) {
  const std::string pack = testing::zip_bytes({{"a.png", testing::png_bytes(8, 8, 0xFFFF0000)}});
  write_file(temp / "first.yip", pack);
  write_file(temp / "second.yip", pack);
  write_file(temp / "nopack.yip", "not a zip");
  // A file that is no zip is dropped without a message box. The group list checked further down
  // shows that it left no group either.
  images->ImportFile(frame, (temp / "nopack.yip").wstring());
  EXPECT_TRUE(answers.boxes.empty());
  images->ImportFile(frame, (temp / "first.yip").wstring());
  images->ImportFile(frame, (temp / "second.yip").wstring());
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].message, "'second.yip' already exists.");
  EXPECT_EQ(answers.boxes[0].style, 260);
  const fs::path stored = data / "yip" / testing::hex_of(pack);
  // The group carries the full path of the stored copy, while the list file below records just its
  // hex name and keeps the imported file's name for display.
  EXPECT_EQ(group_paths(*images), std::vector<std::wstring>{stored.wstring()});
  EXPECT_EQ(read_file(data / "image_list.json"),
            R"({"image_list":[{"name":"first.yip","path":")" + testing::hex_of(pack) + R"(","type":"library"}]})");
  // Importing copies the pack; the user's own file stays where it was.
  EXPECT_TRUE(fs::exists(temp / "first.yip"));

  std::shared_ptr<ItemSourceGroup> group;
  {
    // The lock is confined to this block and is free again before Remove() runs. The shared
    // pointer keeps the group alive beyond it, so the same group can be passed twice.
    ItemSourceModel::Lock lock(*images);
    group = images->GetGroups(lock).at(0);
  }
  // The answer has to be queued before the call that asks for it. A "no" leaves both the stored
  // file and the group, so the second attempt starts from the same state.
  answers.answers.push_back(wxID_NO);
  images->Remove(frame, group);
  ASSERT_EQ(answers.boxes.size(), 2u);
  EXPECT_EQ(answers.boxes[1].message, "Do you want to delete 'first.yip'");
  EXPECT_EQ(answers.boxes[1].style, 10);
  EXPECT_TRUE(fs::exists(stored));
  EXPECT_EQ(group_paths(*images).size(), 1u);
  answers.answers.push_back(wxID_YES);
  images->Remove(frame, group);
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_TRUE(group_paths(*images).empty());
}

// Follows one folder through a new file, a changed time stamp and its deletion. The groups-changed
// signal passes the model's whole group list, so a size of 1 means the folder is still there and 0
// that it has left.
TEST_F(SourceModelsTest, AWatchedFolderFiresOnChangesAndLeavesWhenDeleted) {
  const fs::path folder = temp / "pictures";
  testing::write_png(folder / "a.png", 8, 8, 0xFF00FF00);
  images->AddFolder(frame, folder.wstring());
  // The same folder again is refused, and the list keeps one group. The message names the full
  // path here, where a pack is named by its file name.
  images->AddFolder(frame, folder.wstring());
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].message, "'" + folder.string() + "' already exists.");
  std::shared_ptr<ItemSourceGroup> group;
  {
    ItemSourceModel::Lock lock(*images);
    group = images->GetGroups(lock).at(0);
  }
  // The watcher is set up while events are pumped, not inside AddFolder(). Files written before it
  // exists might go unnoticed, so the test waits for it first.
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return group->watcher != nullptr; }));
  auto& image_group = static_cast<ImageSourceGroup&>(*group);
  // Besides checking the count, this makes the group list its folder once, so that the cleared
  // flag further down shows an effect of the change.
  EXPECT_EQ(image_group.sources().size(), 1u);
  std::vector<std::size_t> signalled;
  // Declared after signalled, so it disconnects before the vector that its handler writes to is
  // gone.
  const boost::signals2::scoped_connection connection = images->ConnectGroupsChanged(
      [&signalled](const ItemSourceGroups& groups) { signalled.push_back(groups.size()); });
  testing::write_png(folder / "b.png", 8, 8, 0xFF0000FF);
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return !signalled.empty(); }));
  EXPECT_EQ(signalled.back(), 1u);
  // The change merely marks the listing as out of date; the folder is read again by the next
  // sources() call, which then finds both pictures.
  EXPECT_FALSE(image_group.listed);
  EXPECT_EQ(image_group.sources().size(), 2u);
  signalled.clear();
  // Sets the time stamp a minute back without touching names or content: a changed time alone has
  // to raise the signal too.
  fs::last_write_time(folder / "a.png", std::time(nullptr) - 60);
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return !signalled.empty(); }));
  EXPECT_EQ(signalled.back(), 1u);
  fs::remove_all(folder);
  // Deleting the files inside may signal first while the group still exists, so the wait is for a
  // list of size 0 and not for the first signal.
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return !signalled.empty() && signalled.back() == 0; }));
  EXPECT_TRUE(group_paths(*images).empty());
}

// The palette lists a group again on every change of it: reading the folders is no change, or
// the listing would never end.
TEST_F(SourceModelsTest, ListingAWatchedFolderIsNoChangeOfIt) {
  const fs::path folder = temp / "sounds";
  fs::create_directories(folder / "sub");
  write_file(folder / "sub" / "a.wav", "w");
  sounds->AddFolder(frame, folder.wstring());
  std::shared_ptr<SoundSourceGroup> group;
  {
    ItemSourceModel::Lock lock(*sounds);
    group = std::static_pointer_cast<SoundSourceGroup>(sounds->GetGroups(lock).at(0));
  }
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return group->watcher != nullptr; }));
  int changes = 0;
  // Reads the root and its direct subfolders as an open palette would. The entity() calls are made
  // for their reading of the folder; their results are not needed.
  const auto list = [&group] {
    for (const auto& [key, node] : group->root->entity().folders) node->entity();
  };
  // (Relisting stops after 20 changes, so that a test of a faulty watcher ends.)
  const boost::signals2::scoped_connection connection = sounds->ConnectGroupsChanged([&](const ItemSourceGroups&) {
    // Listing from within the handler closes the circle: if reading raised a change, each signal
    // would cause the next one and the count would run up to the limit.
    if (++changes <= 20) list();
  });
  list();
  // Success is that the wait runs out. The threshold of 20 tolerates a few stray signals and still
  // catches a loop that feeds itself.
  EXPECT_FALSE(yoreva::testing::PumpUntil([&] { return changes >= 20; }, 1000)) << changes;
  // Starting from zero lets the next wait see a signal for the new file, and gives the handler its
  // 20 listings back.
  changes = 0;
  write_file(folder / "sub" / "b.wav", "w");
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return changes > 0; }));
  // The root's one folder is "sub", which now lists a.wav and b.wav.
  EXPECT_EQ(group->root->entity().folders.begin()->second->entity().sounds.size(), 2u);
}

// Of the five entries in the list, two survive: the readable pack and the existing folder. The
// "application" entry, the pack that is no zip and the missing folder yield no group, and saving
// drops them from the file.
TEST_F(SourceModelsTest, StartUpLoadsTheListsGroupsAndSavesThemBack) {
  const std::string pack = testing::zip_bytes({{"a.png", testing::png_bytes(8, 8, 0xFFFF0000)}});
  const std::string hex = testing::hex_of(pack);
  fs::create_directories(data / "yip");
  write_file(data / "yip" / hex, pack);
  // This file does exist under its listed name, so its entry is dropped because of its content and
  // not because it is missing.
  write_file(data / "yip" / std::string(40, 'b'), "not a zip");
  const fs::path folder = temp / "user";
  fs::create_directories(folder);
  write_file(data / "image_list.json",
             R"({"image_list":[{"name":"App","path":"x","type":"application"},)"
             R"({"name":"Pack","path":")" + hex + R"(","type":"library"},)"
             R"({"name":"Broken","path":")" + std::string(40, 'b') + R"(","type":"library"},)"
             R"({"path":")" + folder.string() + R"(","type":"user"},{"path":"/no/such/folder","type":"user"}]})");
  {
    // Load() and Save() both take the lock as an argument, so one lock covers the pair and nothing
    // can change the groups in between.
    ItemSourceModel::Lock lock(*images);
    images->Load(lock);
    images->Save(lock);
  }
  EXPECT_EQ(group_paths(*images), (std::vector<std::wstring>{(data / "yip" / hex).wstring(), folder.wstring()}));
  // The user entry was read without a name and is written with an empty one. Its path went in with
  // plain slashes and comes out escaped, so both spellings must be readable.
  EXPECT_EQ(read_file(data / "image_list.json"),
            R"({"image_list":[{"name":"Pack","path":")" + hex + R"(","type":"library"},{"name":"","path":")" +
                escaped(folder.string()) + R"(","type":"user"}]})");
}

// Covers which files a group lists, how often a decoding is queued, and what a new listing keeps.
// In the states checked, 0 means that nothing is queued or decoded and 2 that frames are there.
TEST_F(SourceModelsTest, ImageGroupsListVisiblePicturesIconsAndBlocksAndDecodeThemOnce) {
  const fs::path folder = temp / "pictures";
  // A leading "_" or "." hides a picture, and .jpg is not listed at all. The upper-case .YBLC
  // below shows that the extension's case does not matter.
  for (const char* name : {"a.png", "_b.png", ".c.png", "f.jpg"}) testing::write_png(folder / name, 20, 10, 0xFFFF0000);
  write_file(folder / "d.yicn", "x");
  write_file(folder / "e.YBLC", "x");
  auto group = std::static_pointer_cast<ImageSourceGroup>(images->CreateUserGroup(folder.wstring()));
  ASSERT_TRUE(group);
  std::vector<std::wstring> listed;
  for (const auto& s : group->sources()) listed.push_back(s->entry.path);
  EXPECT_THAT(listed, ::testing::UnorderedElementsAre(L"a.png", L"d.yicn", L"e.YBLC"));

  // listed was filled in the order of sources(), so a position found in one is valid in the other.
  const std::shared_ptr<ImageSourceData> a = group->sources()[std::find(listed.begin(), listed.end(), L"a.png") - listed.begin()];
  // Asked again and again before its decoding ran, a picture is queued once and stays empty; a
  // decoding that failed is queued again by the next request.
  struct Held : ImageSourceLoader {
    virtual ~Held() = default;
    void Post(ImageDecodeTask task) override { tasks.push_back(std::move(task)); }
    std::vector<ImageDecodeTask> tasks;
  } held;
  const auto d = group->sources()[std::find(listed.begin(), listed.end(), L"d.yicn") - listed.begin()];
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d->entity(60, held).frames.empty());
  ASSERT_EQ(held.tasks.size(), 1u);
  // Swaps the queued decoding for one that throws. The future must be fetched anew, because the
  // one in pending belongs to the replaced task.
  held.tasks[0] = ImageDecodeTask([](std::vector<std::uint8_t>&) -> ImageSourceData::Entity { throw std::runtime_error("broken"); });
  d->pending = held.tasks[0].get_future();
  std::vector<std::uint8_t> work;
  // The exception does not leave this call: it is stored for the future, and the next entity()
  // call collects it, returns no frames and resets the state.
  held.tasks[0](work);
  EXPECT_TRUE(d->entity(60, held).frames.empty());
  EXPECT_EQ(d->state, 0);
  d->entity(60, held);
  EXPECT_EQ(held.tasks.size(), 2u);

  // The model's loader decodes at the panel's thumbnail size.
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return !a->GetEntity().frames.empty(); }));
  // The 20 x 10 picture is enlarged by 3 to 60 x 30: the longer side gets the thumbnail size and
  // the proportions stay.
  EXPECT_EQ(a->entity_.frames[0].size(), cv::Size(60, 30));

  // A new listing keeps what was listed, decoded frames included.
  fs::remove(folder / "d.yicn");
  group->Invalidate();
  const auto& again = group->sources();
  EXPECT_EQ(again.size(), 2u);
  // Compares shared pointers, so it checks that the very same object was taken over and not an
  // equal one decoded again.
  EXPECT_NE(std::find(again.begin(), again.end(), a), again.end());
  EXPECT_EQ(a->state, 2);
}

// The zip reader leaves such entries out of the pack; the groups list only what it holds.
TEST_F(SourceModelsTest, PacksListNothingOutsideThemselves) {
  const std::string png = testing::png_bytes(8, 8, 0xFFFF0000);
  write_file(temp / "pack.yip", testing::zip_bytes({{"../x.png", png}, {"/abs.png", png}, {"in.png", png},
                                                    {"../x.wav", "w"}, {"/abs.wav", "w"}, {"in.wav", "w"}}));
  // Both models open the same pack: the image group picks the pictures from it and the sound group
  // the .wav files.
  auto image_group = std::static_pointer_cast<ImageSourceGroup>(
      images->CreateLibraryGroup((temp / "pack.yip").wstring(), L"P", std::string(40, 'c')));
  ASSERT_TRUE(image_group);
  ASSERT_EQ(image_group->sources().size(), 1u);
  EXPECT_EQ(image_group->sources()[0]->entry.path, L"in.png");
  auto sound_group = std::static_pointer_cast<SoundSourceGroup>(
      sounds->CreateLibraryGroup((temp / "pack.yip").wstring(), L"P", std::string(40, 'c')));
  ASSERT_TRUE(sound_group);
  const auto& entity = sound_group->root->entity();
  EXPECT_TRUE(entity.folders.empty());
  ASSERT_EQ(entity.sounds.size(), 1u);
  EXPECT_EQ(entity.sounds.begin()->first, L"in.wav");
}

// The code-unit order puts capitals before small letters: B (66), C (67), K (75), a (97). Brackets
// mark the display name, so "[Kick].wav" shows as Kick, while the other names keep their
// extension.
TEST_F(SourceModelsTest, SoundGroupsListBracketedNamesInCodeUnitOrderFourFoldersDeep) {
  const fs::path folder = temp / "sounds";
  for (const char* name : {"[Kick].wav", "B.wav", "a.wav", "C.WAV", "_x.wav", ".y.wav", "z.mp3",
                           "1/2/3/4/deep.wav", "1/2/3/4/5/deeper.wav", ".hidden/h.wav"}) {
    fs::create_directories((folder / name).parent_path());
    write_file(folder / name, "w");
  }
  auto group = std::static_pointer_cast<SoundSourceGroup>(sounds->CreateUserGroup(folder.wstring()));
  ASSERT_TRUE(group);
  ASSERT_NE(group->banner.surface(), nullptr);
  auto& top = group->root->entity();
  std::vector<std::wstring> names;
  for (const auto& [key, sound] : top.sounds) names.push_back(sound->name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"B.wav", L"C.WAV", L"Kick", L"a.wav"}));
  ASSERT_EQ(top.folders.size(), 1u);
  std::shared_ptr<SoundSourceTree> node = top.folders.begin()->second;
  // Starts at folder "1" with depth 1 and goes down three times, to folder "4". That one still
  // lists deep.wav but not its subfolder "5", so deeper.wav is out of reach.
  for (int depth = 1; depth < 4; ++depth) {
    EXPECT_EQ(node->depth, depth);
    ASSERT_EQ(node->entity().folders.size(), 1u);
    node = node->entity().folders.begin()->second;
  }
  EXPECT_EQ(node->depth, 4);
  EXPECT_TRUE(node->entity().folders.empty());
  EXPECT_EQ(node->entity().sounds.size(), 1u);

  // A new listing after a change keeps the entries' identity.
  const auto kick = top.sounds.begin()->second;
  write_file(folder / "new.wav", "w");
  group->Invalidate();
  EXPECT_EQ(group->root->entity().sounds.size(), 5u);
  bool kept = false;
  for (const auto& [key, sound] : group->root->entity().sounds) kept = kept || sound == kick;
  EXPECT_TRUE(kept);
}

// Reuses one image for three bitmaps, so it also checks that an existing surface gives way to one
// of another format, and to none for an invalid bitmap.
TEST(BitmapSurfaceTest, BitmapsCopyIntoSurfacesOfTheirDepth) {
  wxImage red(3, 2);
  red.SetRGB(wxRect(0, 0, 3, 2), 255, 0, 0);
  ui::CairoImage image;
  update_cairo_surface_from_bitmap(image, wxBitmap(red, 24));
  ASSERT_NE(image.surface(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_format(image.surface()), CAIRO_FORMAT_RGB24);
  EXPECT_EQ(cairo_image_surface_get_width(image.surface()), 3);
  const unsigned char* p = cairo_image_surface_get_data(image.surface());
  // Cairo keeps a pixel as a native 32-bit word, so on a little-endian machine the bytes run blue,
  // green, red. The fourth byte is undefined in RGB24 and is left out.
  EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0, 0, 255}));

  wxImage blue(3, 2);
  blue.SetRGB(wxRect(0, 0, 3, 2), 0, 0, 255);
  // Adds an opaque alpha channel, which is where the 255 in the fourth byte below comes from.
  blue.InitAlpha();
  update_cairo_surface_from_bitmap(image, wxBitmap(blue, 32));
  EXPECT_EQ(cairo_image_surface_get_format(image.surface()), CAIRO_FORMAT_ARGB32);
  // The data pointer has to be read again, since the earlier one belongs to the surface that was
  // replaced.
  p = cairo_image_surface_get_data(image.surface());
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{255, 0, 0, 255}));
  update_cairo_surface_from_bitmap(image, wxBitmap());
  EXPECT_EQ(image.surface(), nullptr);
}

}  // namespace
}  // namespace yoreva::app
