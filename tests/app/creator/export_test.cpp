// Icons, blocks and effects written to files of their own, as the stage's and the effect editors'
// "Export" write them: what the files hold, what other tools make of them, and what a failure
// leaves behind.
#include "app/FileDialogs.h"
#include "app/creator/EditManager.h"
#include "app/creator/ItemAddCommands.h"
#include "common/logger/LogSinks.h"
#include "common/util/Digest.h"
#include "common/util/Utf.h"
#include "core/io/ResourceZip.h"
#include "core/model/Shader.h"
#include "core/model/ShaderResource.h"
#include "core/model/yss/yss.h"
#include "support/DiskFaults.h"
#include "tests/app/component/StageFixtures.h"
#include "tests/core/model/SongFileFixtures.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::read_file;
using yoreva::testing::write_file;
using core::fixtures::wide;

// Runs EditManager::Export on icons, blocks and effects with the file dialog replaced by a
// function that returns a path chosen by the test, then reads the written file back as a zip and
// compares its entries and record with the source item. A test sets `answer`, exports, and then
// looks at `titles` and the file; the fixture holds both along with the song. Media are expected
// under names made from the SHA-1 of their bytes, computed here from the files in the song's
// folder. The last test makes exports fail in several ways and counts the Error records that
// result.
std::wstring Sha1Name(const std::string& bytes) {
  std::istringstream in(bytes);
  return L"files/" + sha1_to_hex(sha1_of_stream(in));
}

// Top-level names come first, the folder "files" among them, then the names inside that folder, so
// an expected list names "files" as well as each medium.
std::vector<std::wstring> Entries(const fs::path& file) {
  core::ResourceZip zip(wide(file));
  std::vector<std::wstring> names = zip.filelist(L"");
  for (const auto& media : zip.filelist(L"files")) names.push_back(media);
  return names;
}

// Has the system's unzip judge the archive, so the check does not rest on the program's own zip
// reader. Exit status 0 means that every entry passed its CRC test. The path stands between single
// quotes and must hold none itself.
bool PassesUnzipTest(const fs::path& file) {
  return std::system(("unzip -tq '" + file.string() + "' > /dev/null").c_str()) == 0;
}

// A container whose entries throw when they are read.
class ThrowingResource : public core::Resource {
 public:
  // Asking for the location succeeds and gives an empty entry; the throw comes from opening the
  // stream.
  core::ResourceEntry location() const override { return {}; }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring&) const override {
    throw std::runtime_error("the medium's disk went away");
  }
};

class ExportTest : public ::testing::Test {
 protected:
  // The lambda holds `this` and reads `answer` when an export asks, so a test may change it
  // between two exports.
  ExportTest() {
    file_dialog_function = [this](const FileDialogRequest& request) {
      titles.push_back(request.title.ToStdString());
      return answer;
    };
  }
  // The replaced function points into this fixture, so the real dialog goes back before the
  // fixture is gone.
  ~ExportTest() override { file_dialog_function = ShowFileDialog; }

