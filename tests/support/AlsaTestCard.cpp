/*
 * Drives a test sound card through files in a temporary folder. The constructor writes an ALSA
 * configuration that names those files and joins it to the process-wide list. Commands are files
 * created or removed beside the control path, and every query reads its file afresh.
 */
#include "support/AlsaTestCard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace yoreva::testing {

namespace fs = boost::filesystem;

namespace {

std::mutex g_mutex;
std::set<std::string> g_configs;
// Never counted back, so a name is not reused after its card is gone.
int g_next = 0;

// ALSA reads its configuration path again at each open and reloads when the list changed.
void update_config_path() {
  // The variable replaces ALSA's default list, so the system file must stay in it. Callers hold
  // g_mutex.
  std::string path = "/usr/share/alsa/alsa.conf";
  for (const auto& c : g_configs) path += ":" + c;
  ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

void touch(const fs::path& file) { std::ofstream(file.string()).put('\n'); }

}  // namespace

AlsaTestCard::AlsaTestCard(unsigned channels) : channels_(channels) {
  fs::create_directories(dir_ / "dev");
  touch(node());
  std::lock_guard<std::mutex> lock(g_mutex);
  pcm_ = "yoreva_test_card_" + std::to_string(g_next++);
  config_ = (dir_ / "asound.conf").string();
  std::ofstream out(config_);
  out << "pcm_type.yorevacard { lib \"" << YOREVA_ALSA_TEST_CARD << "\" }\n"
      << "pcm." << pcm_ << " {\n  type yorevacard\n  file \"" << (dir_ / "played.f32").string() << "\"\n  node \""
      << node() << "\"\n  control \"" << (dir_ / "control").string() << "\"\n  channels " << channels << "\n}\n";
  // Closed before the path is published, so that ALSA cannot read a half-flushed file.
  out.close();
  g_configs.insert(config_);
  update_config_path();
}

// The body runs before dir_ is destroyed, so the configuration leaves the list first.
AlsaTestCard::~AlsaTestCard() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_configs.erase(config_);
  update_config_path();
}

std::string AlsaTestCard::node() const { return (dir_ / "dev" / "controlC0").string(); }

std::vector<float> AlsaTestCard::played() const {
  const std::string bytes = read_file(dir_ / "played.f32");
  // The division drops a trailing partial sample: 10 bytes give 2 floats.
  std::vector<float> out(bytes.size() / sizeof(float));
  if (!out.empty()) std::copy(bytes.data(), bytes.data() + out.size() * sizeof(float), reinterpret_cast<char*>(out.data()));
  return out;
}

std::int64_t AlsaTestCard::played_at(std::size_t frame, unsigned rate) const {
  std::istringstream starts(read_file(dir_ / "control.starts"));
  std::int64_t at = 0;
  long long ns = 0;
  unsigned long long first = 0;
  // The last start at or before the frame: the card plays on in real time from there.
  while (starts >> ns >> first) {
    if (first > frame) break;
    // With a start at 5000000000 ns for frame 48000, frame 48480 at rate 48000 gives 5010000000.
    // The rate must not be zero.
    at = ns + static_cast<std::int64_t>((frame - first) * 1000000000ULL / rate);
  }
  return at;
}

// Inverts a ramp from 0.1 to 0.9 over 4800 frames: 0.5 gives 2400. Rounding absorbs float error.
long AlsaTestCard::ramp_frame(float sample) { return std::lround((sample - 0.1f) * 4800.0f / 0.8f); }

int AlsaTestCard::xruns() const {
  const std::string lines = read_file(dir_ / "control.xruns");
  return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
}

std::vector<AlsaTestCard::Restart> AlsaTestCard::restarts() const {
  std::istringstream lines(read_file(dir_ / "control.restarts"));
  std::vector<Restart> all;
  Restart r;
  unsigned long frame = 0;
  while (lines >> frame >> r.took >> r.waits) {
    // Frame 10000 becomes 400, comparable with ramp_frame.
    r.frame = static_cast<long>(frame % 4800);
    all.push_back(r);
  }
  return all;
}

// The request is a file's existence, so repeated calls while it is pending count as one.
void AlsaTestCard::underrun() { touch(dir_ / "control.xrun"); }
bool AlsaTestCard::underrun_pending() const { return fs::exists(dir_ / "control.xrun"); }

void AlsaTestCard::set_busy(bool busy) {
  if (busy) {
    touch(dir_ / "control.busy");
  } else {
    fs::remove(dir_ / "control.busy");
  }
}

void AlsaTestCard::unplug() { ::unlink(node().c_str()); }
void AlsaTestCard::plug() { touch(node()); }

}  // namespace yoreva::testing
