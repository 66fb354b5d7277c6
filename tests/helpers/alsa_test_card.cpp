// A PCM for tests that behaves like a sound card, loaded by ALSA as an external I/O plugin.
// Opened for playback, it plays in real time at its rate (a timer marks its periods), refuses to
// start with nothing queued, reports an underrun when the application fell behind, and writes what
// it played to a file as 32-bit floats, interleaved. Opened for capture, it records in real time
// a ramp that counts the frames of its clock: frame n, counted from the opening, holds
// 0.1 + 0.8 x (n mod 4800) / 4800 in every channel, so a reader sees which frames it lost; it
// reports an overrun when the application fell a buffer behind. Both answer -ENODEV while the
// device node is missing.
//
// Configuration (see tests/support/AlsaTestCard.h):
//   file PATH       what the card played (silence for the time it stood dry after an underrun)
//   node PATH       the card exists while this file exists
//   control PATH    commands: PATH.xrun (once: the application stalls now, so what it queued
//                   plays out and the card underruns; on capture the card overruns), PATH.busy (opening
//                   fails with -EBUSY while it exists)
//   channels N      the only channel count the card opens (default 2)
// It adds a line to PATH.xruns (control) for every underrun or overrun it reports, and to
// PATH.starts, at every start of playback, the steady clock (ns) and the frame of the file that
// plays then. At every start of capture after an overrun it adds to PATH.restarts the card's frame
// of the start, the frames its clock ran from the overrun to the start, and how many times the
// application waited on the card between preparing it again and that start (a wait before, from
// a thread that watches the card while another restarts it, tells nothing of the restart).
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

struct Card {
  snd_pcm_ioplug_t io{};
  std::string file, node, control;
  // What the stream thread's calls need, made at the opening, so that the card's own work
  // allocates nothing there (the benchmarks count what the stream thread allocates): the file
  // that tells of an xrun asked for (control + ".xrun"), looked for at every update; the files
  // that the starts, the xruns and the restarts of capture are noted in (".starts", ".xruns",
  // ".restarts"), line-buffered in buffers of the card's; and a run of silence.
  std::string xrun_path;
  FILE* starts = nullptr;
  FILE* xruns = nullptr;
  FILE* restarts = nullptr;
  char starts_buffer[256];
  char xruns_buffer[256];
  char restarts_buffer[256];
  std::vector<float> zeros;
  unsigned channels = 2;
  int timer = -1;
  FILE* out = nullptr;
  std::mutex mutex;
  bool running = false;
  Clock::time_point started;
  snd_pcm_uframes_t base = 0;    // frames played when the clock started
  snd_pcm_uframes_t played = 0;  // frames played since the last prepare
  std::vector<float> ring;       // buffer_size frames of what was queued
  bool xrun = false;             // in an underrun until prepared again
  bool dry = false;              // an underrun happened; the card stands silent
  Clock::time_point dry_since;
  Clock::time_point opened = Clock::now();
  snd_pcm_uframes_t start_frame = 0;  // capture: the card's frame, since the opening, of the last start
  bool restarting = false;            // capture: an overrun was reported, and no start came yet
  Clock::time_point overran;          // when
  bool recovering = false;            // capture: prepared again since, and not started yet
  int waits_since_overrun = 0;        // the application's waits on the card while recovering
  std::uint64_t written = 0;          // playback: frames written to the file

  bool capture() const { return io.stream == SND_PCM_STREAM_CAPTURE; }
  // What capture records at the card's frame n.
  static float ramp(std::uint64_t n) { return 0.1f + 0.8f * static_cast<float>(n % 4800) / 4800.0f; }

  bool gone() const { return !exists(node); }

  snd_pcm_uframes_t clock_frames(Clock::time_point now) const {
    const double s = std::chrono::duration<double>(now - started).count();
    return base + static_cast<snd_pcm_uframes_t>(s * io.rate);
  }

  void write_frames(const float* data, std::size_t frames) {
    if (out && frames) std::fwrite(data, sizeof(float) * channels, frames, out);
    written += frames;
  }

  // When the file's frame `written` plays: the steady clock at a start, for the tests that ask
  // when a frame was heard.
  void note_start() const {
    if (!starts) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
    std::fprintf(starts, "%lld %llu\n", static_cast<long long>(ns), static_cast<unsigned long long>(written));
  }

