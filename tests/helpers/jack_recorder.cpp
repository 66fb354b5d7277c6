// Records what reaches two inputs on the JACK server that JACK_DEFAULT_SERVER names, as another
// program of the studio does, in a process of its own (the tests' own process must not read the
// buffers that the program under test writes: the server orders the two clients' cycles through
// its own semaphores, which a thread sanitizer in one process does not see).
//
//   jack_recorder NAME FILE FRAMES
//
// A client named NAME (exactly) with inputs in_1 and in_2; once active it creates FILE.ready. It
// keeps the samples of its cycles from the first one that is not silent on, until it holds FRAMES
// frames or is told to end (SIGTERM, SIGINT), then writes them to FILE (32-bit floats, the two
// channels one after the other, FRAMES each or fewer) and ends with 0. Told to end after N more
// cycles (SIGUSR1 queued with the value N), it takes those cycles first: they hold what was played
// up to the moment it was told. Beside FILE it writes FILE.xruns, the number of xruns that the
// server reported while it was active (a cycle that came late may be missing from the recording).
#include <jack/jack.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_end{false};
std::vector<float> g_samples[2];
std::atomic<std::size_t> g_frames{0};
// The cycles still to take before the end once told to end after some; -1 while not told.
std::atomic<long> g_cycles_left{-1};
std::atomic<long> g_xruns{0};
jack_port_t* g_ports[2] = {nullptr, nullptr};

bool g_heard = false;

int process(jack_nframes_t frames, void*) {
  const float* in[2];
  for (int c = 0; c < 2; ++c) {
    in[c] = static_cast<const float*>(jack_port_get_buffer(g_ports[c], frames));
    g_heard = g_heard || std::any_of(in[c], in[c] + frames, [](float v) { return v != 0.0f; });
  }
  if (!g_heard) return 0;
  const std::size_t at = g_frames.load();
  const std::size_t n = std::min<std::size_t>(frames, g_samples[0].size() - at);
  for (int c = 0; c < 2; ++c) std::copy(in[c], in[c] + n, g_samples[c].begin() + static_cast<std::ptrdiff_t>(at));
  g_frames.store(at + n);
  return 0;
}

// A cycle, kept or not, and then the count of those still to take.
int process_and_count(jack_nframes_t frames, void* arg) {
  const int result = process(frames, arg);
  if (g_cycles_left.load() > 0 && g_cycles_left.fetch_sub(1) == 1) g_end.store(true);
  return result;
}

int on_xrun(void*) {
  g_xruns.fetch_add(1);
  return 0;
}

void on_signal(int) { g_end.store(true); }

void on_end_after(int, siginfo_t* info, void*) {
  const long cycles = info->si_value.sival_int;
  if (cycles <= 0) {
    g_end.store(true);
  } else {
    g_cycles_left.store(cycles);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: jack_recorder NAME FILE FRAMES\n");
    return 2;
  }
  const std::string name = argv[1];
  const std::string file = argv[2];
  const std::size_t frames = std::strtoul(argv[3], nullptr, 10);
  for (auto& s : g_samples) s.resize(frames);
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  struct sigaction after = {};
  after.sa_sigaction = on_end_after;
  after.sa_flags = SA_SIGINFO;
  sigemptyset(&after.sa_mask);
  sigaction(SIGUSR1, &after, nullptr);

  jack_status_t status;
  jack_client_t* client = nullptr;
  // With several servers on the machine a client's opening fails now and then: it is tried again.
  for (int attempt = 0; !client && attempt < 20; ++attempt) {
    if (attempt > 0) usleep(50000);
    client = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
  }
  if (!client) {
    std::fprintf(stderr, "jack_recorder: no client (status 0x%x)\n", static_cast<unsigned>(status));
    return 1;
  }
  g_ports[0] = jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  g_ports[1] = jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client, process_and_count, nullptr);
  jack_set_xrun_callback(client, on_xrun, nullptr);
  if (!g_ports[0] || !g_ports[1] || jack_activate(client) != 0) {
    std::fprintf(stderr, "jack_recorder: not activated\n");
    jack_client_close(client);
    return 1;
  }
  if (FILE* ready = std::fopen((file + ".ready").c_str(), "w")) std::fclose(ready);
  while (!g_end.load() && g_frames.load() < frames) usleep(2000);
  jack_deactivate(client);
  const std::size_t n = g_frames.load();
  const std::string part = file + ".part";
  FILE* out = std::fopen(part.c_str(), "wb");
  if (!out) return 1;
  bool written = true;
  for (const auto& s : g_samples) written = written && std::fwrite(s.data(), sizeof(float), n, out) == n;
  written = std::fclose(out) == 0 && written;
  jack_client_close(client);
  if (FILE* xruns = std::fopen((file + ".xruns").c_str(), "w")) {
    written = std::fprintf(xruns, "%ld\n", g_xruns.load()) > 0 && written;
    written = std::fclose(xruns) == 0 && written;
  } else {
    written = false;
  }
  return written && std::rename(part.c_str(), file.c_str()) == 0 ? 0 : 1;
}