  // The Error records logged while `work` runs.
  template <class Work>
  std::vector<std::string> Errors(Work work) {
    // A new log folder for each call, so the count covers the records of this `work` alone.
    yoreva::testing::TempDir logs;
    const auto sink = log::install_main_sink(logs.path(), log::Error, true);
    work();
    log::remove_sink(sink);
    std::vector<std::string> lines;
    std::istringstream in(read_file(logs / log::kMainLogName));
    // One line counts as one record: a size of 1 in a test means one logged line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The picture (8 x 4) and the sound lie in the song's folder under the given names, where tests
  // read them again to compute the digests.
  std::shared_ptr<core::Icon> IconWithSound(const std::string& picture, const std::string& sound) {
    const auto icon = song.AddIcon({100, 100, 200, 200}, song.Png(picture, 8, 4));
    core::ItemLock lock(*icon);
    icon->set_sound_entry(lock, core::load_sound_entry(song.model, song.Entry(song.Wav(sound))));
    return icon;
  }

  testing::StageSong song;
  // An empty string stands for a cancelled dialog.
  std::wstring answer;
  std::vector<std::string> titles;
};

TEST_F(ExportTest, AnIconFileHoldsTheIconAndItsOwnMediaOnceAndLoadsBackAsTheSameIcon) {
  const auto icon = IconWithSound("a.png", "a.wav");
  // Another icon of the song, whose media stay out of the file.
  IconWithSound("b.png", "b.wav");
  {
    core::ItemLock lock(*icon);
    icon->set_name(lock, L"Kick");
    // The repeated {0, 1} and the {0, 0} at the end would not survive a writer that merged equal
    // frames or sorted them.
    icon->set_animation_frames(lock, icon->image(lock), {{0, 1}, {0, 1}, {1, 1}, {0, 0}});
  }
  core::Icon::Record original;
  icon->to_record(original);
  // Building the icons may have marked the song as modified; from here on only the export could
  // set the flag.
  song.model->modified = false;
  const fs::path target = song.dir / "kick.yicn";
  // The target exists and is no zip, so the unzip test below also shows that the old content was
  // replaced and not added to.
  write_file(target, "an older file");
  answer = wide(target);

  EditManager::Export(nullptr, icon);

  EXPECT_EQ(titles, std::vector<std::string>{"Save YOREVA Icon file"});
  EXPECT_TRUE(PassesUnzipTest(target));
  EXPECT_FALSE(song.model->modified) << "an export changes nothing in the song";
  const std::wstring picture = Sha1Name(read_file(song.dir / "a.png"));
  const std::wstring sound = Sha1Name(read_file(song.dir / "a.wav"));
  std::vector<std::wstring> expected{L"files", L"icon.json", picture, sound};
  // Media are listed in the order of their digests, which has nothing to do with which one is the
  // picture.
  if (sound < picture) std::swap(expected[2], expected[3]);
  EXPECT_EQ(Entries(target), expected);

  // Read back as a drop reads it: the same icon but for its id and place.
  const auto command = CreateIconAddCommandFromFile(song.scene, song.Entry(wide(target)), {700, 700});
  ASSERT_TRUE(command);
  const auto loaded = std::dynamic_pointer_cast<core::Icon>(command->GetItem());
  ASSERT_TRUE(loaded);
  core::Icon::Record back;
  loaded->to_record(back);
  EXPECT_NE(back.id, original.id);
  EXPECT_EQ(back.image, picture);
  EXPECT_EQ(back.audio, sound);
  {
    core::ItemLock lock(*loaded);
    ASSERT_TRUE(loaded->image(lock));
    EXPECT_EQ(loaded->image(lock)->width, 8);
    ASSERT_TRUE(loaded->sound(lock));
  }
  // Id, place and media names differ between the two records and were checked above. With these
  // cleared on both sides, the comparison covers the remaining fields, such as the name and the
  // animation frames.
  for (auto* record : {&original, &back}) {
    record->id.clear();
    record->position = {};
    record->image.clear();
    record->audio.clear();
  }
  EXPECT_EQ(back, original);

  // The song's icon still names its own files.
  core::Icon::Record after;
  icon->to_record(after);
  EXPECT_EQ(after.image, (song.dir / "a.png").wstring());
  EXPECT_EQ(after.audio, (song.dir / "a.wav").wstring());
}

TEST_F(ExportTest, ABlockFileHoldsTheBlockItsPictureAndTheSoundsOfItsCells) {
  const auto block = song.AddBlock({0, 0, 100, 200}, 2);
  {
    core::ItemLock lock(*block);
    // The sound goes into the second of two cells, so a record that moved or dropped the first,
    // silent one would not have it at index 1.
    const auto cell = block->elements[1];
    core::ItemLock cell_lock(*cell);
    cell->set_sound_entry(cell_lock, core::load_sound_entry(song.model, song.Entry(song.Wav("cell.wav"))));
  }
  const fs::path target = song.dir / "pads.yblc";
  answer = wide(target);
  song.model->modified = false;
  EditManager::Export(nullptr, block);
  EXPECT_FALSE(song.model->modified);
  EXPECT_EQ(titles, std::vector<std::string>{"Save YOREVA Block file"});
  EXPECT_TRUE(PassesUnzipTest(target));
  EXPECT_EQ(Entries(target), (std::vector<std::wstring>{L"block.json", L"files", Sha1Name(read_file(song.dir / "cell.wav"))}));
  core::model::YorevaSoundSet::Block record;
  EXPECT_EQ(core::model::yss::load_block(std::make_shared<core::ResourceZip>(wide(target)), record), 0);
  // Stops the test on a wrong count, as index 1 is read next.
  ASSERT_EQ(record.elements.size(), 2u);
  EXPECT_EQ(record.elements[1].audio, Sha1Name(read_file(song.dir / "cell.wav")));
}

TEST_F(ExportTest, AnEffectFromItsShaderHasNoNameNorBannerAndOneFromItsResourceHasBoth) {
  const core::model::YorevaSoundSet::Shader texts{L"Tint", L"conf", L"vertex", L"", L"fragment"};
  core::fixtures::SongFolder folder;
  const std::string banner = yoreva::testing::encode_png(
      yoreva::testing::rgba_picture(4, 2, [](int, int) { return cv::Vec4b(9, 8, 7, 255); }));
  folder.put_effect("tint", texts, banner);
  const auto resource = core::ShaderResource::make(song.Entry(wide(folder.dir / "tint")));
  ASSERT_TRUE(resource->load());
  // The shader is made from the same resource, so both exports below start from equal texts and
  // differ in the overload called.
  const auto shader = core::Shader::create(song.model, resource);

  struct Case {
    const char* file;
    std::function<void()> run;
    std::wstring name;
    std::string banner;
  };
  const Case cases[] = {
      {"shader.yvfx", [&] { EditManager::Export(nullptr, shader); }, L"", ""},
      {"resource.yvfx", [&] { EditManager::Export(nullptr, resource); }, L"Tint", banner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The titles pile up over exports, so each case starts from an empty list.
    titles.clear();
    answer = wide(song.dir / c.file);
    c.run();
    EXPECT_EQ(titles, std::vector<std::string>{"Save YOREVA Visual Effect file"});
    EXPECT_TRUE(PassesUnzipTest(song.dir / c.file));
    const auto zip = std::make_shared<core::ResourceZip>(answer);
    core::model::YorevaSoundSet::Shader record;
    ASSERT_EQ(core::model::yss::load_shader(zip, record), 0);
    EXPECT_EQ(record, (core::model::YorevaSoundSet::Shader{c.name, L"conf", L"vertex", L"", L"fragment"}));
    // Without a banner entry the stream is null and `stored` stays empty, which is what the
    // shader's case expects.
    std::string stored;
    if (auto in = zip->get_input_stream(L"_banner.png")) stored.assign(std::istreambuf_iterator<char>(*in), {});
    EXPECT_EQ(stored, c.banner);
  }

  // No effect asks for no file.
  titles.clear();
  // The typed null pointers pick the two overloads; both must return before the dialog is asked.
  EditManager::Export(nullptr, std::shared_ptr<core::Shader>());
  EditManager::Export(nullptr, std::shared_ptr<core::ShaderResource>());
  EXPECT_TRUE(titles.empty());
}

TEST_F(ExportTest, AFailedExportLogsOneErrorAndLeavesTheOldFileAndNoTemporaryFile) {
  const auto icon = IconWithSound("a.png", "a.wav");
  const fs::path folder = song.dir / "locked";
  fs::create_directories(folder);
  const fs::path target = folder / "kick.yicn";
  write_file(target, "an older file");
  answer = wide(target);

  ::chmod(folder.c_str(), 0555);
  // Permissions bind root only through a file-system user id other than 0.
  const int uid = ::geteuid() == 0 ? ::setfsuid(65534) : -1;
  const auto errors = Errors([&] { EditManager::Export(nullptr, icon); });
  // setfsuid returned the previous id, so a value from 0 up means there is a switch to undo, and
  // -1 that none was made. The id comes back before the folder's mode, because only the owner or a
  // privileged process may change a mode.
  if (uid >= 0) ::setfsuid(static_cast<uid_t>(uid));
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(read_file(target), "an older file");
  // The one entry left is the old file; a temporary file left behind would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // A disk that fills up or a writer killed midway: the chosen file is replaced whole or not at
  // all, and a failure is logged.
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer cannot run a forked child of a process with threads.
  const bool may_fork = false;
#else
  const bool may_fork = true;
#endif
  write_file(song.dir / "kick.yicn", "an older file");
  yoreva::testing::expect_replaced_whole_or_not_at_all(
      song.dir / "kick.yicn",
      [&](const fs::path& file) {
        // The helper chooses the file for each attempt, so the dialog's answer follows it. Success
        // is told by the absence of Error records.
        answer = wide(file);
        return Errors([&] { EditManager::Export(nullptr, icon); }).empty();
      },
      may_fork);

  // A medium whose container throws as it is read: the export logs it and ends, writing nothing.
  const auto broken = core::Icon::create(song.model);
  {
    core::ItemLock lock(*broken);
    broken->set_image(lock, core::ImageResource::make({std::make_shared<ThrowingResource>(), L"gone.png"}));
  }
  std::vector<std::string> thrown;
  EXPECT_NO_THROW(thrown = Errors([&] { EditManager::Export(nullptr, broken); }));
  // Stops here on a wrong count, since thrown[0] is read next.
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_NE(thrown[0].find("the medium's disk went away"), std::string::npos) << thrown[0];
  EXPECT_EQ(read_file(target), "an older file");

  // A cancelled dialog writes nothing.
  answer.clear();
  // Cancelling is no failure either: no Error record may appear.
  EXPECT_TRUE(Errors([&] { EditManager::Export(nullptr, icon); }).empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace yoreva::app
