// Makes the songs and pictures of the bundle folder, all drawn and written by our own code:
//   yoreva_make_bundle FOLDER
// "Tutorial Song (by BRENNIX DESIGN).yss", whose timeline plays each of its scenes once and
// ends, "Demo Song (by Dravelko).yss", a song of one scene that its timeline repeats, and their artwork
// "Demo1.jpg" and "Demo2.jpg". The songs are written by the program's own song writer. Exits
// non-zero when a file cannot be written.
#include "common/util/Utf.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceDir.h"
#include "core/media/SoundWriter.h"
#include "core/model/Model.h"
#include "core/model/ModelSave.h"
#include "core/model/yss/YorevaSoundSet.h"
#include "core/model/yss/yss.h"

#include <boost/filesystem.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using namespace yoreva;
using Record = core::model::YorevaSoundSet;

namespace {

// A picture of soft bands in two colours with rings over them (BGR).
cv::Mat3b DrawPicture(int width, int height, cv::Vec3b from, cv::Vec3b to, int rings) {
  cv::Mat3b picture(height, width);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The phase makes one full turn across the width and y counts double, so the bands slant. t
      // stays between 0 and 1 and the mix between the two colours: for 140 and 230 at t = 0.5 the
      // channel is 185.
      const double t = 0.5 + 0.5 * std::sin((x + 2.0 * y) * 6.2832 / width);
      for (int c = 0; c < 3; ++c) picture(y, x)[c] = static_cast<unsigned char>(from[c] + (to[c] - from[c]) * t);
    }
  for (int i = 0; i < rings; ++i) {
    // The centres split the width evenly and stand in turn above and below the middle: three rings
    // on 480 by 270 lie at x 120, 240 and 360 and y 90, 180 and 90.
    const cv::Point centre(width * (i + 1) / (rings + 1), height / 2 + ((i % 2) ? height / 6 : -height / 6));
    cv::circle(picture, centre, height / 5, cv::Scalar(255, 255, 255), std::max(2, height / 40), cv::LINE_AA);
  }
  return picture;
}

bool WriteJpeg(const fs::path& path, const cv::Mat3b& bgr) {
  std::vector<unsigned char> rgb(bgr.total() * 3);
  // OpenCV keeps blue first and the JPEG input is red first, hence the 2 - c. The copy has no
  // padding between rows, which the row pointer below relies on.
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x)
      for (int c = 0; c < 3; ++c) rgb[(y * bgr.cols + x) * 3 + c] = bgr(y, x)[2 - c];
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager must be in place before the compressor is created. The standard one ends the
  // program on a fatal error, so no failure is tested below.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // With a null buffer libjpeg allocates one itself. Pointer and size are final only after
  // jpeg_finish_compress, and the caller has to free the buffer, since jpeg_destroy_compress does
  // not.
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &bytes, &size);
  info.image_width = static_cast<JDIMENSION>(bgr.cols);
  info.image_height = static_cast<JDIMENSION>(bgr.rows);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before; they also set a quality,
  // so ours comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rgb[info.next_scanline * static_cast<std::size_t>(bgr.cols) * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const std::string data(reinterpret_cast<const char*>(bytes), size);
  std::free(bytes);
  return core::replace_file_with(path, [&data](const core::ByteSink& sink) { return sink(data.data(), data.size()); },
                                 false);
}

bool WritePng(const fs::path& path, const cv::Mat3b& bgr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bgr.cols);
  image.height = static_cast<png_uint_32>(bgr.rows);
  // This is the picture's own byte order, so no swapped copy is needed; the row step passed below
  // covers any padding.
  image.format = PNG_FORMAT_BGR;
  return png_image_write_to_file(&image, path.string().c_str(), 0, bgr.data, static_cast<png_int_32>(bgr.step[0]),
                                 nullptr) != 0;
}

// One bar of four beats at `bpm`: a short tone on every beat, at 48 kHz.
bool WriteBeat(const fs::path& path, float bpm, double pitch) {
  const int rate = 48000;
  // Samples in one beat: 24000 at 120 bpm, 28800 at 100.
  const auto beat = static_cast<std::size_t>(rate * 60.0 / bpm);
  std::vector<float> samples(beat * 4, 0.0f);
  for (std::size_t b = 0; b < 4; ++b)
    for (std::size_t i = 0; i < beat / 4; ++i) {
      // The tone fills the first quarter of the beat and fades out so that it does not end with a
      // click; the rest keeps the zeros the vector started with.
      const double fade = 1.0 - static_cast<double>(i) / (beat / 4);
      // The first beat sounds an octave higher, at twice the pitch, to mark the start of the bar.
      samples[b * beat + i] = static_cast<float>(0.4 * fade * std::sin(6.2832 * (b == 0 ? 2 * pitch : pitch) * i / rate));
    }
  std::string error;
  return core::write_pcm16_wav(path, samples.data(), samples.size(), rate, 1, error);
}

