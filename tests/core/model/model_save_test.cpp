/*
 * Saves songs to .yss zip files and to plain folders, then checks what was written and what became
 * of the model. Each test writes a song folder with the fixtures, loads it into a Model and saves
 * it through save_song_file or Model::save. After a save that succeeds, the result is read back
 * and the media entries in memory must point into the new container. A save that fails must leave
 * the model as it was, and one that is killed must leave the earlier file intact.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <boost/thread/lock_types.hpp>

#include "common/util/Utf.h"
#include "core/media/SoundResource.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Loop.h"
#include "core/model/ModelSave.h"
#include "core/model/Scene.h"
#include "core/model/VisualEffect.h"
#include "support/DiskFaults.h"
#include "tests/core/model/SongFileFixtures.h"

namespace yoreva::core {
namespace {

namespace fs = boost::filesystem;
using namespace fixtures;
using yoreva::testing::read_file;
using yoreva::testing::TempDir;

// Every medium entry of the song, in a fixed walk order.
std::vector<ResourceEntry> media_entries(const std::shared_ptr<Model>& model) {
  // Locks are taken from the outside in: the scene's shared lock, then one item at a time, with an
  // element's lock nested in its block's. Two lists can be compared with == as long as the scenes
  // keep their order.
  std::vector<ResourceEntry> entries;
  for (const auto& scene : model->scenes) {
    boost::shared_lock<core::Scene::Mutex> scene_lock(scene->mutex);
    for (const auto& icon : scene->icons()) {
      ItemLock lock(*icon);
      // An icon without a picture or sound adds nothing, so the length of the list is the number
      // of media the song refers to, repeated uses included.
      if (auto image = icon->image(lock)) entries.push_back(*image);
      if (auto sound = icon->sound(lock)) entries.push_back(sound->entry);
    }
    for (const auto& block : scene->blocks()) {
      ItemLock lock(*block);
      if (auto image = block->image(lock)) entries.push_back(*image);
      if (auto animation = block->animation(lock)) entries.push_back(*animation);
      for (const auto& element : block->elements) {
        ItemLock element_lock(*element);
        if (auto sound = element->sound(element_lock)) entries.push_back(sound->entry);
      }
    }
    for (const auto& effect : scene->visual_effects) {
      std::lock_guard<std::recursive_mutex> lock(effect->mutex);
      if (effect->shader_resource) entries.push_back(effect->shader_resource->entry);
    }
    ItemLock lock(*scene->loop);
    if (auto sound = scene->loop->sound(lock)) entries.push_back(sound->entry);
  }
  return entries;
}

// Reads the entry to its end. An entry that cannot be opened gives an empty string, just as an
// empty file does, so a comparison proves something only when the expected bytes are not empty.
std::string entry_bytes(const ResourceEntry& entry) {
  auto stream = entry.get_input_stream();
  if (!stream) return {};
  return std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
}

// Returning a set makes the comparison independent of the order in which the container lists its
// entries.
std::set<std::wstring> names_in(const Resource& container, const std::wstring& folder) {
  const auto list = container.filelist(folder);
  return std::set<std::wstring>(list.begin(), list.end());
}

// gtest builds a new fixture for each test, so no test sees the engine or the output folder of
// another.
class ModelSave : public ::testing::Test {
 protected:
  // A failed load is recorded but the model is still returned: the ASSERT macros cannot be used in
  // a function that returns a value.
  std::shared_ptr<Model> load(const std::shared_ptr<Resource>& container) {
    auto model = Model::create(engine.core);
    EXPECT_TRUE(model->load(container, nullptr));
    return model;
  }

  Engine engine;
  TempDir out;
};

// Five media files go in and four come out, because a.png and twin.png hold the same bytes. The
// effect folder adds a fifth entry as a packed archive, and the missing sound adds none.
TEST_F(ModelSave, ASavedSongHoldsEachContentOnceAndLoadsBackEqual) {
  SongFolder song;
  const std::string picture = png_file(1);
  song.put("files/a.png", picture);
  song.put("files/twin.png", picture);  // other name, same bytes
  song.put("files/b.png", png_file(2));
  song.put("files/s.wav", sound_file(1));
  song.put("files/loop.wav", sound_file(2));
  const std::string banner = png_file(9);
  song.put_effect("fx", {L"fx", L"conf", L"vertex", L"", L"fragment"}, banner);

  SongRecord record;
  auto first = scene_record("one");
  first.loop.audio = L"files/loop.wav";
  first.icons.push_back(icon_record("i1", L"files/a.png", L"files/s.wav"));
  first.icons.push_back(icon_record("i2", L"files/twin.png", L"files/gone.wav"));  // a sound that is missing
  first.visual_effects.push_back({L"fx", true, {7}});
  auto second = scene_record("two");
  second.icons.push_back(icon_record("i3", L"files/b.png", L"files/s.wav"));
  record.scenes = {first, second};
  // The timeline refers to a scene, so the comparison of the two documents at the end covers cues
  // as well.
  record.timeline.push_back({"two", 2, KeyEvent(), 0});
  song.write(record);

  auto model = load(song.container);
  // Marked by hand first, so that the cleared flag below can only come from the save.
  model->mark_modified();
  const std::wstring path = wide(out / "song.yss");
  ASSERT_TRUE(save_song_file(model, path, nullptr));
  EXPECT_FALSE(model->modified);
  // An outside tool tests the archive too, so the check does not rest on the project's own zip
  // reader alone. It needs unzip on the path, and the quotes keep a folder name with spaces in one
  // argument.
  EXPECT_EQ(std::system(("unzip -tq '" + (out / "song.yss").string() + "' > /dev/null").c_str()), 0);

  auto saved = std::make_shared<ResourceZip>(path);
  EXPECT_EQ(names_in(*saved, L""), (std::set<std::wstring>{L"contents.json", L"files"}));
  // Names follow from the bytes, so the test can work out each one from the fixture data without
  // looking into the archive.
  std::set<std::wstring> expected{stored_name(picture), stored_name(png_file(2)), stored_name(sound_file(1)),
                                  stored_name(sound_file(2))};
  std::shared_ptr<VisualEffect> effect = model->scenes[0]->visual_effects.at(0);
  // The packed archive's bytes are not known here, so its name is taken from the model, whose
  // entry the save has already moved to the new container.
  const std::wstring packed = effect->shader_resource->entry.path;
  expected.insert(packed);
  EXPECT_EQ(names_in(*saved, L"files"), expected);
  // Hashing the stored bytes again must give the entry's own name. This ties name and content
  // together for the packed effect as well, which was only looked up above.
  for (const auto& name : expected) EXPECT_EQ(stored_name(entry_bytes({saved, name})), name);

  // The effect folder became one archive of its document and banner.
  auto effect_archive = open_resource({saved, packed});
  // The effect is an archive inside the archive. An ASSERT is needed, since the container is
  // dereferenced on the next line.
  ASSERT_TRUE(effect_archive);
  EXPECT_EQ(names_in(*effect_archive, L""), (std::set<std::wstring>{L"_banner.png", L"shader.json"}));
  EXPECT_EQ(entry_bytes({effect_archive, L"_banner.png"}), banner);
  model::YorevaSoundSet::Shader shader;
  ASSERT_EQ(model::yss::load_shader(effect_archive, shader), 0);
  EXPECT_EQ(shader.vertex, L"vertex");

  // Every medium now lives in the saved file, but the missing one, which keeps its path.
  for (const auto& entry : media_entries(model)) {
    // The save could not copy a file that does not exist, so this entry must still point at the
    // song's old folder.
    if (entry.path == L"files/gone.wav") {
      EXPECT_EQ(entry.resource, song.container);
    } else {
      EXPECT_EQ(entry.resource, model->resource) << to_utf8(entry.path);
    }
  }

  // Loaded back, the song saves into the same document.
  model::YorevaSoundSet written;
  ASSERT_EQ(model::yss::load(saved, written), 0);
  // Index 1 is the icon whose sound is missing. The document keeps the old path for it, while the
  // picture of the other scene is written under its new stored name.
  EXPECT_EQ(written.scenes.at(0).icons.at(1).audio, L"files/gone.wav");
  EXPECT_EQ(written.scenes.at(1).icons.at(0).image, stored_name(png_file(2)));
  auto reloaded = load(saved);
  fs::create_directories(out / "again");
  auto again = std::make_shared<ResourceDir>(wide(out / "again"));
  // This time the song goes into a plain folder. Stored names depend on content and not on the
  // kind of container, so the two documents must be equal.
  ASSERT_TRUE(reloaded->save(again, nullptr));
  model::YorevaSoundSet rewritten;
  ASSERT_EQ(model::yss::load(again, rewritten), 0);
  EXPECT_EQ(rewritten, written);
  // The callable record is the written document, byte for byte.
  EXPECT_EQ(song_set_record(*reloaded), read_file(out / "again" / "contents.json"));
}

// The shader text in memory wins over the document in the effect's folder, and a folder that has
// no document yet gets one when it is packed.
TEST_F(ModelSave, EffectsKeptInFoldersArePackedAsTheyAreInMemory) {
  SongFolder song;
  const std::string banner = png_file(4);
  song.put_effect("fx", {L"fx", L"conf", L"vertex", L"", L"fragment"}, banner);
  song.put("new_fx/notes.txt", "a folder without a shader document yet");
  SongRecord record;
  auto scene = scene_record("one");
  scene.visual_effects.push_back({L"fx", true, {}});
  scene.visual_effects.push_back({L"new_fx", true, {}});
  record.scenes = {scene};
  song.write(record);
  auto model = load(song.container);
  // Looks the resource up anew at each call. Calls made before the save edit the record, and calls
  // made after it see the entry that the save has moved. The effect's lock is released on return.
  const auto resource_of = [&](std::size_t i) {
    std::shared_ptr<VisualEffect> effect = model->scenes[0]->visual_effects.at(i);
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    return effect->shader_resource;
  };
  // The user edits the first effect and writes the second one from scratch.
  resource_of(0)->record.fragment = L"edited fragment";
  // The whole record is replaced, since the folder held nothing but a text file.
  resource_of(1)->record = {L"New", L"new conf", L"new vertex", L"", L"new fragment"};

  const std::wstring path = wide(out / "song.yss");
  ASSERT_TRUE(save_song_file(model, path, nullptr));
  auto saved = std::make_shared<ResourceZip>(path);
  const std::pair<std::size_t, model::YorevaSoundSet::Shader> expected[] = {
      {0, {L"fx", L"conf", L"vertex", L"", L"edited fragment"}},
      {1, {L"New", L"new conf", L"new vertex", L"", L"new fragment"}},
  };
  for (const auto& [i, shader] : expected) {
    SCOPED_TRACE(i);
    const ResourceEntry entry = resource_of(i)->entry;
    // The path is opened in the saved file below, which makes sense only if the entry now belongs
    // to the model's new container.
    ASSERT_EQ(entry.resource, model->resource);
    auto archive = open_resource({saved, entry.path});
    ASSERT_TRUE(archive);
    model::YorevaSoundSet::Shader written;
    ASSERT_EQ(model::yss::load_shader(archive, written), 0);
    EXPECT_EQ(written, shader);
  }
  auto first = open_resource({saved, resource_of(0)->entry.path});
  EXPECT_EQ(entry_bytes({first, L"_banner.png"}), banner);
  // Only the document is packed here: notes.txt stays out, and there was no banner to take along.
  EXPECT_EQ(names_in(*open_resource({saved, resource_of(1)->entry.path}), L""),
            (std::set<std::wstring>{L"shader.json"}));
}

// The four files are used five times, and those five uses and the three scenes match the total of
// 8.
TEST_F(ModelSave, ProgressCountsEveryTaskThenEveryScene) {
  SongFolder song;
  song.put("files/a.png", png_file(1));
  song.put("files/b.png", png_file(2));
  song.put("files/s.wav", sound_file(1));
  song.put("files/t.wav", sound_file(2));
  SongRecord record;
  auto one = scene_record("1");
  one.icons.push_back(icon_record("i1", L"files/a.png", L"files/s.wav"));
  auto two = scene_record("2");
  two.icons.push_back(icon_record("i2", L"files/a.png"));  // shares the first icon's picture
  auto three = scene_record("3");
  three.loop.audio = L"files/t.wav";
  three.icons.push_back(icon_record("i3", L"files/b.png"));
  record.scenes = {one, two, three};
  song.write(record);
  auto model = load(song.container);

  const auto target = std::make_shared<ResourceDir>(wide(out.path()));
  // In the second round the model already lives in the target, so the song is saved into the
  // container it is read from. The number of steps must not shrink for that.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::pair<int, int>> calls;
    // The callback appends to a plain vector without a lock, so this test relies on progress calls
    // that do not overlap.
    ASSERT_TRUE(model->save(target, [&](int done, int total) { calls.emplace_back(done, total); }));
    std::vector<std::pair<int, int>> expected;
    // The total is right from the first call on and the count rises by one each time: (1, 8), (2,
    // 8) up to (8, 8).
    for (int i = 1; i <= 8; ++i) expected.emplace_back(i, 8);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(model->resource, target);
    // Saving again into the same container adds nothing.
    EXPECT_EQ(names_in(*target, L"files").size(), 4u);
  }
}

// A folder that refuses the song document.
class NoDocumentFolder : public ResourceDir {
 public:
  using ResourceDir::ResourceDir;
  using ResourceDir::add_entry;
  // Other entries pass through to the folder, so the failure falls on the document alone. The
  // using declaration above keeps base overloads visible that this override would otherwise hide.
  bool add_entry(const std::wstring& path, std::unique_ptr<std::istream>&& stream) override {
    if (path == L"contents.json") return false;
    return ResourceDir::add_entry(path, std::move(stream));
  }
};

TEST_F(ModelSave, AFailedSaveChangesNothing) {
  SongFolder song;
  song.put("files/a.png", png_file(1));
  song.put("files/s.wav", sound_file(1));
  song.put("files/t.wav", sound_file(2));
  SongRecord record;
  auto scene = scene_record("s");
  scene.icons.push_back(icon_record("i1", L"files/a.png", L"files/s.wav"));
  scene.icons.push_back(icon_record("i2", L"", L"files/t.wav"));
  record.scenes = {scene};
  song.write(record);
  // The same song where one sound may fail to be read past its first bytes.
  const auto broken = std::make_shared<BrokenReadFolder>(wide(song.dir.path()), L"files/t.wav");

  // One way to make a save fail: the container to load from and the call that must return false.
  struct Case {
    const char* what;
    std::shared_ptr<Resource> source;
    std::function<bool(const std::shared_ptr<Model>&, const fs::path&)> save;
  };
  const Case cases[] = {
      {"a passing read error while hashing", broken,
       [&](const std::shared_ptr<Model>& model, const fs::path& folder) {
         // Set here and not earlier, because the song has been loaded by now and loading must not
         // use up the failure.
         broken->failures = 1;
         return model->save(std::make_shared<ResourceDir>(wide(folder)), nullptr);
       }},
      {"the document refused", song.container,
       [](const std::shared_ptr<Model>& model, const fs::path& folder) {
         return model->save(std::make_shared<NoDocumentFolder>(wide(folder)), nullptr);
       }},
      {"a file in a missing folder", song.container,
       [](const std::shared_ptr<Model>& model, const fs::path& folder) {
         // The parent folder is never created, so there is no place for the new file.
         return save_song_file(model, wide(folder / "missing" / "song.yss"), nullptr);
       }},
      {"a lasting read error while saving a file", broken,
       [&](const std::shared_ptr<Model>& model, const fs::path& folder) {
         // Far more failures than the single one of the first case, so that reading again does not
         // help.
         broken->failures = 100;
         return save_song_file(model, wide(folder / "song.yss"), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = load(c.source);
    model->mark_modified();
    const std::vector<ResourceEntry> before = media_entries(model);
    // One picture and two sounds; the second icon has an empty picture path. Without this check,
    // two empty lists would also compare as equal further down.
    ASSERT_EQ(before.size(), 3u);
    TempDir target;
    EXPECT_FALSE(c.save(model, target.path()));
    EXPECT_TRUE(model->modified);
    // The model must still belong to the container it was loaded from, since its entries still
    // point there.
    EXPECT_EQ(model->resource, c.source);
    EXPECT_EQ(media_entries(model), before);
    // A case writes to a folder or to a file, so checking both names covers each of them.
    EXPECT_FALSE(fs::exists(target / "contents.json"));
    EXPECT_FALSE(fs::exists(target / "song.yss"));
  }
}

TEST_F(ModelSave, ASaveKilledOrFailingMidwayLeavesThePreviousFile) {
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer cannot run a forked child that starts threads, as saving does.
  const bool may_fork = false;
#else
  const bool may_fork = true;
#endif
  SongFolder song;
  for (int i = 0; i < 6; ++i) {
    song.put("files/p" + std::to_string(i) + ".png", png_file(i));
    song.put("files/s" + std::to_string(i) + ".wav", sound_file(i));
  }
  SongRecord record;
  auto scene = scene_record("s");
  for (int i = 0; i < 6; ++i) {
    const std::wstring n = std::to_wstring(i);
    scene.icons.push_back(icon_record("i" + std::to_string(i), L"files/p" + n + L".png", L"files/s" + n + L".wav"));
  }
  record.scenes = {scene};
  song.write(record);
  auto model = load(song.container);
  const fs::path file = out / "song.yss";
  ASSERT_TRUE(save_song_file(model, wide(file), nullptr));
  // These bytes are the reference for the forked saves: after each kill the file must still match
  // them exactly.
  const std::string previous = read_file(file);

  // The song changes; a trial save elsewhere counts the steps of saving it.
  Model::add_new_scene(model, nullptr, L"new");
  // The kill points are derived from this count, so they stay spread over the save if its number
  // of steps changes. The trial goes to another file to leave the first one alone.
  int steps = 0;
  ASSERT_TRUE(save_song_file(model, wide(out / "steps.yss"), [&](int, int) { ++steps; }));
  ASSERT_GT(steps, 20);

  // Killed while the archive is filled, before any byte goes to disk.
  for (const int kill_at : {1, steps / 2, steps}) {
    if (!may_fork) break;
    SCOPED_TRACE(kill_at);
    // The child works on its own copy of the model, so whatever its save changes is lost with it
    // and the parent can fork again from the same state.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int step = 0;
      save_song_file(model, wide(file), [&](int, int) {
        // SIGKILL cannot be caught, so no destructor or cleanup code gets a chance to tidy up.
        if (++step == kill_at) std::raise(SIGKILL);
      });
      // Leaves without running the exit handlers and test code inherited from the parent. The wait
      // below sees a normal exit and fails.
      _exit(3);  // the save ended before it was killed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(read_file(file), previous);
  }

  // Killed, or failing as on a full disk, while the bytes go to disk. A failed save keeps the
  // song modified.
  yoreva::testing::expect_replaced_whole_or_not_at_all(
      file,
      [&](const fs::path& to) {
        // Needed before each attempt, because a save that succeeded earlier has cleared the flag.
        model->mark_modified();
        const bool saved = save_song_file(model, wide(to), nullptr);
        if (!saved) {
          EXPECT_TRUE(model->modified);
        }
        return saved;
      },
      may_fork);
  auto reread = load(std::make_shared<ResourceZip>(wide(file)));
  // The model has two scenes by now, so a single scene shows that the file is still the one saved
  // before the song changed.
  EXPECT_EQ(reread->scenes.size(), 1u);
}

}  // namespace
}  // namespace yoreva::core
