/*
 * Checks the song, item and playlist readers and writers by running them against containers kept
 * in a temporary directory. Tests put documents there as raw text or through the save functions,
 * load them and compare the outcome with values built in memory. Return codes are part of what is
 * checked: 0 for success, 1 for a container or document that failed, and 2 from load when it finds
 * no document of a known version. LogCapture objects watch the messages that go with these codes,
 * so one has to exist before the call it observes.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <sstream>
#include <string>

#include "common/logger/LogSinks.h"
#include "common/logger/Logger.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceZip.h"
#include "core/model/yss/yss.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace yoreva::core::model::yss {
namespace {

using yoreva::testing::read_file;
using yoreva::testing::TempDir;
using yoreva::testing::write_file;

std::wstring wide(const boost::filesystem::path& p) { return p.wstring(); }

using yoreva::testing::LogCapture;

// A song with every kind of item, loop, cue and effect, and values away from the defaults.
YorevaSoundSet full_song() {
  // Each call builds an equal value from constants alone, so a test can save the result of one
  // call and compare what it loads with the result of another.
  YorevaSoundSet song;
  YorevaSoundSet::Scene scene;
  scene.id = "0123456789abcdef0123456789abcdef";
  scene.name = L"Scène 1";
  scene.loop = {L"Groove", L"files/aa", {}, 4, 8, 97.5f};
  scene.loop.audio_volume.volume = 80;
  scene.loop.audio_volume.pan = 30;

  YorevaSoundSet::Icon sound_icon;
  sound_icon.id = "icon-1";
  sound_icon.name = L"Kick";
  sound_icon.image = L"files/bb";
  sound_icon.position = {10.5f, 20.25f, 100.0f, 0.1f};
  sound_icon.audio = L"files/cc";
  sound_icon.audio_volume.volume = 150;
  sound_icon.audio_range = {100, 2000};
  // Only the first of the 24 bits is set, so a reversed or shifted bit order would fail the
  // comparison.
  sound_icon.quantize.bits = std::vector<bool>(24, false);
  sound_icon.quantize.bits[0] = true;
  sound_icon.phonic_mode = PhonicMode::Isolated;
  sound_icon.animation_frames.idle = {0, 3};
  sound_icon.animation_frames.action = {4, 9};
  YorevaSoundSet::Icon midi_icon;
  midi_icon.midi = {MidiMessage::NoteOn, 9, 60, 100, 12};
  midi_icon.phonic_mode = PhonicMode::OneShot;
  YorevaSoundSet::Icon command_icon;
  command_icon.command = 1;
  command_icon.midi = {MidiMessage::ControlChange, 2, 7, 64, 0};
  // One icon carries audio, one a MIDI message, and one a command together with a MIDI message, so
  // the round trip covers these three combinations.
  scene.icons = {sound_icon, midi_icon, command_icon};

  YorevaSoundSet::Block block;
  block.id = "block-1";
  block.image = L"res:images/block.png";
  block.position = {0, 0, 300, 100};
  block.phonic_mode = PhonicMode::Mono;
  block.vertical = false;
  block.audio_volume.pan = 0;
  block.animation = L"res:animation/wa.png";
  block.animation_size = {64, 32};
  YorevaSoundSet::BlockElement cell;
  cell.name = L"Cell";
  cell.audio = L"files/dd";
  cell.audio_range = {0, 480};
  YorevaSoundSet::BlockElement midi_cell;
  midi_cell.midi = {MidiMessage::ControlChange, 15, 1, 255, 0};
  // The trailing {} is a default element that has to come back as an entry of its own; a writer
  // that skipped blank entries would shorten the list and break equality. Blocks, shaders, effects
  // and scenes below end in a default entry for the same reason.
  block.elements = {cell, midi_cell, {}};
  scene.blocks = {block, {}};

  scene.shaders = {{true, {{1, 2, 3, 4}}}, {}};
  scene.visual_effects = {{L"files/ee", false, {0, 128, 255}}, {}};
  song.scenes = {scene, {}};

  // Two entries refer to the scene by its id and the third has an empty id and zeros, so filled
  // and blank entries both have to survive in this order.
  song.timeline = {
      {scene.id, 2, {'A', KeyEvent::Ctrl | KeyEvent::Shift}, 0x993C}, {scene.id, -1, {27, 0}, 0xB107}, {"", 0, {}, 0}};
  song.shaders = {{L"Glow", L"{}", L"void main() {}", L"", L"out vec4 c;"}, {}};
  song.visual_effects = {{L"files/ff", true, {}}};
  song.master_track.volume = 90;
  song.loop_track.pan = 70;
  return song;
}

class SongFiles : public ::testing::Test {
 protected:
  // Creates the directory before wrapping it, so tests can also reach the same files directly as
  // dir_ / name. An existing directory is accepted.
  std::shared_ptr<ResourceDir> folder(const std::string& name) {
    boost::filesystem::create_directories(dir_ / name);
    return std::make_shared<ResourceDir>(wide(dir_ / name));
  }
  // GoogleTest builds a new fixture for each test, so two tests may both use a folder called
  // "items" without seeing each other's files.
  TempDir dir_;
};

TEST_F(SongFiles, SongRoundTripsThroughAnArchive) {
  const auto path = wide(dir_ / "song.yss");
  {
    // The inner block lets go of the writing archive before the same path is opened again. The
    // load below therefore starts from a new object and depends on what write_out put on disk.
    auto zip = std::make_shared<ResourceZip>(path);
    ASSERT_EQ(save(zip, full_song()), 0);
    ASSERT_TRUE(zip->write_out({}));
  }
  auto zip = std::make_shared<ResourceZip>(path);
  YorevaSoundSet back;
  ASSERT_EQ(load(zip, back), 0);
  EXPECT_TRUE(back == full_song());
}

TEST_F(SongFiles, ItemFilesRoundTrip) {
  auto dir = folder("items");
  const auto song = full_song();
  // All four items share one folder because each kind has its own entry name, such as icon.json or
  // playlist.json.
  ASSERT_EQ(save_icon(dir, song.scenes[0].icons[0]), 0);
  ASSERT_EQ(save_block(dir, song.scenes[0].blocks[0]), 0);
  ASSERT_EQ(save_shader(dir, song.shaders[0]), 0);
  YorevaPlaylist::Playlist setlist{{{L"One", L"files/01", {'1', 0}}, {L"Two", L"two.yss", {}}}};
  ASSERT_EQ(save_playlist(dir, setlist), 0);

  YorevaSoundSet::Icon icon;
  YorevaSoundSet::Block block;
  YorevaSoundSet::Shader shader;
  YorevaPlaylist::Playlist list;
  EXPECT_EQ(load_icon(dir, icon), 0);
  EXPECT_EQ(load_block(dir, block), 0);
  EXPECT_EQ(load_shader(dir, shader), 0);
  EXPECT_EQ(load_playlist(dir, list), 0);
  EXPECT_TRUE(icon == song.scenes[0].icons[0]);
  EXPECT_TRUE(block == song.scenes[0].blocks[0]);
  EXPECT_TRUE(shader == song.shaders[0]);
  EXPECT_TRUE(list == setlist);
  // rfind with position 0 can only match at the very start, so a result of 0 means the file begins
  // with this text. That fixes the root key and the two-space indentation without pinning the rest
  // of the document.
  EXPECT_EQ(read_file(dir_ / "items" / "playlist.json").rfind("{\n  \"playlist\": [\n", 0), 0u);
  EXPECT_EQ(read_file(dir_ / "items" / "icon.json").rfind("{\n  \"icon\": {\n", 0), 0u);
}

TEST_F(SongFiles, EmptySongIsWrittenExactly) {
  auto dir = folder("empty");
  ASSERT_EQ(save(dir, YorevaSoundSet{}), 0);
  // Compares every byte: empty lists leave no key behind, the mixer stays as an empty object, and
  // the text ends in a newline.
  EXPECT_EQ(read_file(dir_ / "empty" / "contents.json"), "{\n  \"yoreva_sound_set\": {\n    \"mixer\": {}\n  }\n}\n");
}

TEST_F(SongFiles, WritersReportWhatTheyCouldNotWrite) {
  EXPECT_EQ(save(nullptr, {}), 1);
  EXPECT_EQ(save_icon(nullptr, {}), 1);
  EXPECT_EQ(save_block(nullptr, {}), 1);
  EXPECT_EQ(save_shader(nullptr, {}), 1);
  EXPECT_EQ(save_playlist(nullptr, {}), 1);

  // A folder that cannot exist (its parent is a file) refuses the entry.
  write_file(dir_ / "plain", "x");
  auto blocked = std::make_shared<ResourceDir>(wide(dir_ / "plain" / "song"));
  LogCapture log;
  EXPECT_EQ(save(blocked, YorevaSoundSet{}), 1);
  EXPECT_NE(log.text().find("[yss] cannot store contents.json"), std::string::npos);

  // A tempo that is not finite cannot go into the document; nothing reaches the container.
  auto dir = folder("nan");
  // Only the tempo is spoilt in an otherwise complete song, which the round-trip test shows can be
  // saved, so the failure comes from the NaN.
  auto song = full_song();
  song.scenes[0].loop.bpm = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(save(dir, song), 1);
  // A result of 1 alone would not rule out a partly written entry, so the absence of the file is
  // checked too.
  EXPECT_FALSE(boost::filesystem::exists(dir_ / "nan" / "contents.json"));
}

// One row of the table below: the documents placed in the folder and what load must return and
// log. A null document means that the file is not created, while "" creates an empty file, which
// is a different case.
struct LoadCase {
  const char* name;
  const char* xml;   // nullptr: no contents.xml
  const char* json;  // nullptr: no contents.json
  int result;
  const char* log;  // text the log must hold; "" for no record at all
};

TEST_F(SongFiles, LoadChoosesTheDocumentAndReportsItsResult) {
  const char* json_song = R"({"yoreva_sound_set": {"scenes": [{"name": "J"}]}})";
  // The presence of contents.xml decides which document is read: with rejected or empty XML the
  // result is 2, although the same JSON loads with 0 on its own. The Version rows show that the
  // whole text must read as the integer 1, so "01" and "+1" pass while "1.0", " 1" and "" do not;
  // leaving the attribute out is accepted.
  const LoadCase cases[] = {
      {"no document", nullptr, nullptr, 2, "[yss] unknown yss version"},
      {"XML is read first", "<YorevaSoundSet><Scenes><Scene Name=\"X\"/></Scenes></YorevaSoundSet>", json_song, 0, ""},
      {"rejected XML does not fall back", "<YorevaSoundSet Version=\"2\"/>", json_song, 2, "[yss] unknown yss version"},
      {"empty XML", "", json_song, 2, "[yss] unknown yss version"},
      {"root name differs in case", "<yorevaSoundSet/>", nullptr, 2, "[yss] unknown yss version"},
      {"Version 01", "<YorevaSoundSet Version=\"01\"/>", nullptr, 0, ""},
      {"Version +1", "<YorevaSoundSet Version=\"+1\"/>", nullptr, 0, ""},
      {"Version 1.0", "<YorevaSoundSet Version=\"1.0\"/>", nullptr, 2, "[yss] unknown yss version"},
      {"Version with a blank", "<YorevaSoundSet Version=\" 1\"/>", nullptr, 2, "[yss] unknown yss version"},
      {"Version empty", "<YorevaSoundSet Version=\"\"/>", nullptr, 2, "[yss] unknown yss version"},
      {"malformed XML", "<YorevaSoundSet><Scenes></YorevaSoundSet>", nullptr, 1, "xml parse error"},
      {"deeply nested XML", nullptr, nullptr, 1, "xml parse error"},
      {"JSON song", nullptr, json_song, 0, ""},
      {"JSON array", nullptr, "[1, 2]", 1, ""},
      {"JSON song set null", nullptr, R"({"yoreva_sound_set": null})", 1, ""},
      {"JSON syntax error", nullptr, R"({"yoreva_sound_set": {)", 1, "[yss] load_yss error: "},
      {"JSON number beyond a double", nullptr, R"({"yoreva_sound_set": {"x": 1e999}})", 1, "[yss] load_yss error: "},
      {"JSON trailing bytes ignored", nullptr, R"({"yoreva_sound_set": {}} trailing)", 0, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row gets its own folder, case0, case1 and so on, so no document from an earlier row
    // can influence the choice.
    const std::string name = "case" + std::to_string(n++);
    auto dir = folder(name);
    if (c.xml) write_file(dir_ / name / "contents.xml", c.xml);
    // The row is recognised by its name, so the two texts must stay identical; otherwise no XML is
    // written and load returns 2 instead of 1. The document, 100000 unclosed elements in about 300
    // KB, is built here to keep it out of the table. The std::string makes this a comparison of
    // text rather than of pointers.
    if (std::string(c.name) == "deeply nested XML") {
      std::string deep = "<YorevaSoundSet>";
      for (int i = 0; i < 100000; ++i) deep += "<a>";
      write_file(dir_ / name / "contents.xml", deep);
    }
    if (c.json) write_file(dir_ / name / "contents.json", c.json);
    YorevaSoundSet song;
    song.timeline.resize(1);  // a failed read leaves this in place
    LogCapture log;
    EXPECT_EQ(load(dir, song), c.result);
    // Tests the first character: "" starts with the terminator, which selects the branch that
    // demands an empty log.
    if (*c.log) {
      EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
    } else {
      EXPECT_EQ(log.text(), "");
    }
    // The single timeline entry set above acts as a marker: a failing load that had cleared or
    // partly filled the song would change the count.
    if (c.result != 0) {
      EXPECT_EQ(song.timeline.size(), 1u);
    }
  }
}

TEST_F(SongFiles, XmlWinsOverJson) {
  auto dir = folder("both");
  write_file(dir_ / "both" / "contents.xml", "<YorevaSoundSet><Scenes><Scene Name=\"X\"/></Scenes></YorevaSoundSet>");
  write_file(dir_ / "both" / "contents.json", R"({"yoreva_sound_set": {"scenes": [{"name": "J"}]}})");
  YorevaSoundSet song;
  ASSERT_EQ(load(dir, song), 0);
  ASSERT_EQ(song.scenes.size(), 1u);
  EXPECT_EQ(song.scenes[0].name, L"X");
  // The XML form has no JSON-only fields and cues repeat once by default.
  EXPECT_EQ(load(nullptr, song), 1);
}

TEST_F(SongFiles, ItemReadersFailWithoutTheirDocument) {
  auto dir = folder("items");
  // Valid JSON under the wrong root key, so load_block must fail because its own key is missing,
  // not because of the syntax. No icon.json is written at all.
  write_file(dir_ / "items" / "block.json", R"({"icon": {}})");
  write_file(dir_ / "items" / "shader.json", "{");
  write_file(dir_ / "items" / "playlist.json", "{}");
  YorevaSoundSet::Icon icon;
  YorevaSoundSet::Block block;
  YorevaSoundSet::Shader shader;
  YorevaPlaylist::Playlist list;
  {
    // A missing entry or key is reported by the return code alone. The braces end this capture
    // before the next one starts, so the two logs stay apart.
    LogCapture log;
    EXPECT_EQ(load_icon(dir, icon), 1);
    EXPECT_EQ(load_block(dir, block), 1);
    EXPECT_EQ(log.text(), "");
  }
  {
    LogCapture log;
    EXPECT_EQ(load_shader(dir, shader), 1);
    EXPECT_NE(log.text().find("[yss] load_shader error: "), std::string::npos);
  }
  // An object without a "playlist" key counts as an empty list, while the array written further
  // down is refused because the root has to be an object.
  EXPECT_EQ(load_playlist(dir, list), 0);
  EXPECT_TRUE(list.playlist.empty());
  EXPECT_EQ(load_icon(nullptr, icon), 1);
  EXPECT_EQ(load_playlist(nullptr, list), 1);

  write_file(dir_ / "items" / "playlist.json", "[]");
  EXPECT_EQ(load_playlist(dir, list), 1);
}

// The fuzzer's seed documents are documents that the readers accept.
TEST_F(SongFiles, FuzzSeedsAreReadable) {
  const auto seeds = boost::filesystem::path(YOREVA_TEST_SOURCE_DIR) / "core/model/yss/fuzz/seeds";
  // Pairs each seed with the entry name its reader looks for; the two song seeds, for example,
  // become contents.json and contents.xml.
  struct Seed {
    const char* file;
    const char* entry;
  } files[] = {{"song.json", "contents.json"}, {"song.xml", "contents.xml"},   {"icon.json", "icon.json"},
               {"block.json", "block.json"},   {"shader.json", "shader.json"}, {"playlist.json", "playlist.json"}};
  auto dir = folder("seeds");
  // Both song documents land in one folder, so the first load reads the XML. Removing contents.xml
  // afterwards is what lets the second load reach the JSON seed.
  for (const auto& seed : files) write_file(dir_ / "seeds" / seed.entry, read_file(seeds / seed.file));
  YorevaSoundSet xml_song;
  ASSERT_EQ(load(dir, xml_song), 0);
  EXPECT_EQ(xml_song.scenes.size(), 2u);
  boost::filesystem::remove(dir_ / "seeds" / "contents.xml");
  YorevaSoundSet json_song;
  ASSERT_EQ(load(dir, json_song), 0);
  EXPECT_EQ(json_song.scenes.size(), 2u);
  EXPECT_EQ(json_song.timeline.size(), 2u);
  YorevaSoundSet::Icon icon;
  YorevaSoundSet::Block block;
  YorevaSoundSet::Shader shader;
  YorevaPlaylist::Playlist list;
  EXPECT_EQ(load_icon(dir, icon), 0);
  EXPECT_EQ(load_block(dir, block), 0);
  EXPECT_EQ(load_shader(dir, shader), 0);
  EXPECT_EQ(load_playlist(dir, list), 0);
  EXPECT_EQ(list.playlist.size(), 3u);
}

}  // namespace
}  // namespace yoreva::core::model::yss
