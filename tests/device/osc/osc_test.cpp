// The OSC transport with liblo's own tools as its peers: the settings as they are read and kept,
// the input's dispatch of every message (and its refusals, counted and logged once a second),
// where the input listens, and the output's messages, bundles and time tags as oscdump receives
// them. Each test runs in a network namespace of its own, so nothing it sends leaves it.
#include "core/engine/PerformanceEvents.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "device/osc/OscInput.h"
#include "device/osc/OscOutput.h"
#include "device/osc/OscSettings.h"

#include "tests/device/osc/fuzz/OscDispatchFuzz.h"

#include "support/LogCapture.h"
#include "support/OscPeers.h"
#include "support/TempDir.h"

#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>
#include <lo/lo.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace yoreva::device::osc {
namespace {

using testing::OscDump;
using testing::OscLine;
using testing::TestNetwork;

namespace pt = boost::property_tree;

// A property tree keeps every value as text, which is why the rows below write numbers and
// booleans as strings. Text that is not JSON throws and fails the test.
pt::ptree Json(const std::string& text) {
  pt::ptree tree;
  std::istringstream in(text);
  pt::read_json(in, tree);
  return tree;
}

// Used on the fixed beginning of a log record, so the result is the number of records, whatever
// follows that beginning.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A bad value falls back alone: the row with the host "two words" takes the default host but keeps
// its port 8000. Ports run from 1 to 65535, so 0 and 65536 both fall back, and the two together
// still give one Warning. A number with a letter behind it, "yes" or "1" for a boolean, and an
// object in place of a value are bad as well. A value that is merely missing gives no Warning.
TEST(OscSettingsTest, MissingValuesTakeTheDefaultsAndBadOnesToo_WithOneWarning) {
  struct Row {
    const char* json;
    bool output_enabled;
    const char* host;
    int output_port;
    bool input_enabled;
    int input_port;
    bool network;
    bool warned;
  };
  const Row rows[] = {
      {R"({})", false, "127.0.0.1", 9000, false, 9001, false, false},
      {R"({"output":{"enabled":"true","host":"show.local","port":"7000"},"input":{"enabled":"true","port":"7001","network":"true"}})",
       true, "show.local", 7000, true, 7001, true, false},
      {R"({"output":{"enabled":"yes"}})", false, "127.0.0.1", 9000, false, 9001, false, true},
      {R"({"output":{"port":"0"},"input":{"port":"65536"}})", false, "127.0.0.1", 9000, false, 9001, false, true},
      {R"({"output":{"port":"90a"},"input":{"network":"1"}})", false, "127.0.0.1", 9000, false, 9001, false, true},
      {R"({"output":{"host":"two words","port":"8000"}})", false, "127.0.0.1", 8000, false, 9001, false, true},
      {R"({"output":{"host":""},"input":{"enabled":{"nested":"true"}}})", false, "127.0.0.1", 9000, false, 9001, false, true},
      {R"({"input":{"port":"-5"}})", false, "127.0.0.1", 9000, false, 9001, false, true},
  };
  for (const Row& row : rows) {
    // A capture per row, so that a Warning from an earlier row is not counted again.
    testing::LogCapture log;
    const OscSettings s = ReadOscSettings(Json(row.json));
    EXPECT_EQ(s.output.enabled, row.output_enabled) << row.json;
    EXPECT_EQ(s.output.host, row.host) << row.json;
    EXPECT_EQ(s.output.port, row.output_port) << row.json;
    EXPECT_EQ(s.input.enabled, row.input_enabled) << row.json;
    EXPECT_EQ(s.input.port, row.input_port) << row.json;
    EXPECT_EQ(s.input.network, row.network) << row.json;
    EXPECT_EQ(Count(log.text(), "[osc] Bad settings take their defaults"), row.warned ? 1u : 0u) << row.json << log.text();
    // What is kept reads back the same, without a Warning.
    testing::LogCapture again;
    // The defaults that replaced bad values are what gets written, so a second read finds nothing
    // to warn of.
    const OscSettings back = ReadOscSettings(WriteOscSettings(s));
    EXPECT_TRUE(back.output == s.output && back.input == s.input) << row.json;
    EXPECT_FALSE(again.has("Bad settings")) << again.text();
  }
  // Pins the stored form: the order of the keys, every value as a string, and the line break that
  // write_json adds at the end.
  std::ostringstream kept;
  pt::write_json(kept, WriteOscSettings(OscSettings{}), false);
  EXPECT_EQ(kept.str(),
            "{\"output\":{\"enabled\":\"false\",\"host\":\"127.0.0.1\",\"port\":\"9000\"},"
            "\"input\":{\"enabled\":\"false\",\"port\":\"9001\",\"network\":\"false\"}}\n");
}

// A message as liblo sends it.
std::vector<unsigned char> Packet(const char* path, lo_message m) {
  // Given no buffer, liblo allocates one with malloc and reports its size, so it is released with
  // free once copied. The message is freed here too: a caller hands it over and must not use it
  // afterwards.
  std::size_t size = 0;
  void* data = lo_message_serialise(m, path, nullptr, &size);
  std::vector<unsigned char> bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  std::free(data);
  lo_message_free(m);
  return bytes;
}

// Filled from the input's thread once the input has been started, and read by the test, so every
// access takes the mutex. Command and sender are added under one lock, so the same index in both
// lists means the same message. The getters return copies, which stay valid when the vectors grow,
// and throw for an index that is not there yet.
struct Received {
  std::mutex mutex;
  std::vector<OscCommand> commands;
  std::vector<std::string> senders;
  void add(const OscCommand& c, const std::string& sender) {
    std::lock_guard<std::mutex> lock(mutex);
    commands.push_back(c);
    senders.push_back(sender);
  }
  std::size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return commands.size();
  }
  OscCommand command(std::size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return commands.at(i);
  }
  std::string sender(std::size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return senders.at(i);
  }
};

