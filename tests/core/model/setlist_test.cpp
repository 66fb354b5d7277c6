/*
 * Saves setlists as files and as folders, loads them back, and checks stored names, progress
 * reports and failures. Song files are first written to a temporary folder by song_file, then
 * opened as zip containers by song_from and placed in a Playlist. Saving copies each song's bytes
 * into the setlist under a name derived from those bytes and points the song at the stored copy.
 * Loading opens the songs from inside that container, so the original files are no longer needed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/io/ResourceLocator.h"
#include "core/model/ModelSave.h"
#include "core/model/Setlist.h"
#include "tests/core/model/SongFileFixtures.h"

namespace yoreva::core {
namespace {

namespace fs = boost::filesystem;
using namespace fixtures;
using yoreva::testing::read_file;
using yoreva::testing::TempDir;
using Calls = std::vector<std::pair<int, int>>;

// Supplies an engine and a temporary folder, and builds songs by really saving and reopening
// files, because the setlist code works on the song files' bytes and not just on models in memory.
class Setlist : public ::testing::Test {
 protected:
  // A song file at `name` with one scene per entry of `media`, each scene's icon showing its
  // own picture; returns its path.
  std::wstring song_file(const std::string& name, int media, int seed) {
    SongFolder folder;
    SongRecord record;
    for (int i = 0; i < media; ++i) {
      // The picture number mixes the seed in, so songs made with different seeds differ in
      // content: seed 1 gives 100, 101 and so on, seed 2 starts at 200. Equal content would make
      // two songs share one stored file.
      folder.put("files/p" + std::to_string(i) + ".png", png_file(seed * 100 + i));
      auto scene = scene_record(name + std::to_string(i));
      scene.icons.push_back(icon_record("i", L"files/p" + std::to_wstring(i) + L".png"));
      record.scenes.push_back(scene);
    }
    // A song asked to have no media still gets one scene, without an icon.
    if (media == 0) record.scenes.push_back(scene_record(name));
    folder.write(record);
    auto model = Model::create(engine.core);
    // The folder is loaded into a model and saved again, so the result is a file produced by the
    // real save path.
    EXPECT_TRUE(model->load(folder.container, nullptr));
    const std::wstring path = wide(dir / name);
    EXPECT_TRUE(save_song_file(model, path, nullptr));
    return path;
  }

  // Opens a song file as its own zip container and wraps it as a setlist entry. The entry's
  // filename starts out as the path on disk; a successful save replaces it with the stored name.
  std::shared_ptr<Song> song_from(const std::wstring& path, const std::wstring& name, int key) {
    auto model = Model::create(engine.core);
    EXPECT_TRUE(model->load(std::make_shared<ResourceZip>(path), nullptr));
    Song::Entry entry{name, path, KeyEvent()};
    entry.key_event.key = key;
    return Song::create(entry, model);
  }

  Engine engine;
  TempDir dir;
};

TEST_F(Setlist, ThreeSongsAreSavedInsideTheSetlistAndLoadBackWithProgress) {
  // Two, ten and one pictures: the uneven counts show that loading progress is shared out by song
  // and not by picture.
  const std::wstring paths[] = {song_file("a.yss", 2, 1), song_file("b.yss", 10, 2), song_file("c.yss", 1, 3)};
  Playlist playlist;
  playlist.songs = {song_from(paths[0], L"a", 65), song_from(paths[1], L"b", 66), song_from(paths[2], L"c", 67)};
  playlist.modified = true;

  const fs::path file = dir / "set.ypl";
  Calls calls;
  ASSERT_TRUE(save_setlist_file(playlist, wide(file), [&](int done, int total) { calls.emplace_back(done, total); }));
  // Saving reports before each song, from 0 of 3 to 2 of 3. Further reports may follow for the
  // file as a whole, so only the first three are fixed.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3), (Calls{{0, 3}, {1, 3}, {2, 3}}));
  EXPECT_FALSE(playlist.modified);
  // An independent tool checks the archive, so an error shared by this program's zip writer and
  // reader cannot hide. The test needs unzip on the path and a POSIX shell.
  EXPECT_EQ(std::system(("unzip -tq '" + file.string() + "' > /dev/null").c_str()), 0);

  auto saved = std::dynamic_pointer_cast<ResourceZip>(playlist.container);
  ASSERT_TRUE(saved);
  std::set<std::wstring> stored;
  for (int i = 0; i < 3; ++i) {
    const auto& song = playlist.songs[std::size_t(i)];
    // The stored name is computed from the song file's bytes, which ties the name to the content
    // and not to the original path.
    EXPECT_EQ(song->filename, stored_name(read_file(fs::path(paths[i]))));
    stored.insert(song->filename);
    // Each model now reads its song from inside the setlist.
    EXPECT_EQ(song->model->resource->location(), ResourceEntry(saved, song->filename));
  }
  const auto files = saved->filelist(L"files");
  EXPECT_EQ(std::set<std::wstring>(files.begin(), files.end()), stored);
  const auto top = saved->filelist(L"");
  // Nothing but the song folder and the document may be left at the top level, so stray temporary
  // entries would fail here.
  EXPECT_EQ(std::set<std::wstring>(top.begin(), top.end()), (std::set<std::wstring>{L"files", L"playlist.json"}));

  // The song files may go: the setlist holds them.
  for (const auto& path : paths) fs::remove(fs::path(path));
  Calls loading;
  const Playlist loaded = load_setlist(engine.core, std::make_shared<ResourceZip>(wide(file)),
                                       [&](int done, int total) { loading.emplace_back(done, total); });
  ASSERT_EQ(loaded.songs.size(), 3u);
  const std::size_t scene_counts[] = {2, 10, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.songs[i]->name, playlist.songs[i]->name);
    EXPECT_EQ(loaded.songs[i]->filename, playlist.songs[i]->filename);
    EXPECT_EQ(loaded.songs[i]->key_event.key, 65 + int(i));
    EXPECT_EQ(loaded.songs[i]->model->scenes.size(), scene_counts[i]);
    EXPECT_FALSE(loaded.songs[i]->model->modified);
  }
  EXPECT_FALSE(loaded.modified);
  // Each song takes a third: the second song's fifth picture of ten is half way.
  ASSERT_EQ(loading.size(), 13u);
  // The first of two pictures is half of the first third, 16.67 percent, cut to 16.
  EXPECT_EQ(loading[0], std::make_pair(16, 100));
  // Reports 0 and 1 belong to the first song, so index 6 is the second song's fifth picture: 1/3 +
  // 1/3 * 5/10 = 50 percent.
  EXPECT_EQ(loading[6], std::make_pair(50, 100));
  EXPECT_EQ(loading.back(), std::make_pair(100, 100));
  // Progress must not run backwards where one song ends and the next begins.
  for (std::size_t i = 1; i < loading.size(); ++i) EXPECT_LE(loading[i - 1].first, loading[i].first);
}

// Equal bytes give equal names, so two songs can point at one stored file. The second round saves
// over the first result, with the songs already reading from the target, and must leave the folder
// as it was.
TEST_F(Setlist, IdenticalSongsAreStoredOnceAndASecondSaveAddsNothing) {
  const std::wstring first = song_file("a.yss", 1, 1);
  fs::copy_file(fs::path(first), dir / "copy.yss");
  Playlist playlist;
  // The null song stands in the middle to show that it is skipped without disturbing its
  // neighbours. It still counts in the progress total of 3, but gets no entry in the document,
  // which therefore lists 2.
  playlist.songs = {song_from(first, L"a", 0), nullptr, song_from(wide(dir / "copy.yss"), L"copy", 0)};
  fs::create_directories(dir / "set");
  const auto target = std::make_shared<ResourceDir>(wide(dir / "set"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Calls calls;
    ASSERT_TRUE(save_setlist(target, playlist, [&](int done, int total) { calls.emplace_back(done, total); }));
    EXPECT_EQ(calls, (Calls{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_EQ(playlist.songs[0]->filename, stored_name(read_file(fs::path(first))));
    EXPECT_EQ(playlist.songs[2]->filename, playlist.songs[0]->filename);
    EXPECT_EQ(target->filelist(L"files").size(), 1u);
  }
  model::YorevaPlaylist::Playlist record;
  ASSERT_EQ(model::yss::load_playlist(target, record), 0);
  EXPECT_EQ(record.playlist.size(), 2u);

  Playlist none;
  bool called = false;
  fs::create_directories(dir / "empty");
  const auto empty_target = std::make_shared<ResourceDir>(wide(dir / "empty"));
  // A setlist without songs saves successfully and writes a readable document, yet makes no
  // progress call.
  ASSERT_TRUE(save_setlist(empty_target, none, [&](int, int) { called = true; }));
  EXPECT_FALSE(called);
  ASSERT_EQ(model::yss::load_playlist(empty_target, record), 0);
  EXPECT_TRUE(record.playlist.empty());
}

// A save is all or nothing for the caller: if one song cannot be read, no document is written, an
// existing file keeps its bytes, and the songs keep their filenames and containers. The good song
// comes first, so it has already been processed when the failure occurs.
TEST_F(Setlist, ASongThatCannotBeReadFailsTheSave) {
  const std::wstring good = song_file("good.yss", 1, 1);
  const std::wstring lost = song_file("lost.yss", 1, 2);
  Playlist playlist;
  playlist.songs = {song_from(good, L"good", 0), song_from(lost, L"lost", 0)};
  // Remembered to prove that the good song was not left bound to the container of the failed save.
  const auto good_container = playlist.songs[0]->model->resource;
  fs::remove(fs::path(lost));  // gone from the disk after it was added

  fs::create_directories(dir / "set");
  const auto target = std::make_shared<ResourceDir>(wide(dir / "set"));
  EXPECT_FALSE(save_setlist(target, playlist, nullptr));
  EXPECT_FALSE(fs::exists(dir / "set" / "playlist.json"));

  // Over an existing setlist file: the file stays as it was.
  Playlist earlier;
  earlier.songs = {song_from(good, L"good", 0)};
  const fs::path file = dir / "set.ypl";
  ASSERT_TRUE(save_setlist_file(earlier, wide(file), nullptr));
  const std::string before = read_file(file);
  // Set by hand so that the check below can tell that a failed save does not clear it; the user's
  // changes are still unsaved.
  playlist.modified = true;
  EXPECT_FALSE(save_setlist_file(playlist, wide(file), nullptr));
  EXPECT_EQ(read_file(file), before);
  EXPECT_TRUE(playlist.modified);

  // The songs are as they were.
  EXPECT_EQ(playlist.songs[0]->filename, good);
  EXPECT_EQ(playlist.songs[0]->model->resource, good_container);
  EXPECT_EQ(playlist.songs[1]->filename, lost);
}

TEST_F(Setlist, LoadingKeepsWhatItCanAndSkipsWhatItCannotOpen) {
  const std::wstring song = song_file("a.yss", 2, 1);
  // Writes a setlist folder by hand, so that it can name files which do not exist. With no
  // filenames it leaves the document out altogether, which is a different case from a document
  // with an empty list.
  auto write_setlist = [&](const std::string& name, const std::vector<std::wstring>& filenames) {
    fs::create_directories(dir / name);
    auto folder = std::make_shared<ResourceDir>(wide(dir / name));
    model::YorevaPlaylist::Playlist record;
    for (const auto& filename : filenames) record.playlist.push_back({L"song", filename, KeyEvent()});
    if (!filenames.empty()) model::yss::save_playlist(folder, record);
    return folder;
  };
  fs::create_directories(dir / "inside");
  fs::copy_file(fs::path(song), dir / "inside" / "a.yss");

  // No container, no document.
  Playlist nothing = load_setlist(engine.core, nullptr, nullptr);
  EXPECT_FALSE(nothing.container);
  EXPECT_TRUE(nothing.songs.empty());
  auto undocumented = write_setlist("undocumented", {});
  Playlist bare = load_setlist(engine.core, undocumented, nullptr);
  // The container is kept even when it has no document, so the result stays bound to the place it
  // was opened from.
  EXPECT_EQ(bare.container, undocumented);
  EXPECT_TRUE(bare.songs.empty());

  // A missing entry and an absolute path are left out; the song after them reports from its own
  // share of the whole.
  auto mixed = write_setlist("inside", {L"files/missing", song, L"a.yss"});
  Calls calls;
  Playlist loaded = load_setlist(engine.core, mixed, [&](int done, int total) { calls.emplace_back(done, total); });
  ASSERT_EQ(loaded.songs.size(), 1u);
  EXPECT_EQ(loaded.songs[0]->filename, L"a.yss");
  EXPECT_EQ(loaded.songs[0]->model->scenes.size(), 2u);
  // The two skipped entries still use up their thirds. The song that loads has two pictures, so it
  // reports 2/3 + 1/6 = 83 percent and then 100.
  EXPECT_EQ(calls, (Calls{{83, 100}, {100, 100}}));

  // A song that fails to load stays, bound to its file, so that a save keeps it.
  yoreva::testing::write_file(dir / "inside" / "a.yss", "PK not a song");
  Playlist broken = load_setlist(engine.core, mixed, nullptr);
  ASSERT_EQ(broken.songs.size(), 1u);
  EXPECT_TRUE(broken.songs[0]->model->scenes.empty());
  // The model has no scenes but still has its container, which is what the save below copies from.
  ASSERT_TRUE(broken.songs[0]->model->resource);
  fs::create_directories(dir / "resaved");
  const auto target = std::make_shared<ResourceDir>(wide(dir / "resaved"));
  ASSERT_TRUE(save_setlist(target, broken, nullptr));
  // The bytes are copied without being interpreted, so a damaged song file is carried over
  // unchanged and not lost.
  EXPECT_EQ(read_file(dir / "resaved" / broken.songs[0]->filename), "PK not a song");
}

}  // namespace
}  // namespace yoreva::core