  void write_silence(std::size_t frames) {
    while (frames > 0) {
      const std::size_t n = std::min<std::size_t>(frames, zeros.size() / channels);
      write_frames(zeros.data(), n);
      frames -= n;
    }
  }

  // Plays queued frames up to `to` into the file.
  void play_to(snd_pcm_uframes_t to) {
    const snd_pcm_uframes_t size = io.buffer_size;
    for (; played < to; ++played) write_frames(&ring[(played % size) * channels], 1);
    if (out) std::fflush(out);
  }

  // The card's position; an underrun when the clock passed what was queued, or when told so.
  snd_pcm_sframes_t update() {
    if (gone()) return -ENODEV;
    if (xrun) return -EPIPE;
    if (!running) return static_cast<snd_pcm_sframes_t>(played);
    if (capture()) return record();
    const auto now = Clock::now();
    const snd_pcm_uframes_t queued_to = io.appl_ptr;
    const std::string& xrun = xrun_path;
    if (exists(xrun)) {
      // As if the application had stalled: what it queued plays out and the card runs dry.
      ::unlink(xrun.c_str());
      play_to(queued_to);
      return underrun(now);
    }
    const snd_pcm_uframes_t target = clock_frames(now);
    if (target > queued_to) {
      play_to(queued_to);
      return underrun(started + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(double(queued_to - base) / io.rate)));
    }
    play_to(target);
    return static_cast<snd_pcm_sframes_t>(played);
  }

  // Capture: the card's position follows the clock; an overrun when the application left more than
  // a buffer unread, or when told so.
  snd_pcm_sframes_t record() {
    const std::string& xrun = xrun_path;
    if (exists(xrun)) {
      ::unlink(xrun.c_str());
      return overrun();
    }
    const snd_pcm_uframes_t target = clock_frames(Clock::now());
    if (target - io.appl_ptr > io.buffer_size) return overrun();
    played = target;
    return static_cast<snd_pcm_sframes_t>(played);
  }

  // Tells the tests of an underrun or overrun.
  void count_xrun() const {
    if (xruns) std::fputs("xrun\n", xruns);
  }

  snd_pcm_sframes_t overrun() {
    count_xrun();
    if (!restarting) {
      restarting = true;
      recovering = false;
      overran = Clock::now();
      waits_since_overrun = 0;
    }
    running = false;
    xrun = true;
    snd_pcm_ioplug_set_state(&io, SND_PCM_STATE_XRUN);
    return -EPIPE;
  }

  snd_pcm_sframes_t underrun(Clock::time_point since) {
    count_xrun();
    running = false;
    xrun = true;
    dry = true;
    dry_since = since;
    return -EPIPE;
  }
};

Card* card_of(snd_pcm_ioplug_t* io) { return static_cast<Card*>(io->private_data); }

// The timer marks the card's periods; it fires at once too, as a card with room is ready at once.
void arm_timer(Card* c, bool on) {
  itimerspec spec{};
  if (on && c->io.rate) {
    const long ns = static_cast<long>(1e9 * c->io.period_size / c->io.rate);
    spec.it_interval.tv_sec = ns / 1000000000;
    spec.it_interval.tv_nsec = ns % 1000000000;
    spec.it_value.tv_nsec = 1;
  }
  timerfd_settime(c->timer, 0, &spec, nullptr);
}

int card_start(snd_pcm_ioplug_t* io) {
  Card* c = card_of(io);
  std::lock_guard<std::mutex> lock(c->mutex);
  if (c->gone()) return -ENODEV;
  if (c->capture()) {  // a capture device starts empty and fills as it records
    c->running = true;
    c->started = Clock::now();
    c->base = c->played;
    c->start_frame = static_cast<snd_pcm_uframes_t>(std::chrono::duration<double>(c->started - c->opened).count() * io->rate);
    if (c->restarting) {
      c->restarting = false;
      c->recovering = false;
      if (c->restarts) {
        const auto took = static_cast<long>(std::chrono::duration<double>(c->started - c->overran).count() * io->rate);
        std::fprintf(c->restarts, "%lu %ld %d\n", static_cast<unsigned long>(c->start_frame), took, c->waits_since_overrun);
      }
    }
    arm_timer(c, true);
    return 0;
  }
  if (io->appl_ptr == c->played) return -EPIPE;  // as the kernel answers: nothing to play
  if (c->dry) {
    const double s = std::chrono::duration<double>(Clock::now() - c->dry_since).count();
    c->write_silence(static_cast<std::size_t>(s * io->rate));
    c->dry = false;
  }
  c->running = true;
  c->started = Clock::now();
  c->base = c->played;
  c->note_start();
  arm_timer(c, true);
  return 0;
}

