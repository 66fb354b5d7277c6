// Decoding of pictures and sounds, each against an independent decoder doing the same work in
// the same run:
// - still and animated PNG pictures against plain libpng decoding the same datastreams (every
//   animation frame as its own PNG) into the same 8-bit RGBA rows;
// - WAV and OGG sounds against the sox tool decoding the same files to 32-bit floats.
// Prints the throughput ratios (ours / reference; above 1 means faster).
#include "core/media/AudioData.h"
#include "core/media/Image.h"
#include "tests/core/media/PngFixtures.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <boost/interprocess/streams/bufferstream.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace {

namespace fs = boost::filesystem;
using namespace yoreva;
using testing::encode_png;
using testing::make_chunk;
using testing::PngChunk;
using testing::PngPicture;
using testing::read_chunks;

// Builds one set of PNG, APNG and sound files in a temporary folder on first use, then times two
// decoders over it. The picture paths work from bytes held in memory: our side reads the stills
// and the whole animation, the reference reads the stills and the animation cut into separate
// PNGs. The sound paths differ more, as ours decodes from memory while sox runs as a child process
// for each file. A decode that fails aborts the program, so broken work can't pass for a fast
// time. The registered benchmarks run first, then main times the same four functions again in
// alternating rounds for the printed ratios.
extern "C" char** environ;

// `frames` is derived from `animation`, so both must come from the same file. `sounds` and
// `sound_bytes` are filled in step: entry i of one is the content of entry i of the other, and
// both stay empty when sox can't be run.
struct Media {
  fs::path folder;
  std::vector<std::string> stills;       // PNG files
  std::string animation;                 // an APNG file
  std::vector<std::string> frames;       // the animation's frames as plain PNG datastreams
  std::vector<fs::path> sounds;          // WAV and OGG files
  std::vector<std::string> sound_bytes;  // their contents
};