// Packets are dispatched by a direct call, without a port or a thread, so the outcome can be
// checked as soon as the call returns.
TEST(OscDispatchTest, EachMessageAsksItsCommandAndEverythingElseIsRefusedAndCounted) {
  using Kind = OscCommand::Kind;
  // For a refused row the kind, tempo and index are fillers that no check reads.
  struct Row {
    const char* path;
    std::function<void(lo_message)> args;
    bool accepted;
    Kind kind;
    float tempo;
    int index;
  };
  const auto none = [](lo_message) {};
  const auto i = [](int v) { return [v](lo_message m) { lo_message_add_int32(m, v); }; };
  const auto f = [](float v) { return [v](lo_message m) { lo_message_add_float(m, v); }; };
  const auto s = [](const char* v) { return [v](lo_message m) { lo_message_add_string(m, v); }; };
  // A tempo may come as a float or an integer, so 90 is taken as 90.0. An index must be an
  // integer: the scene given as a float is refused, as is the hit given as a string. The number of
  // arguments must match too, so a start with one and a cue with two are refused.
  const Row rows[] = {
      {"/yoreva/start", none, true, Kind::Start, 0, 0},
      {"/yoreva/stop", none, true, Kind::Stop, 0, 0},
      {"/yoreva/next", none, true, Kind::Next, 0, 0},
      {"/yoreva/tempo", f(128.5f), true, Kind::Tempo, 128.5f, 0},
      {"/yoreva/tempo", i(90), true, Kind::Tempo, 90, 0},
      {"/yoreva/scene", i(2), true, Kind::Scene, 0, 2},
      {"/yoreva/cue", i(0), true, Kind::Cue, 0, 0},
      {"/yoreva/hit", i(3), true, Kind::Hit, 0, 3},
      // Refused: unknown addresses, wrong arguments, indexes below 0, tempos that are none.
      {"/yoreva/play", none, false, Kind::Start, 0, 0},
      {"/other/start", none, false, Kind::Start, 0, 0},
      {"/yoreva/start/now", none, false, Kind::Start, 0, 0},
      {"/yoreva/start", i(1), false, Kind::Start, 0, 0},
      {"/yoreva/tempo", none, false, Kind::Start, 0, 0},
      {"/yoreva/tempo", s("fast"), false, Kind::Start, 0, 0},
      {"/yoreva/tempo", f(-3), false, Kind::Start, 0, 0},
      {"/yoreva/tempo", f(std::nanf("")), false, Kind::Start, 0, 0},
      {"/yoreva/scene", f(1), false, Kind::Start, 0, 0},
      {"/yoreva/scene", i(-1), false, Kind::Start, 0, 0},
      {"/yoreva/cue", [](lo_message m) { lo_message_add_int32(m, 1); lo_message_add_int32(m, 2); }, false, Kind::Start, 0, 0},
      {"/yoreva/hit", s("1"), false, Kind::Start, 0, 0},
  };
  Received received;
  // The recorder is declared before the input that calls it, so it outlives the input.
  OscInput input([&](const OscCommand& c, const std::string&, const std::string& sender) { received.add(c, sender); });
  std::int64_t refused = 0;
  for (const Row& row : rows) {
    lo_message m = lo_message_new();
    // The arguments go in before Packet, which serialises the message and frees it.
    row.args(m);
    const std::vector<unsigned char> bytes = Packet(row.path, m);
    const std::size_t before = received.size();
    input.dispatch_packet(bytes.data(), bytes.size());
    if (row.accepted) {
      // An assertion and not an expectation: without a new command, the lookup below would read an
      // older one or throw.
      ASSERT_EQ(received.size(), before + 1) << row.path;
      const OscCommand c = received.command(received.size() - 1);
      EXPECT_EQ(c.kind, row.kind) << row.path;
      EXPECT_EQ(c.tempo, row.tempo) << row.path;
      EXPECT_EQ(c.index, row.index) << row.path;
    } else {
      EXPECT_EQ(received.size(), before) << row.path;
      ++refused;
    }
    // Compared after accepted rows too, which shows that an accepted message adds nothing to the
    // count.
    EXPECT_EQ(input.refused(), refused) << row.path;
  }
  // Malformed packets: not a path, cut short, a bundle whose element overruns it.
  const std::vector<std::string> malformed = {std::string("garbage!"), std::string("/yoreva/hit\0,i\0\0\0\0", 16),
                                              std::string("#bundle\0\0\0\0\0\0\0\0\1\0\0\0\x40/yoreva/stop\0\0\0\0,\0\0\0", 40)};
  // The strings hold zero bytes, so two of them give their length. The 16 bytes of the second are
  // the path padded to 12 and the type tags padded to 4, with the promised integer absent. In the
  // third, the element's size says 0x40, which is 64 bytes, while the message behind it has 20.
  for (const std::string& bytes : malformed) {
    input.dispatch_packet(bytes.data(), bytes.size());
    // Each packet counts as one refusal, the bundle included.
    EXPECT_EQ(input.refused(), ++refused) << ::testing::PrintToString(bytes);
  }
  // The eight accepted rows and nothing from the malformed packets.
  EXPECT_EQ(received.size(), 8u);
}

