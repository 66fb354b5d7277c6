// Records what reaches two inputs on the JACK server that JACK_DEFAULT_SERVER names, as another
// program of the studio does, in a process of its own (the tests' own process must not read the
// buffers that the program under test writes: the server orders the two clients' cycles through
// its own semaphores, which a thread sanitizer in one process does not see).
//
//   jack_recorder NAME FILE FRAMES
//
// A client named NAME (exactly) with inputs in_1 and in_2; once active it creates FILE.ready. It
// keeps the samples of its cycles from the first one that is not silent on, until it holds FRAMES
// frames or is told to end (SIGTERM, SIGINT), then writes them to FILE (32-bit floats, the two channels one after
// the other, FRAMES each or fewer) and ends with 0.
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

void on_signal(int) { g_end.store(true); }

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
  jack_set_process_callback(client, process, nullptr);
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
  return written && std::rename(part.c_str(), file.c_str()) == 0 ? 0 : 1;
}
