/*
 * Settles where a recording's WAV file goes and which picture it shows, and turns the finished
 * take into an icon. The folder and the start time give the file's path, and a cursor shared by
 * the whole program gives the picture. The recorded sound then goes to add_recorded_icon, which
 * asks take_start_frame and recorded_icon_rect for the icon's first frame and its place, and shows
 * the icon only once it is complete.
 */
#include "core/engine/RecordedTake.h"

#include "common/util/Format.h"
#include "common/util/UserFolders.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/Session.h"
#include "core/engine/UILayer.h"
#include "core/function/Quantize.h"
#include "core/io/FileStreams.h"
#include "core/media/SoundResource.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/ItemSelection.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <boost/filesystem/operations.hpp>

#include <cmath>

namespace yoreva::core {

namespace fs = boost::filesystem;

namespace {

// The longer side of a recorded icon, in stage pixels.
constexpr std::int32_t kRecordedIconSize = 200;
// How loud the first frame that the recorded sound keeps must be, and how much before it the
// sound starts (so that the attack is not cut).
constexpr float kLoudLevel = 0.5f;
constexpr std::int32_t kLeadFrames = 30;
// A take of the same second as this many others already on disk gives up on a name.
constexpr int kMaxSameSecond = 9999;

}  // namespace

// tm counts years from 1900 and months from 0, so 5 March 2024, 09:07:02 gives 20240305090702.wav.
std::wstring take_file_name(const std::tm& t) {
  return wformat(L"%04d%02d%02d%02d%02d%02d.wav", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                 t.tm_sec);
}

std::wstring recordings_folder(const Config& config) {
  if (!config.recording_dir.empty()) return config.recording_dir;
  return wide_path(fs_path(user_documents_dir()) / "YOREVA" / "rec");
}

fs::path take_file_path(const std::wstring& folder, const std::tm& local) {
  const fs::path base = fs::absolute(fs_path(folder));
  const fs::path first = base / fs_path(take_file_name(local));
  boost::system::error_code ec;
  if (!fs::exists(first, ec)) return first;
  const std::string stem = first.stem().string();
  // The plain name counts as the first, so with X.wav and X-2.wav on disk the take gets X-3.wav.
  // The search creates nothing: until the file is written, another call with the same time returns
  // the same path.
  for (int n = 2; n <= kMaxSameSecond; ++n) {
    const fs::path next = base / (stem + "-" + std::to_string(n) + ".wav");
    if (!fs::exists(next, ec)) return next;
  }
  return first;
}

// The entries must number kCount: a shorter list would leave null pointers at its end, from which
// next() would build a string.
const std::array<const wchar_t*, TakePictures::kCount>& TakePictures::paths() {
  static const std::array<const wchar_t*, kCount> list = {
      L"image_source/rec_B_l.png", L"image_source/rec_G_l.png", L"image_source/rec_P_l.png",
      L"image_source/rec_R_l.png", L"image_source/rec_Y_l.png", L"image_source/rec_zBL_l.png",
      L"image_source/rec_B_m.png", L"image_source/rec_G_m.png", L"image_source/rec_P_m.png",
      L"image_source/rec_R_m.png", L"image_source/rec_Y_m.png", L"image_source/rec_zBL_m.png",
      L"image_source/rec_B_s.png", L"image_source/rec_G_s.png", L"image_source/rec_P_s.png",
      L"image_source/rec_R_s.png", L"image_source/rec_Y_s.png", L"image_source/rec_zBL_s.png",
  };
  return list;
}

std::wstring TakePictures::next() {
  // fetch_add gives each caller a count of its own, even when two threads ask at once. The first
  // call yields index 1 and the eighteenth index 0.
  const std::size_t at = (cursor_.fetch_add(1) + 1) % kCount;
  return paths()[at];
}

TakePictures& TakePictures::shared() {
  static TakePictures pictures;
  return pictures;
}

std::int32_t take_start_frame(const AudioData& sound) {
  if (!sound.samples) return 0;
  const float* s = sound.samples.get();
  const auto channels = static_cast<std::size_t>(sound.channels);
  for (std::int32_t f = 0; f < sound.frames; ++f) {
    for (std::size_t c = 0; c < channels; ++c) {
      // Samples are interleaved, so channel c of frame f is at f * channels + c. A first loud
      // frame 100 gives 70, a first loud frame 12 gives 0; a sample of exactly 0.5 is not loud.
      if (std::fabs(s[static_cast<std::size_t>(f) * channels + c]) > kLoudLevel) return std::max(f - kLeadFrames, 0);
    }
  }
  return 0;
}

// A picture of 640 x 480 at (500, 400) becomes 200 x 150 with its corner at (400, 325). The test
// of h keeps an empty picture, 0 x 0, from dividing by zero; it gets the full square.
Rect2f recorded_icon_rect(float x, float y, std::int32_t w, std::int32_t h) {
  std::int32_t width = kRecordedIconSize;
  std::int32_t height = kRecordedIconSize;
  if (h < w) {
    height = h * kRecordedIconSize / w;
  } else if (h > 0) {
    width = w * kRecordedIconSize / h;
  }
  return Rect2f{x - static_cast<float>(width / 2), y - static_cast<float>(height / 2), static_cast<float>(width),
                static_cast<float>(height)};
}

void add_recorded_icon(const std::shared_ptr<Core>& core, const std::shared_ptr<Model>& model,
                       const std::shared_ptr<Scene>& scene, float x, float y,
                       const std::shared_ptr<ImageResource>& picture, const std::shared_ptr<SoundResource>& sound) {
  const std::shared_ptr<Icon> icon = Icon::create(model);
  if (!icon) return;
  {
    // The icon is filled under its lock before the scene knows it, so a frame drawn meanwhile
    // can't show it half set. Picture and sound are read here without a test and must not be null.
    ItemLock lock(*icon);
    icon->set_image(lock, picture);
    icon->set_sound(lock, sound, AudioData::Range{take_start_frame(sound->audio), -1});
    icon->set_position(lock, recorded_icon_rect(x, y, picture->width, picture->height));
    icon->set_quantize(lock, Quantize{standard_quantizes()[kDefaultQuantizeIndex].pattern});
  }
  scene->add_icon(icon);
  model->mark_modified();
  if (const std::shared_ptr<Session> session = core->GetSession()) {
    if (const auto& ui = session->ui_layer()) ui->set_selection(ItemSelection(icon));
  }
  // Comes last, so that the frame it asks for has both the icon and the selection.
  core->wake();
}

}  // namespace yoreva::core
