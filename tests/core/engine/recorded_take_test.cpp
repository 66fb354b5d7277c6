// A take from the audio input to a new icon: what the capture keeps, how the file is named,
// which picture it gets, where its sound starts, how large its icon is, and the icon itself.
#include "core/engine/RecordedTake.h"

#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/TakeCapture.h"
#include "core/engine/UILayer.h"
#include "core/function/Quantize.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include "SessionFakes.h"
#include "core/model/SceneTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>

namespace yoreva::core {
namespace {

namespace fs = boost::filesystem;

// An interleaved input buffer of `frames` frames of `channels` channels, each value `value`.
AudioInterleavedBuffer input(std::uint32_t channels, std::uint32_t frames, float value) {
  // The values lie interleaved in one array, so channels times frames of them have to be filled:
  // input(2, 480, v) writes 960.
  AudioInterleavedBuffer buffer;
  buffer.Resize(channels, frames);
  for (std::uint32_t i = 0; i < channels * frames; ++i) buffer.data[i] = value;
  return buffer;
}

// A broken-down local time of the given date and time of day.
std::tm local_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  // Zeroing the struct first gives the fields left out below, such as the day of the week, a fixed
  // value. std::tm counts years from 1900 and months from 0, so 2024-03-05 goes in as year 124 and
  // month 2.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// The limit counts single values over both channels, not frames: 48000 frames times 2 channels
// times 8 seconds is 768000. A take that stands exactly at the limit still records; the buffer
// that passes it is kept whole and ends the take.
TEST(TakeCaptureTest, AFortyEightKiloHertzStereoTakeIsFullPastEightSeconds) {
  const std::uint32_t limit = 48000u * 2u * 8u;
  ASSERT_EQ(limit, 768000u);
  TakeCapture capture;
  std::vector<float> buffer;
  buffer.reserve(TakeCapture::reservation(limit, 48000, 2));
  // Noted before the vector is given to the capture, to be compared with the one that take hands
  // back. Equal capacities show that the reservation also held the buffer that ran past the limit.
  const std::size_t capacity = buffer.capacity();
  capture.arm(buffer, limit);
  EXPECT_EQ(capture.state(), TakeCapture::State::Armed);

  // One period is 480 frames of 2 channels, 960 values. 800 periods make exactly 768000, the 801st
  // brings 768960 and ends the take, and the 802nd is dropped.
  const AudioInterleavedBuffer period = input(2, 480, 0.25f);
  for (int i = 0; i < 800; ++i) capture.append(period);
  EXPECT_EQ(capture.size(), 768000u);
  EXPECT_EQ(capture.state(), TakeCapture::State::Recording);
  capture.append(period);
  EXPECT_EQ(capture.size(), 768960u);
  EXPECT_EQ(capture.state(), TakeCapture::State::Ended);
  capture.append(period);
  EXPECT_EQ(capture.size(), 768960u);

  std::vector<float> take;
  capture.take(take);
  EXPECT_EQ(take.size(), 768960u);
  EXPECT_EQ(take.capacity(), capacity);  // no reallocation on the way
  EXPECT_EQ(capture.state(), TakeCapture::State::Idle);
  EXPECT_EQ(capture.size(), 0u);
}

// The level is a magnitude over both channels and belongs to the newest buffer alone, so it can
// fall during a take.
TEST(TakeCaptureTest, TheLevelIsThePeakOfTheLastBuffer) {
  TakeCapture capture;
  capture.append(input(1, 10, 0.9f));  // idle: ignored
  EXPECT_EQ(capture.level(), 0.0f);
  EXPECT_EQ(capture.size(), 0u);
  std::vector<float> buffer;
  buffer.reserve(1000);
  // The limit of 500 is far above the 16 values appended below, which keeps the capture recording
  // throughout.
  capture.arm(buffer, 500);
  AudioInterleavedBuffer mixed = input(2, 4, 0.1f);
  // Index 5 is the right channel of frame 2 (2 * 2 + 1). The value is negative, so a peak taken
  // without its sign is needed to find 0.75 among values of 0.1.
  mixed.data[5] = -0.75f;
  capture.append(mixed);
  EXPECT_EQ(capture.state(), TakeCapture::State::Recording);
  EXPECT_EQ(capture.level(), 0.75f);
  // The quieter buffer replaces the level of 0.75; a peak held over the whole take would stay
  // there.
  capture.append(input(2, 4, 0.2f));
  EXPECT_EQ(capture.level(), 0.2f);
}

TEST(TakeCaptureTest, AnEndedTakeKeepsItsValuesAndTakesNoMore) {
  TakeCapture capture;
  std::vector<float> buffer;
  buffer.reserve(100);
  capture.arm(buffer, 90);
  // Ending needs no recorded value: an armed capture goes straight to Ended.
  capture.end();  // armed, nothing yet
  EXPECT_EQ(capture.state(), TakeCapture::State::Ended);
  // The capture is armed a second time without a take in between, from Ended, and the vector is
  // given its room again first.
  buffer.reserve(100);
  capture.arm(buffer, 90);
  capture.append(input(2, 5, 0.5f));
  capture.end();
  // Neither the size nor the level may move: 10 values at 0.5 remain, although this buffer is
  // louder and the limit of 90 is far off.
  capture.append(input(2, 5, 0.7f));
  EXPECT_EQ(capture.size(), 10u);
  EXPECT_EQ(capture.level(), 0.5f);
  std::vector<float> take;
  capture.take(take);
  EXPECT_EQ(take, std::vector<float>(10, 0.5f));
  capture.end();  // idle stays idle
  EXPECT_EQ(capture.state(), TakeCapture::State::Idle);
}

// Room runs out before the buffer does: 400 values meet a reservation of about 100. The part that
// fits is kept and the take ends, so the vector never has to allocate while input arrives.
TEST(TakeCaptureTest, ABufferBeyondTheReservationIsCutInsteadOfGrowingTheTake) {
  TakeCapture capture;
  std::vector<float> buffer;
  buffer.reserve(100);
  // reserve promises at least 100, so the real capacity is read back for the check below.
  const std::size_t capacity = buffer.capacity();
  capture.arm(buffer, 50);
  capture.append(input(2, 200, 0.5f));
  EXPECT_EQ(capture.size(), capacity);
  EXPECT_EQ(capture.state(), TakeCapture::State::Ended);
}

// Four digits for the year and two for each other part, padded with zeros: March 5th at 7:08:09
// gives 0305 and 070809.
TEST(TakeFileTest, NamesAreTheLocalTimeInFourteenDigits) {
  EXPECT_EQ(take_file_name(local_time(2024, 3, 5, 7, 8, 9)), L"20240305070809.wav");
  EXPECT_EQ(take_file_name(local_time(1999, 12, 31, 23, 59, 58)), L"19991231235958.wav");
}

TEST(TakeFileTest, ASecondTakeOfTheSameSecondGetsASuffix) {
  yoreva::testing::TempDir dir;
  std::tm t = local_time(2024, 1, 1);
  const fs::path first = take_file_path(dir.path().wstring(), t);
  EXPECT_EQ(first, dir.path() / "20240101000000.wav");
  // The file has to exist before the path is asked for again, since a name already present in the
  // folder is what brings the suffix. Numbering starts at 2, so the first file counts as number
  // one.
  yoreva::testing::write_file(first, "x");
  const fs::path second = take_file_path(dir.path().wstring(), t);
  EXPECT_EQ(second, dir.path() / "20240101000000-2.wav");
  yoreva::testing::write_file(second, "x");
  EXPECT_EQ(take_file_path(dir.path().wstring(), t), dir.path() / "20240101000000-3.wav");
  // Another second is free again.
  t.tm_sec = 1;
  EXPECT_EQ(take_file_path(dir.path().wstring(), t), dir.path() / "20240101000001.wav");
}

TEST(TakeFileTest, ARelativeFolderIsTakenFromTheCurrentDirectory) {
  const fs::path path = take_file_path(L"rec", local_time(2024, 1, 1));
  EXPECT_TRUE(path.is_absolute());
  // Holds as long as the working directory has no rec folder with a file of this name, which would
  // add a suffix.
  EXPECT_EQ(path, fs::current_path() / "rec" / "20240101000000.wav");
}

TEST(TakeFileTest, WithoutASettingTakesGoToTheDocumentsFolder) {
  Config config;
  // The variable has to be set where the tests run: getenv gives null for a missing one, and a
  // std::string cannot be made from null.
  const std::string documents = std::getenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(fs::path(recordings_folder(config)), fs::path(documents) / "YOREVA" / "rec");
  // A configured folder is used exactly as written, without the subfolders added to the documents
  // folder.
  config.recording_dir = L"/somewhere/rec";
  EXPECT_EQ(recordings_folder(config), L"/somewhere/rec");
}

// The cycle has 18 pictures: two are read here, the loop reads 15 more and ends on the 17th, the
// 18th is rec_B_l, and the 19th is the green one again.
TEST(TakePicturesTest, TheFirstTakeOfARunIsGreenAndTheCycleWraps) {
  TakePictures pictures;
  EXPECT_EQ(pictures.next(), L"image_source/rec_G_l.png");
  EXPECT_EQ(pictures.next(), L"image_source/rec_P_l.png");
  std::wstring last;
  for (int i = 0; i < 15; ++i) last = pictures.next();
  EXPECT_EQ(last, L"image_source/rec_zBL_s.png");
  EXPECT_EQ(pictures.next(), L"image_source/rec_B_l.png");
  EXPECT_EQ(pictures.next(), L"image_source/rec_G_l.png");
}

// The start is the loud frame minus 30, but not below 0: 100 gives 70, 31 gives 1, while 30 and 10
// both give 0. A sound with no loud frame starts at 0.
TEST(TakeSoundTest, TheSoundStartsThirtyFramesBeforeItsFirstLoudFrame) {
  struct Case {
    std::int32_t loud;  // first frame above 0.5, or -1 for none
    std::int32_t start;
  };
  for (const Case& c : {Case{-1, 0}, Case{100, 70}, Case{10, 0}, Case{30, 0}, Case{31, 1}}) {
    AudioData sound = AudioData::allocate(48000, 2, 200);
    for (std::int32_t i = 0; i < 400; ++i) sound.samples[i] = i % 2 ? -0.5f : 0.5f;  // exactly 0.5 is not loud
    if (c.loud >= 0) sound.samples[2 * c.loud + 1] = -0.51f;  // the right channel counts too
    EXPECT_EQ(take_start_frame(sound), c.start) << c.loud;
  }
  // Sound data without any samples has to be accepted and also starts at 0.
  EXPECT_EQ(take_start_frame(AudioData()), 0);
}

// The longer side is scaled to 200, up or down, the other side follows with its fraction cut, and
// the result is centred on 700, 400. A 100 by 300 picture gets a width of 66 (from 66.7) and x =
// 700 - 33 = 667. For 301 by 300 the height is 199, and half of it counts as 99, hence y = 301.
TEST(TakeIconTest, TheLongerSideOfThePictureBecomesTwoHundredPixels) {
  struct Case {
    std::int32_t w, h;
    Rect2f rect;
  };
  for (const Case& c : {Case{400, 200, {600, 350, 200, 100}}, Case{100, 300, {667, 300, 66, 200}},
                        Case{50, 50, {600, 300, 200, 200}}, Case{301, 300, {600, 301, 200, 199}}}) {
    const Rect2f r = recorded_icon_rect(700, 400, c.w, c.h);
    EXPECT_EQ(r.x, c.rect.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.rect.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.width, c.rect.width) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.rect.height) << c.w << "x" << c.h;
  }
}

TEST(TakeIconTest, ATakeBecomesTheSelectedIconOfItsScene) {
  testing::Journal journal;
  testing::FakeLayers layers(journal);
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  const std::shared_ptr<Model> model = fixtures::model_with_rate(48000);
  const std::shared_ptr<Scene> scene = Scene::create(model, "scene", L"scene");
  const auto session = testing::PlainSession::create(journal, core, scene);
  // The session goes into the engine before the icon is added, because the selection checked at
  // the end is read from this session's UI layer.
  core->setSession(ui_thread_tag(), session);

  auto sound = make_sound_resource(ResourceEntry(nullptr, L"take.wav"));
  sound->audio = AudioData::allocate(48000, 1, 1000);
  // With one channel the sample index is the frame index, so frame 100 is the first loud one and
  // the icon's range has to start at 70.
  for (int i = 0; i < 1000; ++i) sound->audio.samples[i] = i >= 100 ? 0.9f : 0.0f;
  const auto picture = fixtures::picture(400, 200);
  add_recorded_icon(core, model, scene, 960, 540, picture, sound);

  std::shared_ptr<Icon> icon;
  {
    // The scene's lock covers reading its icon list; the shared pointer keeps the icon for the
    // checks below, which take the icon's own lock.
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    ASSERT_EQ(scene->icons().size(), 1u);
    icon = scene->icons().front();
  }
  {
    ItemLock lock(*icon);
    EXPECT_EQ(icon->image(lock), picture);
    EXPECT_EQ(icon->sound(lock), sound);
    EXPECT_EQ(icon->range(lock), (AudioData::Range{70, -1}));
    // The 400 by 200 picture becomes 200 by 100 around the point 960, 540, which puts its corner
    // at 860, 490.
    const Rect2f r = icon->position(lock);
    EXPECT_EQ(r.x, 860);
    EXPECT_EQ(r.y, 490);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 100);
    EXPECT_EQ(icon->quantize(lock).bits, standard_quantizes()[kDefaultQuantizeIndex].pattern);
    // Ties the index used in the line above to a named step, so that a reordered table does not
    // pass unnoticed.
    EXPECT_EQ(standard_quantizes()[kDefaultQuantizeIndex].label, "1/8");
    EXPECT_EQ(icon->action(lock), ActionSound);
  }
  EXPECT_TRUE(model->modified);
  const ItemSelection selection = session->ui_layer()->selection();
  EXPECT_EQ(selection, ItemSelection(icon));
}

}  // namespace
}  // namespace yoreva::core
