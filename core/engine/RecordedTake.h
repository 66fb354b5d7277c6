#pragma once
// What becomes of a recording take: its WAV file in the recordings folder, named after the
// local time it started, the picture it is shown with, and the icon it turns into.
#include "core/function/ItemValues.h"
#include "core/media/AudioData.h"

#include <boost/filesystem/path.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace yoreva::core {

class Config;
class Core;
class ImageResource;
class Model;
class Scene;
class SoundResource;

// "%04d%02d%02d%02d%02d%02d.wav": year, month, day, hour, minute and second.
std::wstring take_file_name(const std::tm& local);

// The folder that takes are written to: the settings' recordings folder, or, while that is not
// set, the user's documents folder / "YOREVA" / "rec".
std::wstring recordings_folder(const Config& config);

// The absolute path of a new take started at `local`, in `folder` (relative to the current
// directory when it is relative). When that file exists already (a take of the same second),
// the name gets "-2", "-3" ... before its extension, the first that is free.
boost::filesystem::path take_file_path(const std::wstring& folder, const std::tm& local);

// The pictures of takes, in the order the takes of a run get them: colours blue, green, purple,
// red, yellow and black, each large, then medium, then small.
class TakePictures {
 public:
  static constexpr std::size_t kCount = 18;
  static const std::array<const wchar_t*, kCount>& paths();

  // The next picture's path inside the resource archive. The cursor moves before each use, so
  // the first take gets the second entry; after the last entry it wraps. Any thread.
  std::wstring next();

  // The cycle of the whole program.
  static TakePictures& shared();

 private:
  std::atomic<std::size_t> cursor_{0};
};

// The frame a recorded sound is played from: 30 frames before the first frame in which any
// channel is louder than 0.5 (absolute), not before 0; 0 when no frame is that loud.
std::int32_t take_start_frame(const AudioData& sound);

// The stage rectangle of a recorded icon with a picture of `width` x `height` pixels, centred
// on (x, y): 200 pixels along the picture's longer side (its width when both are equal), the
// other side in proportion, in whole pixels.
Rect2f recorded_icon_rect(float x, float y, std::int32_t width, std::int32_t height);

// Engine thread: the take becomes a new icon of `scene` at (x, y) with `picture` and the sound
// from its start frame, quantized to eighth notes. The model is marked changed, the new icon
// becomes the session's selection, and a frame is drawn.
void add_recorded_icon(const std::shared_ptr<Core>& core, const std::shared_ptr<Model>& model,
                       const std::shared_ptr<Scene>& scene, float x, float y,
                       const std::shared_ptr<ImageResource>& picture, const std::shared_ptr<SoundResource>& sound);

}  // namespace yoreva::core