std::string read_all(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& file, const std::string& bytes) {
  std::ofstream(file.string(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Runs a program found on the PATH, with args[0] as its name, and waits for it. Gives the exit
// code, or -1 when it could not be started or did not exit normally, so callers only need to
// compare with 0.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn call
  // returns.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // The argument array has to end with a null pointer, as for exec.
  argv.push_back(nullptr);
  // Quiet: the tools' own reports would mix with the benchmark's.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture with smooth areas and some grain, like a photograph or a rendered banner.
cv::Vec4b photo_pixel(int x, int y, int t) {
  // The unsigned products wrap, and the shift keeps the top four bits, so the grain is 0 to 15 and
  // the same on every run.
  const unsigned grain = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u ^ unsigned(t) * 977u) >> 28;
  // The sprite is a disc of radius just under 50 that moves 12 pixels right per frame: its centre
  // is at x = 160 for t = 0 and at x = 292 for t = 11, still inside the 480-pixel animation.
  const int dx = x - 160 - 12 * t, dy = y - 120;
  const bool sprite = dx * dx + dy * dy < 2500;
  if (sprite) return cv::Vec4b(240, uchar(90 + t * 5), 40, 255);
  return cv::Vec4b(uchar(x / 5 + grain), uchar(y / 3 + grain), uchar((x + y) / 9), 255);
}

// Every frame of an APNG as its own PNG datastream: the IHDR with the frame's size, PLTE and tRNS,
// the frame's image data as IDAT chunks, IEND.
std::vector<std::string> split_apng(const std::string& file) {
  std::vector<std::string> frames;
  // `shared` gathers the palette and transparency chunks once and is repeated in every frame,
  // since each datastream must decode alone.
  std::string ihdr, shared, data;
  bool in_frame = false;
  const auto flush = [&] {
    // The guard keeps a file without image data from yielding an empty frame. The chunks are
    // rebuilt through make_chunk because a changed IHDR, or an fdAT turned into IDAT, needs a new
    // checksum.
    if (in_frame) frames.push_back(testing::kPngSignature + make_chunk("IHDR", ihdr) + shared + data + make_chunk("IEND", ""));
    data.clear();
  };
  for (const PngChunk& c : read_chunks(file)) {
    if (c.type == "IHDR") {
      ihdr = c.data;
    } else if (c.type == "PLTE" || c.type == "tRNS") {
      shared += make_chunk(c.type, c.data);
    } else if (c.type == "IDAT") {
      in_frame = true;
      data += make_chunk("IDAT", c.data);
    } else if (c.type == "fcTL" && !data.empty()) {
      // Image data is already waiting, so this fcTL starts the next frame. The flush must come
      // before the IHDR is changed, or the finished frame would get its successor's size.
      flush();
      // Bytes 4 to 11 of an fcTL are the frame's width and height, after a 4-byte sequence number.
      // They replace the first 8 bytes of the IHDR; bit depth, colour type and the rest stay.
      ihdr.replace(0, 8, c.data.substr(4, 8));
    } else if (c.type == "fcTL") {
      // No data is waiting, as with an fcTL ahead of the first IDAT: only the size is taken over.
      ihdr.replace(0, 8, c.data.substr(4, 8));
    } else if (c.type == "fdAT") {
      in_frame = true;
      // An fdAT is IDAT data behind a 4-byte sequence number, which is dropped here.
      data += make_chunk("IDAT", c.data.substr(4));
    }
  }
  // No fcTL follows the last frame, so it is written out here.
  flush();
  return frames;
}

Media make_media() {
  Media m;
  m.folder = fs::temp_directory_path() / fs::unique_path("yoreva-bench-media-%%%%-%%%%");
  fs::create_directories(m.folder);

  m.stills.push_back(encode_png(testing::rgba_picture(1280, 720, [](int x, int y) { return photo_pixel(x, y, 0); })));
  PngPicture palette;
  palette.width = 800, palette.height = 600, palette.color_type = PNG_COLOR_TYPE_PALETTE;
  for (int i = 0; i < 256; ++i) palette.palette.push_back({png_byte(i), png_byte(255 - i), png_byte(i * 7)});
  // Only the first 128 palette entries get an alpha of 200; PNG treats entries beyond the tRNS
  // list as opaque.
  palette.trns.assign(128, 200);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) palette.rows.push_back(std::uint8_t((x / 16 + y / 16) * 5 + (x * y) % 7));
  m.stills.push_back(encode_png(palette));
  PngPicture deep;
  deep.width = 640, deep.height = 480, deep.bit_depth = 16, deep.color_type = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      for (const int v : {x * 97, y * 131, (x + y) * 53}) deep.rows.insert(deep.rows.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
  m.stills.push_back(encode_png(deep));

  // The animation: assembled by apngasm when it is there (sub-frames, dispose and blend
  // operations of its choosing), otherwise as whole frames.
  std::vector<std::string> names{"apngasm", (m.folder / "anim.png").string()};
  // The builder starts from the picture for t = 0, which is why the loop below adds frames to it
  // only from t = 1.
  testing::ApngBuilder builder(encode_png(testing::rgba_picture(480, 360, [](int x, int y) { return photo_pixel(x, y, 0); })));
  for (int t = 0; t < 12; ++t) {
    const std::string frame = encode_png(testing::rgba_picture(480, 360, [t](int x, int y) { return photo_pixel(x, y, t); }));
    const auto name = (m.folder / ("frame" + std::to_string(100 + t) + ".png")).string();
    write_all(name, frame);
    names.push_back(name);
    if (t > 0) builder.frame(frame, testing::FrameOps{});
  }
  // The last two arguments are apngasm's frame delay as a fraction, 1/20 of a second.
  names.insert(names.end(), {"1", "20"});
  m.animation = run(names) == 0 ? read_all(m.folder / "anim.png") : builder.bytes();
  m.frames = split_apng(m.animation);

  const struct {
    const char* name;
    std::vector<std::string> options;
  } sounds[] = {
      {"pcm16.wav", {"-r", "44100", "-c", "2", "-b", "16"}},
      {"float.wav", {"-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point"}},
      {"vorbis.ogg", {"-r", "44100", "-c", "2", "-C", "5"}},
  };
  for (const auto& s : sounds) {
    const fs::path file = m.folder / s.name;
    std::vector<std::string> args{"sox", "-D", "-n"};
    // sox applies format options to the file name that comes after them, so they go between the
    // null input and the output file.
    args.insert(args.end(), s.options.begin(), s.options.end());
    args.insert(args.end(), {file.string(), "synth", "30", "sine", "220-880", "pinknoise", "gain", "-6"});
    // A sound that can't be made is left out of both lists. Without sox all are left out, and the
    // sound measurements are skipped.
    if (run(args) != 0) continue;
    m.sounds.push_back(file);
    m.sound_bytes.push_back(read_all(file));
  }
  return m;
}

const Media& media() {
  // Built once, on the first call; later calls return the same object, so the folder and its files
  // are shared by all measurements.
  static const Media m = make_media();
  return m;
}

// ----- pictures -----

struct MemoryRead {
  const png_byte* data;
  std::size_t left;
};

void read_memory(png_structp png, png_bytep out, png_size_t size) {
  auto* r = static_cast<MemoryRead*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp point in reference_decode, so the copy below
  // never reads past the end.
  if (size > r->left) png_error(png, "short read");
  std::memcpy(out, r->data, size);
  r->data += size;
  r->left -= size;
}

// Plain libpng: the datastream into 8-bit RGBA rows of `pixels` (grown as needed).
bool reference_decode(const std::string& file, std::vector<png_byte>& pixels, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryRead source{reinterpret_cast<const png_byte*>(file.data()), file.size()};
  // Errors in the libpng calls below land here, which frees both structs and reports failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, read_memory);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_expand(png);
  png_set_interlace_handling(png);
  // Must follow the transformations above, as the row size read next has to be that of the
  // converted RGBA rows: 640 * 4 = 2560 bytes for the 16-bit still.
  png_read_update_info(png, info);
  const std::size_t height = png_get_image_height(png, info), stride = png_get_rowbytes(png, info);
  // The buffer never shrinks, so after the 1280 x 720 still (3686400 bytes) the smaller pictures
  // decode without a new allocation. The row pointers are set afterwards, since resizing may move
  // the memory.
  if (pixels.size() < height * stride) pixels.resize(height * stride);
  rows.resize(height);
  for (std::size_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * stride;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Both picture benchmarks report this count, with the animation at its own file size and not that
// of its split frames, so their byte rates can be compared directly.
std::size_t picture_bytes() {
  std::size_t n = media().animation.size();
  for (const auto& s : media().stills) n += s.size();
  return n;
}

void decode_pictures_ours(cv::Mat4b& image, std::vector<std::uint8_t>& work) {
  for (const auto& file : media().stills) {
    boost::interprocess::ibufferstream in(file.data(), file.size());
    if (!core::LoadPNGFromStream(image, in, core::LoadImageMode::RGBA)) std::abort();
  }
  boost::interprocess::ibufferstream in(media().animation.data(), media().animation.size());
  if (!core::LoadAPNG(in, work, core::LoadImageMode::RGBA, nullptr,
                      [](std::uint64_t, const cv::Mat4b& canvas, std::chrono::milliseconds) {
                        benchmark::DoNotOptimize(canvas.data);
                      }))
    std::abort();
}

void decode_pictures_reference(std::vector<png_byte>& pixels, std::vector<png_bytep>& rows) {
  for (const auto& file : media().stills)
    if (!reference_decode(file, pixels, rows)) std::abort();
  for (const auto& frame : media().frames)
    if (!reference_decode(frame, pixels, rows)) std::abort();
}

void BM_PicturesOurs(benchmark::State& state) {
  cv::Mat4b image;
  std::vector<std::uint8_t> work;
  for (auto _ : state) decode_pictures_ours(image, work);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(picture_bytes()));
}

void BM_PicturesPlainLibpng(benchmark::State& state) {
  std::vector<png_byte> pixels;
  std::vector<png_bytep> rows;
  for (auto _ : state) decode_pictures_reference(pixels, rows);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(picture_bytes()));
}

// ----- sounds -----

void decode_sounds_ours() {
  for (const auto& bytes : media().sound_bytes) {
    boost::interprocess::ibufferstream in(bytes.data(), bytes.size());
    const core::AudioData audio = core::load_audio_data(in);
    if (!audio.samples) std::abort();
    benchmark::DoNotOptimize(audio.samples.get());
  }
}

// Each file costs a process start as well as the decoding; main prints that start-up time
// separately.
void decode_sounds_sox() {
  for (const auto& file : media().sounds)
    if (run({"sox", "-D", file.string(), "-t", "f32", "/dev/null"}) != 0) std::abort();
}

void BM_SoundsOurs(benchmark::State& state) {
  if (media().sounds.empty()) return state.SkipWithError("sox is not installed");
  for (auto _ : state) decode_sounds_ours();
}

void BM_SoundsSox(benchmark::State& state) {
  if (media().sounds.empty()) return state.SkipWithError("sox is not installed");
  for (auto _ : state) decode_sounds_sox();
}

BENCHMARK(BM_PicturesOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesPlainLibpng)->Unit(benchmark::kMillisecond);
// Wall time is used for both sound cases because sox works in a child process, whose CPU time
// would not show in this one.
BENCHMARK(BM_SoundsOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoundsSox)->Unit(benchmark::kMillisecond)->UseRealTime();

double seconds_of(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best time of each over `rounds` rounds that alternate between them, so that a machine
// busy with other work slows both alike. Returns reference / ours.
double ratio(const std::function<void()>& ours, const std::function<void()>& reference, int rounds) {
  // The start values only need to exceed any real round. With best times of 10 ms for ours and 30
  // ms for the reference, the result is 3.00.
  double best_ours = 1e9, best_reference = 1e9;
  for (int i = 0; i < rounds; ++i) {
    best_ours = std::min(best_ours, seconds_of(ours));
    best_reference = std::min(best_reference, seconds_of(reference));
  }
  return best_reference / best_ours;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  // These buffers live outside the timed functions, so they are handed from round to round.
  cv::Mat4b image;
  std::vector<std::uint8_t> work;
  std::vector<png_byte> pixels;
  std::vector<png_bytep> rows;
  // Reads the media before `ratio` runs, so building the files can't fall into a timed round.
  std::printf("pictures: %zu stills and %zu animation frames\n", media().stills.size(), media().frames.size());
  std::printf("pictures throughput ratio (ours / plain libpng): %.2f\n",
              ratio([&] { decode_pictures_ours(image, work); }, [&] { decode_pictures_reference(pixels, rows); }, 30));
  if (!media().sounds.empty()) {
    // Start-up is estimated with a sox run that trims a null input to nothing, leaving hardly any
    // audio work.
    const double sox_start = seconds_of([] { run({"sox", "-n", "-t", "f32", "/dev/null", "trim", "0", "0"}); });
    std::printf("sounds: %zu files of 30 s; sox start-up alone: %.1f ms per file\n", media().sounds.size(),
                sox_start * 1e3);
    std::printf("sounds throughput ratio (ours / sox): %.2f\n", ratio(decode_sounds_ours, decode_sounds_sox, 8));
  }
  boost::system::error_code ec;
  // The error code overload keeps a failed clean-up from throwing after the results are printed.
  fs::remove_all(media().folder, ec);
  return 0;
}