// Replays the stored seeds through the function the fuzzer calls. That function aborts on a broken
// rule, so a bad seed ends the whole test program instead of failing one expectation. Its input
// and counters are static and carry over from seed to seed.
TEST(OscDispatchFuzzTest, SeedsReplay) {
  const boost::filesystem::path seeds = boost::filesystem::path(YOREVA_TEST_SOURCE_DIR) / "device/osc/fuzz/osc_dispatch_seeds";
  int replayed = 0;
  for (const auto& entry : boost::filesystem::directory_iterator(seeds)) {
    const std::string bytes = yoreva::testing::read_file(entry.path());
    fuzz::osc_dispatch_one_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++replayed;
  }
  // A folder that has lost its seeds would otherwise pass without testing anything.
  EXPECT_GE(replayed, 10);
}

// An input on a port that is free, recording what it dispatches, on the test's network.
class OscInputTest : public ::testing::Test {
 protected:
  // With `peer`, another computer on the network beside this machine.
  void StartNetwork(bool peer) {
    // A failed assertion returns from this helper only, so each test checks HasFatalFailure()
    // after calling it and stops there.
    network.emplace(peer, dir.path());
    ASSERT_TRUE(network->ok()) << network->error();
  }

  // Declared first, because the network works in this directory and has to be gone before it is
  // removed.
  testing::TempDir dir;
  std::optional<TestNetwork> network;
  const int port = testing::FreeUdpPort();
  // Must stay ahead of the input, whose callback writes to it until the input is destroyed.
  Received received;
  OscInput input{[this](const OscCommand& c, const std::string&, const std::string& sender) { received.add(c, sender); }};
};