// Four beats in one bar match what WriteBeat makes, and bpm must be the value the sound was
// written with, else loop and recording differ in length. Picture and sound are names of files in
// the song's folder; the one sound serves both the loop and the icon.
Record::Scene MakeScene(const std::string& id, const std::wstring& name, const std::wstring& picture,
                        const std::wstring& sound, float bpm) {
  Record::Scene scene;
  scene.id = id;
  scene.name = name;
  scene.loop.beats = 4;
  scene.loop.bars = 1;
  scene.loop.bpm = bpm;
  scene.loop.audio = sound;
  Record::Icon icon;
  icon.id = id + "-icon";
  icon.name = name;
  icon.image = picture;
  icon.position = core::Rect2f{760, 340, 400, 400};
  icon.audio = sound;
  scene.icons.push_back(icon);
  return scene;
}

// Writes the song kept in `folder` as one song file at `path` through the song writer.
bool SaveSong(const std::shared_ptr<core::Core>& engine, const fs::path& folder, const Record& record,
              const fs::path& path) {
  auto container = std::make_shared<core::ResourceDir>(from_utf8(folder.string()));
  // The record goes into the folder first, because the model is loaded from that same folder
  // before it is written out as one file.
  if (core::model::yss::save(container, record) != 0) return false;
  auto model = core::Model::create(engine);
  if (!model->load(container, nullptr)) return false;
  return core::save_song_file(model, from_utf8(path.string()), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out(argv[1]);
  const fs::path work = out / ".work";
  // Clears what a run that broke off may have left. Creating the subfolders also creates FOLDER
  // when it does not exist.
  fs::remove_all(work);
  fs::create_directories(work / "tutorial");
  fs::create_directories(work / "demo");

  // After the first failure ok keeps the later writes from running, while the cleaning up at the
  // end still happens.
  bool ok = WriteJpeg(out / "Demo1.jpg", DrawPicture(480, 270, {140, 70, 20}, {230, 170, 40}, 3)) &&
            WriteJpeg(out / "Demo2.jpg", DrawPicture(480, 270, {60, 20, 120}, {40, 160, 240}, 2));

  core::Config config;
  config.temp_dir = from_utf8(work.string());
  auto engine = core::Core::create(config);

  Record tutorial;
  ok = ok && WritePng(work / "tutorial" / "first.png", DrawPicture(256, 256, {200, 120, 30}, {250, 200, 90}, 1)) &&
       WritePng(work / "tutorial" / "second.png", DrawPicture(256, 256, {40, 150, 60}, {120, 230, 140}, 1)) &&
       WriteBeat(work / "tutorial" / "first.wav", 120.0f, 440.0) &&
       WriteBeat(work / "tutorial" / "second.wav", 120.0f, 660.0);
  tutorial.scenes = {MakeScene("1", L"Welcome", L"first.png", L"first.wav", 120.0f),
                     MakeScene("2", L"Move", L"second.png", L"second.wav", 120.0f)};
  // The entries name the scenes by the ids given to MakeScene above.
  tutorial.timeline = {{"1", 1, core::KeyEvent(), 0}, {"2", 1, core::KeyEvent(), 0}};
  ok = ok && SaveSong(engine, work / "tutorial", tutorial, out / "Tutorial Song (by BRENNIX DESIGN).yss");

  Record demo;
  ok = ok && WritePng(work / "demo" / "drum.png", DrawPicture(256, 256, {120, 40, 160}, {240, 150, 60}, 1)) &&
       WriteBeat(work / "demo" / "drum.wav", 100.0f, 330.0);
  demo.scenes = {MakeScene("1", L"Groove", L"drum.png", L"drum.wav", 100.0f)};
  demo.timeline = {{"1", 4, core::KeyEvent(), 0}};
  ok = ok && SaveSong(engine, work / "demo", demo, out / "Demo Song (by Dravelko).yss");

  engine->stop();
  // The engine was given this folder for its temporary files, so it is removed only after the
  // engine has stopped.
  fs::remove_all(work);
  if (!ok) std::fprintf(stderr, "cannot write the bundle in %s\n", out.string().c_str());
  return ok ? 0 : 1;
}