int card_stop(snd_pcm_ioplug_t* io) {
  Card* c = card_of(io);
  std::lock_guard<std::mutex> lock(c->mutex);
  if (c->running && !c->capture()) c->play_to(std::min<snd_pcm_uframes_t>(c->clock_frames(Clock::now()), snd_pcm_uframes_t(io->appl_ptr)));
  c->running = false;
  c->dry = false;
  return 0;
}

snd_pcm_sframes_t card_pointer(snd_pcm_ioplug_t* io) {
  Card* c = card_of(io);
  std::lock_guard<std::mutex> lock(c->mutex);
  return c->update();
}

float sample_of(const snd_pcm_channel_area_t& a, snd_pcm_uframes_t frame, snd_pcm_format_t format) {
  const char* p = static_cast<const char*>(a.addr) + (a.first + frame * a.step) / 8;
  switch (format) {
    case SND_PCM_FORMAT_S16_LE: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return v / 32768.0f;
    }
    case SND_PCM_FORMAT_S32_LE: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<float>(v / 2147483648.0);
    }
    default: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void put_sample(const snd_pcm_channel_area_t& a, snd_pcm_uframes_t frame, snd_pcm_format_t format, float v) {
  char* p = static_cast<char*>(a.addr) + (a.first + frame * a.step) / 8;
  switch (format) {
    case SND_PCM_FORMAT_S16_LE: {
      const auto s = static_cast<std::int16_t>(std::lround(v * 32767.0f));
      std::memcpy(p, &s, 2);
      return;
    }
    case SND_PCM_FORMAT_S32_LE: {
      const auto s = static_cast<std::int32_t>(std::llround(v * 2147483647.0));
      std::memcpy(p, &s, 4);
      return;
    }
    default:
      std::memcpy(p, &v, 4);
  }
}

snd_pcm_sframes_t card_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                                snd_pcm_uframes_t size) {
  Card* c = card_of(io);
  std::lock_guard<std::mutex> lock(c->mutex);
  if (c->gone()) return -ENODEV;
  if (c->capture()) {
    for (snd_pcm_uframes_t f = 0; f < size; ++f) {
      const float v = Card::ramp(c->start_frame + io->appl_ptr - c->base + f);
      for (unsigned ch = 0; ch < c->channels; ++ch) put_sample(areas[ch], offset + f, io->format, v);
    }
    return static_cast<snd_pcm_sframes_t>(size);
  }
  for (snd_pcm_uframes_t f = 0; f < size; ++f) {
    float* frame = &c->ring[((io->appl_ptr + f) % io->buffer_size) * c->channels];
    for (unsigned ch = 0; ch < c->channels; ++ch) frame[ch] = sample_of(areas[ch], offset + f, io->format);
  }
  return static_cast<snd_pcm_sframes_t>(size);
}

int card_prepare(snd_pcm_ioplug_t* io) {
  Card* c = card_of(io);
  std::lock_guard<std::mutex> lock(c->mutex);
  if (c->gone()) return -ENODEV;
  c->running = false;
  c->xrun = false;
  c->recovering = c->restarting;
  c->played = 0;
  c->ring.assign(static_cast<std::size_t>(io->buffer_size) * c->channels, 0.0f);
  arm_timer(c, true);
  return 0;
}

int card_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents) {
  Card* c = card_of(io);
  if (nfds >= 1 && (pfd[0].revents & POLLIN)) {
    std::uint64_t ticks;
    (void)!::read(c->timer, &ticks, sizeof ticks);
  }
  std::lock_guard<std::mutex> lock(c->mutex);
  if (c->recovering) ++c->waits_since_overrun;
  const snd_pcm_sframes_t at = c->update();
  if (at < 0) {
    *revents = POLLERR;
    return 0;
  }
  if (c->capture()) {
    *revents = c->played - io->appl_ptr >= io->period_size ? POLLIN : 0;
    return 0;
  }
  const snd_pcm_uframes_t queued = io->appl_ptr - c->played;
  *revents = io->buffer_size - queued >= io->period_size ? POLLOUT : 0;
  return 0;
}