TEST_F(OscInputTest, ListensOnLoopbackAndOtherAddressesOnlyWithNetwork) {
  StartNetwork(true);
  if (HasFatalFailure()) return;
  // Waits up to 5 seconds (500 times 10 ms) and returns as soon as enough messages are there,
  // since they arrive on another thread.
  const auto arrived = [&](std::size_t n) {
    for (int i = 0; i < 500 && received.size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return received.size() >= n;
  };

  input.start(port, false);
  ASSERT_EQ(input.status().state, OscStatus::State::Running);
  EXPECT_EQ(input.status().address, "127.0.0.1:" + std::to_string(port));
  // From this machine to its loopback: taken.
  ASSERT_TRUE(testing::OscSend({"127.0.0.1", std::to_string(port), "/yoreva/start"}, dir.path()));
  ASSERT_TRUE(arrived(1));
  // The sender's port is picked by the system, so only the start of "address:port" can be
  // compared.
  EXPECT_EQ(received.sender(0).rfind("127.0.0.1:", 0), 0u) << received.sender(0);
  // From the other computer to this machine's other address: not received. A message the peer
  // then sends to itself shows that its sends go out and come in meanwhile.
  ASSERT_TRUE(testing::OscSend({"10.77.0.1", std::to_string(port), "/yoreva/stop"}, dir.path(), network->peer()));
  {
    const int echo = testing::FreeUdpPort();
    std::vector<std::string> dump = testing::InNamespaceOf(network->peer());
    // Runs oscdump inside the peer's namespace, so the echo travels there and not through this
    // machine. With -L it writes line by line, which lets the file be read while it runs.
    testing::Process peer_dump([&] {
      std::vector<std::string> a = dump;
      a.insert(a.end(), {"/usr/bin/oscdump", "-L", std::to_string(echo)});
      return a;
    }(), {"PATH=/usr/bin:/bin"}, dir.path() / "echo.txt", dir.path() / "echo.err");
    bool echoed = false;
    // Sent again on every round, because a datagram that goes out before oscdump listens is lost.
    for (int i = 0; i < 100 && !echoed; ++i) {
      testing::OscSend({"10.77.0.2", std::to_string(echo), "/echo"}, dir.path(), network->peer());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      echoed = yoreva::testing::read_file(dir.path() / "echo.txt").find("/echo") != std::string::npos;
    }
    ASSERT_TRUE(echoed);
  }
  // After that round trip of the peer's, nothing more reached the input.
  ASSERT_TRUE(testing::OscSend({"127.0.0.1", std::to_string(port), "/yoreva/next"}, dir.path()));
  ASSERT_TRUE(arrived(2));
  // Had the stop to the other address come in, it would stand at index 1, ahead of this one.
  EXPECT_EQ(received.command(1).kind, OscCommand::Kind::Next) << "the packet to the other address came in";

  // With messages from other computers: the same packet is taken.
  input.start(port, true);
  ASSERT_EQ(input.status().state, OscStatus::State::Running);
  ASSERT_TRUE(testing::OscSend({"10.77.0.1", std::to_string(port), "/yoreva/stop"}, dir.path(), network->peer()));
  ASSERT_TRUE(arrived(3));
  EXPECT_EQ(received.command(2).kind, OscCommand::Kind::Stop);
  EXPECT_EQ(received.sender(2).rfind("10.77.0.2:", 0), 0u) << received.sender(2);
}

TEST_F(OscInputTest, BadMessagesAreCountedAndLoggedAtMostOnceASecondWithAddressAndSender) {
  StartNetwork(false);
  if (HasFatalFailure()) return;
  input.start(port, false);
  ASSERT_EQ(input.status().state, OscStatus::State::Running);
  testing::LogCapture log;
  // One of oscsend's, then three in one bundle, dispatched one after the other at once.
  ASSERT_TRUE(testing::OscSend({"127.0.0.1", std::to_string(port), "/yoreva/bogus", "i", "1"}, dir.path()));
  // The refusal is counted on the input's thread, so the test waits for the count before it looks
  // at the log.
  for (int i = 0; i < 500 && input.refused() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(input.refused(), 1);
  EXPECT_TRUE(log.has("[osc] Ignored a message to /yoreva/bogus from 127.0.0.1:")) << log.text();
  lo_address to = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  // The immediate time tag has the bundle dispatched on arrival and not held for a later time.
  lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
  // The first two addresses are known but take no string; the third is unknown and carries a line
  // break and an escape sequence, to see what of it gets into the log.
  for (const char* path : {"/yoreva/hit", "/yoreva/tempo", "/yoreva/\n\x1b[31mred"}) {
    lo_message m = lo_message_new();
    lo_message_add_string(m, "x");
    lo_bundle_add_message(bundle, path, m);
  }
  ASSERT_GT(lo_send_bundle(to, bundle), 0);
  // Frees the messages inside as well, so the loop above does not free them.
  lo_bundle_free_recursive(bundle);
  lo_address_free(to);
  // Four is the single message from before plus the three of the bundle.
  for (int i = 0; i < 500 && input.refused() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(input.refused(), 4);
  EXPECT_EQ(received.size(), 0u);
  // The first of the bundle is logged when a second has passed since the report before; the
  // others within the same second are only counted, and told with the next report.
  EXPECT_LE(Count(log.text(), "[osc] Ignored a message"), 2u) << log.text();
  // The raw escape byte must not appear, or an address could change how a terminal shows the log.
  EXPECT_EQ(log.text().find('\x1b'), std::string::npos) << "a control character of an address reached the log";
}

TEST_F(OscInputTest, APortThatCannotBeBoundFailsWithTheSystemsWords) {
  StartNetwork(false);
  if (HasFatalFailure()) return;
  // This socket holds the port on all addresses, loopback included, and stays open until the
  // checks are done, so the input's own bind has to fail.
  const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<std::uint16_t>(testing::FreeUdpPort()));
  // Without this bind the port would be free and the input would start.
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  testing::LogCapture log;
  input.start(ntohs(a.sin_port), false);
  EXPECT_EQ(input.status().state, OscStatus::State::Failed);
  EXPECT_EQ(input.status().error, OscStatus::Error::Port);
  EXPECT_EQ(input.status().detail, "Address already in use");
  EXPECT_TRUE(log.has("[osc] The input could not listen on 127.0.0.1:" + std::to_string(ntohs(a.sin_port)))) << log.text();
  ::close(held);
}

// A song of one scene "Verse" with the icons "Kick" and "Snare".
std::shared_ptr<core::Model> Song() {
  // The order matters to the output test: the scene has index 0, "Kick" is item 0 and "Snare" item
  // 1, and these numbers appear in the messages.
  auto model = core::Model::create(nullptr);
  const auto scene = core::Model::add_new_scene(model, nullptr, L"Verse");
  for (const wchar_t* name : {L"Kick", L"Snare"}) {
    auto icon = core::Icon::create(model);
    {
      // The icon is locked just for the naming; the block ends before the scene takes the icon.
      core::ItemLock lock(*icon);
      icon->set_name(lock, name);
    }
    scene->add_icon(icon);
  }
  return model;
}

std::int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The NTP time of the system clock at the steady time `steady`, in seconds.
double NtpAt(std::int64_t steady) {
  // Takes the wall clock now, moves it from the Unix epoch of 1970 to the NTP epoch of 1900, and
  // adds how far `steady` lies ahead: 400,000,000 ns gives 0.4 s. The clocks are read one after
  // the other, so the result is slightly off, and a double resolves about half a microsecond at
  // this size. Both are far below the millisecond the test allows.
  const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return wall + 2208988800.0 + static_cast<double>(steady - SteadyNow()) * 1e-9;
}

TEST(OscOutputTest, SendsEachEventAsItsMessageHitsAndBeatsTaggedWithTheTimeTheyAreHeard) {
  testing::TempDir dir;
  TestNetwork network(false, dir.path());
  ASSERT_TRUE(network.ok()) << network.error();
  // The receiver must listen before the output sends, as nothing repeats a datagram that finds no
  // one.
  OscDump dump(testing::FreeUdpPort(), dir.path());
  ASSERT_TRUE(dump.ready());
  const auto events = std::make_shared<core::PerformanceEvents>();
  const auto model = Song();
  // The events carry indexes and a scene id; the names "Verse" and "Snare" in the messages come
  // from this model.
  events->set_model(model);
  OscOutput output(events);
  output.start("localhost", dump.port());
  // The host is resolved in the background, so Running comes some time after start returns.
  for (int i = 0; i < 500 && output.status().state != OscStatus::State::Running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(output.status().state, OscStatus::State::Running);
  EXPECT_EQ(output.status().address, "localhost:" + std::to_string(dump.port()));
  ASSERT_TRUE(events->enabled());

  const std::string scene_id = model->scenes[0]->id();
  // The meaning of `first`, `second` and `value` depends on the kind: a beat uses the first two, a
  // hit names its item in `first`, and state and tempo use `value`. A heard time of 0 is used for
  // the events that are sent at once.
  const auto event = [&](core::PerformanceEvent::Kind kind, std::int64_t heard, int first, int second, float value) {
    core::PerformanceEvent e;
    e.kind = kind;
    e.heard = heard;
    e.first = first;
    e.second = second;
    e.value = value;
    e.set_scene_id(scene_id);
    EXPECT_TRUE(events->push(e));
  };
  using Kind = core::PerformanceEvent::Kind;
  // 400 ms ahead leaves the untagged messages time to arrive before the tagged ones fall due,
  // which the expected order relies on.
  const std::int64_t heard = SteadyNow() + 400'000'000;
  event(Kind::State, 0, 0, 0, 1);
  event(Kind::Scene, 0, 0, 0, 0);
  event(Kind::Tempo, 0, 0, 0, 120);
  event(Kind::Tempo, 0, 0, 0, 120);  // no change: nothing
  event(Kind::Beat, heard, 1, 1, 0);
  event(Kind::Hit, heard, 1, -1, 0);
  event(Kind::Beat, heard + 125'000'000, 1, 2, 0);
  event(Kind::Tempo, 0, 0, 0, 121.5f);
  event(Kind::State, 0, 0, 0, 0);
  // Levels do not go through the queue of events. Each item gets a message of its own, so these
  // two values make two messages.
  core::ItemLevels levels{scene_id, {0.25f, 1.0f}};
  events->put_levels(levels);
  const double expected = NtpAt(heard);

  // The second beat has the latest time tag, so its arrival means that the tagged messages have
  // come due.
  ASSERT_TRUE(dump.Wait([](const std::vector<OscLine>& lines) {
    for (const auto& l : lines)
      if (l.path == "/yoreva/beat" && l.args == std::vector<std::string>{"1", "2"}) return true;
    return false;
  })) << yoreva::testing::read_file(dir.path() / ("oscdump-" + std::to_string(dump.port()) + ".txt"));
  ASSERT_TRUE(dump.Wait([](const std::vector<OscLine>& lines) { return lines.size() >= 10; }));
  std::vector<std::string> seen;
  for (const auto& l : dump.lines()) {
    std::string text = l.path + " " + l.types;
    for (const auto& a : l.args) text += " " + a;
    seen.push_back(text);
  }
  // Immediate ones first, as they come; the tagged ones when their time came.
  const std::vector<std::string> wanted = {
      "/yoreva/state s play", "/yoreva/scene is 0 Verse", "/yoreva/tempo f 120.000000", "/yoreva/tempo f 121.500000",
      "/yoreva/state s stop", "/yoreva/level iif 0 0 0.250000", "/yoreva/level iif 0 1 1.000000",
      "/yoreva/beat ii 1 1", "/yoreva/hit iiss 0 1 Verse Snare", "/yoreva/beat ii 1 2"};
  // Nine events, less the repeated tempo, plus two levels make ten messages. The tempo of 121.5
  // and the stop were pushed after the beats but overtake them, since they carry no later time.
  EXPECT_EQ(seen, wanted);
  const std::vector<OscLine> beats = dump.lines("/yoreva/beat");
  // Guards the indexing below.
  ASSERT_EQ(beats.size(), 2u);
  EXPECT_NEAR(beats[0].time, expected, 0.001);
  // The tolerance is tighter here, because an error in matching the two clocks shifts both tags
  // alike and drops out of their difference.
  EXPECT_NEAR(beats[1].time - beats[0].time, 0.125, 0.0001);
  EXPECT_NEAR(dump.lines("/yoreva/hit")[0].time, expected, 0.001);
  EXPECT_EQ(output.sent(), 10);

  output.stop();
  // With the output stopped, the events are switched off, so a push is refused instead of filling
  // a queue nobody empties.
  EXPECT_FALSE(events->enabled());
  EXPECT_FALSE(events->push(core::PerformanceEvent{})) << "nothing is reported while no sender takes it";
}

TEST(OscOutputTest, DropsOfAFullQueueAreCountedAndTold) {
  testing::TempDir dir;
  TestNetwork network(false, dir.path());
  ASSERT_TRUE(network.ok()) << network.error();
  const auto events = std::make_shared<core::PerformanceEvents>();
  testing::LogCapture log;
  OscOutput output(events);
  output.start("127.0.0.1", testing::FreeUdpPort());
  for (int i = 0; i < 500 && !events->enabled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop that fills the queue has no limit of its own, so it is entered only once the events
  // are being taken.
  ASSERT_TRUE(events->enabled());
  core::PerformanceEvent beat;
  beat.kind = core::PerformanceEvent::Kind::Beat;
  // Faster than a sender's pass: the queue fills, and refuses.
  while (events->dropped() == 0) events->push(beat);
  // Nothing is pushed after the first refusal, so one report tells them all.
  const std::int64_t dropped = events->dropped();
  // The record has to name the exact number, which also shows that the drops were not split over
  // several reports.
  const std::string told = "[osc] " + std::to_string(dropped) + " events of the performance were dropped: the queue was full";
  for (int i = 0; i < 500 && !log.has(told); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(log.has(told)) << log.text();
  EXPECT_EQ(output.dropped(), events->dropped());
}

// Names under .invalid are reserved and never resolve, so the failure does not depend on the
// machine's name service.
TEST(OscOutputTest, AHostThatCannotBeResolvedFailsWithTheResolversWords) {
  testing::TempDir dir;
  // Without a way out of the namespace, the lookup fails at once and asks no server.
  TestNetwork network(false, dir.path());
  ASSERT_TRUE(network.ok()) << network.error();
  const auto events = std::make_shared<core::PerformanceEvents>();
  testing::LogCapture log;
  OscOutput output(events);
  output.start("no-such-host.invalid", 9000);
  // Allows 10 seconds, twice the wait of the other tests, for the resolver to give up.
  for (int i = 0; i < 1000 && output.status().state != OscStatus::State::Failed; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(output.status().state, OscStatus::State::Failed);
  EXPECT_EQ(output.status().error, OscStatus::Error::Host);
  EXPECT_EQ(output.status().address, "no-such-host.invalid");
  // The resolver's wording differs between systems, so the test asks only that there is some.
  EXPECT_FALSE(output.status().detail.empty());
  // An output that failed to start leaves the events off, so the engine's side does not queue for
  // it.
  EXPECT_FALSE(events->enabled());
  EXPECT_TRUE(log.has("[osc] The output's host no-such-host.invalid could not be resolved")) << log.text();
}

}  // namespace
}  // namespace yoreva::device::osc