int card_close(snd_pcm_ioplug_t* io) {
  Card* c = card_of(io);
  if (c->out) std::fclose(c->out);
  if (c->starts) std::fclose(c->starts);
  if (c->xruns) std::fclose(c->xruns);
  if (c->restarts) std::fclose(c->restarts);
  if (c->timer >= 0) ::close(c->timer);
  delete c;
  return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
  snd_pcm_ioplug_callback_t cb{};
  cb.start = card_start;
  cb.stop = card_stop;
  cb.pointer = card_pointer;
  cb.transfer = card_transfer;
  cb.prepare = card_prepare;
  cb.poll_revents = card_poll_revents;
  cb.close = card_close;
  return cb;
}();

int set_constraints(Card* c) {
  snd_pcm_ioplug_t* io = &c->io;
  const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  const unsigned formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_FLOAT_LE};
  const unsigned rates[] = {44100, 48000};
  int err;
  if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0) return err;
  if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 3, formats)) < 0) return err;
  if ((err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, c->channels, c->channels)) < 0) return err;
  if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_RATE, 2, rates)) < 0) return err;
  // Periods of 64 to 8192 frames at the widest frame; two to eight of them.
  const unsigned frame_max = 4 * c->channels;
  if ((err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64 * 2 * c->channels, 8192 * frame_max)) < 0) return err;
  if ((err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 8)) < 0) return err;
  return 0;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(yorevacard) {
  (void)root;
  auto* c = new Card;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id;
    if (snd_config_get_id(n, &id) < 0) continue;
    const std::string key = id;
    const char* text = nullptr;
    long number = 0;
    if (key == "comment" || key == "type" || key == "hint") continue;
    if ((key == "file" || key == "node" || key == "control") && snd_config_get_string(n, &text) >= 0) {
      (key == "file" ? c->file : key == "node" ? c->node : c->control) = text;
    } else if (key == "channels" && snd_config_get_integer(n, &number) >= 0 && number > 0) {
      c->channels = static_cast<unsigned>(number);
    } else {
      SNDERR("Unknown field %s", id);
      delete c;
      return -EINVAL;
    }
  }
  if (c->gone()) {
    delete c;
    return -ENODEV;
  }
  if (exists(c->control + ".busy")) {
    delete c;
    return -EBUSY;
  }
  c->xrun_path = c->control + ".xrun";
  c->starts = std::fopen((c->control + ".starts").c_str(), "a");
  if (c->starts) std::setvbuf(c->starts, c->starts_buffer, _IOLBF, sizeof c->starts_buffer);
  c->xruns = std::fopen((c->control + ".xruns").c_str(), "a");
  if (c->xruns) std::setvbuf(c->xruns, c->xruns_buffer, _IOLBF, sizeof c->xruns_buffer);
  c->restarts = std::fopen((c->control + ".restarts").c_str(), "a");
  if (c->restarts) std::setvbuf(c->restarts, c->restarts_buffer, _IOLBF, sizeof c->restarts_buffer);
  c->zeros.assign(static_cast<std::size_t>(4096) * c->channels, 0.0f);
  c->timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (!c->file.empty()) c->out = std::fopen(c->file.c_str(), "ab");
  c->io.version = SND_PCM_IOPLUG_VERSION;
  c->io.name = "Test card";
  c->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
  c->io.poll_fd = c->timer;
  c->io.poll_events = POLLIN;
  c->io.mmap_rw = 0;
  c->io.callback = &kCallbacks;
  c->io.private_data = c;
  int err = snd_pcm_ioplug_create(&c->io, name, stream, mode);
  if (err < 0) {
    if (c->out) std::fclose(c->out);
    if (c->starts) std::fclose(c->starts);
    if (c->xruns) std::fclose(c->xruns);
  if (c->restarts) std::fclose(c->restarts);
    ::close(c->timer);
    delete c;
    return err;
  }
  if ((err = set_constraints(c)) < 0) {
    snd_pcm_ioplug_delete(&c->io);
    return err;
  }
  *pcmp = c->io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(yorevacard)
}
