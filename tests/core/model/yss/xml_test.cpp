/*
 * Checks how the XML form of a song set is read into the same YorevaSoundSet record that the JSON
 * reader fills. Most tests build a document with the small text helpers, pass it to XmlSong, which
 * parses it, checks its version and loads it, and then compare record fields. The last test
 * measures nesting depth directly on text, without parsing.
 */
#include <gtest/gtest.h>

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

#include "core/model/yss/yss_xml.h"

namespace yoreva::core::model::yss {
namespace {

// Parses a document and reads it into a fresh record.
class XmlSong {
 public:
  // rapidxml parses in place: it needs writable, zero-terminated text, and its nodes point into
  // that text. The buffer is therefore a member that lives as long as the document. If the version
  // is refused, the record keeps its defaults.
  explicit XmlSong(const std::string& text) : buffer_(text.begin(), text.end()) {
    buffer_.push_back('\0');
    document_.parse<0>(buffer_.data());
    accepted = check_version(document_);
    if (accepted) load_xml(document_, record);
  }
  bool accepted = false;
  YorevaSoundSet record;

 private:
  std::vector<char> buffer_;
  rapidxml::xml_document<char> document_;
};

// Version 1 gets the body past the version check, so the tests can concentrate on its content.
std::string song(const std::string& body) { return "<YorevaSoundSet Version=\"1\">" + body + "</YorevaSoundSet>"; }

std::string icon_scene(const std::string& icon) {
  return song("<Scenes><Scene Id=\"s\"><Icons><Icon>" + icon + "</Icon></Icons></Scene></Scenes>");
}

std::string cue(const std::string& q) { return song("<Timeline><Q>" + q + "</Q></Timeline>"); }

TEST(LegacySongSet, VersionRule) {
  // A missing Version is accepted; a present one must read as the integer 1, so +1 and 01 pass
  // while 1.0 and an empty text do not. The element name is case-sensitive, but the element need
  // not come first.
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {"<YorevaSoundSet/>", true},
      {"<YorevaSoundSet Version=\"1\"/>", true},
      {"<YorevaSoundSet Version=\"+1\"/>", true},
      {"<YorevaSoundSet Version=\"01\"/>", true},
      {"<YorevaSoundSet Version=\"1.0\"/>", false},
      {"<YorevaSoundSet Version=\"2\"/>", false},
      {"<YorevaSoundSet Version=\"\"/>", false},
      {"<YorevaSoundset/>", false},
      {"<Other/><YorevaSoundSet/>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlSong(c.text).accepted, c.accepted) << c.text;
}

TEST(LegacySongSet, ScenesLoopAndResources) {
  XmlSong s(song(
      "<Resources><ImageResources>"
      "<ImageResource Id=\"i1\" Filename=\"files/first\"/><ImageResource Id=\"i1\" Filename=\"files/second\"/>"
      "</ImageResources><SoundResources><SoundResource Id=\"s1\" Filename=\"files/loop\"/></SoundResources>"
      "</Resources>"
      "<Scenes>"
      "<Scene Id=\"b\" Name=\"b\"><Loop><SoundResourceRef Id=\"s1\"/><AudioVolume Volume=\"0.8\" Pan=\"0.25\"/>"
      "<Beats>4</Beats><Bars> 4</Bars><BPM>97.5</BPM></Loop>"
      "<Icons><Icon><ImageResourceRef Id=\"i1\"/></Icon><Icon><ImageResourceRef Id=\"nope\"/></Icon></Icons></Scene>"
      "<Scene Id=\"a\" Name=\"a\"><Loop><Beats>4.0</Beats></Loop></Scene>"
      "<Scene Id=\"B\" Name=\"B\"/>"
      "</Scenes><Scenes><Scene Name=\"ignored\"/></Scenes>"));
  // Scenes come out sorted by character code, capitals first: b, a, B in the document become B, a,
  // b. The second Scenes element is ignored.
  ASSERT_EQ(s.record.scenes.size(), 3u);
  EXPECT_EQ(s.record.scenes[0].name, L"B");
  EXPECT_EQ(s.record.scenes[1].name, L"a");
  EXPECT_EQ(s.record.scenes[2].name, L"b");
  const auto& b = s.record.scenes[2];
  EXPECT_EQ(b.id, "b");
  EXPECT_EQ(b.loop.audio, L"files/loop");
  EXPECT_EQ(b.loop.audio_volume.volume, 80);
  EXPECT_EQ(b.loop.audio_volume.pan, 25);
  EXPECT_EQ(b.loop.beats, 4);
  // The space before the 4 makes the number unreadable, so bars stays 0; 4.0 for beats in scene a
  // fails likewise.
  EXPECT_EQ(b.loop.bars, 0);
  EXPECT_EQ(b.loop.bpm, 97.5f);
  ASSERT_EQ(b.icons.size(), 2u);
  // Of two resources with the same Id, the first one wins. An unknown Id gives an empty path.
  EXPECT_EQ(b.icons[0].image, L"files/first");
  EXPECT_EQ(b.icons[1].image, L"");
  EXPECT_EQ(s.record.scenes[1].loop.beats, 0);
}

TEST(LegacySongSet, IconFields) {
  XmlSong s(
      icon_scene("<AudioRange Begin=\"10\" End=\"x\"/><Position X=\"1.5\" Y=\"2\" Width=\"30\" Height=\"40\"/>"
                 "<Quantize>800</Quantize><MidiMessage Type=\"noteon\"/>"));
  const auto& icon = s.record.scenes.at(0).icons.at(0);
  EXPECT_EQ(icon.audio_range.begin, 10);
  // An unreadable bound falls back to its default without affecting the other one.
  EXPECT_EQ(icon.audio_range.end, -1);
  EXPECT_EQ(icon.position.x, 1.5f);
  EXPECT_EQ(icon.position.height, 40.0f);
  EXPECT_EQ(icon.quantize.bits.size(), 12u);
  EXPECT_EQ(icon.midi.kind, MidiMessage::NoteOn);
  EXPECT_EQ(icon.midi.channel, 0);
  EXPECT_EQ(icon.midi.number, 0);
  EXPECT_EQ(icon.midi.value, 0);
  EXPECT_EQ(icon.midi.duration, -1);
  EXPECT_EQ(icon.audio_volume.volume, 100);

  // Channels count from 1 here, so 16 is stored as 15. Number 263 is 256 + 7 and keeps 7. The type
  // ignores letter case, and auto copies the message out before the temporary XmlSong is
  // destroyed.
  auto cc = XmlSong(icon_scene("<MidiMessage Type=\"Cc\" Ch=\"16\" Number=\"263\" Value=\"64\"/>"))
                .record.scenes.at(0)
                .icons.at(0)
                .midi;
  EXPECT_EQ(cc.kind, MidiMessage::ControlChange);
  EXPECT_EQ(cc.channel, 15);
  EXPECT_EQ(cc.number, 7);
  EXPECT_EQ(cc.value, 64);
}

TEST(LegacySongSet, Blocks) {
  XmlSong s(
      song("<Resources><ImageResources><ImageResource Id=\"a\" Filename=\"files/anim\"/></ImageResources></Resources>"
           "<Scenes><Scene><Blocks>"
           "<Block><Monophonic/><Elements Orientation=\"HORIZONTAL\"><Element><AudioRange End=\"5\"/></Element>"
           "<Element/></Elements><Animation><Size Width=\"64\" Height=\"32\"/><Sequence/><ImageResourceRef Id=\"a\"/>"
           "</Animation></Block>"
           "<Block><Elements Orientation=\"Horiz\"/><Animation><ImageResourceRef Id=\"a\"/></Animation></Block>"
           "<Block/>"
           "</Blocks></Scene></Scenes>"));
  const auto& blocks = s.record.scenes.at(0).blocks;
  ASSERT_EQ(blocks.size(), 3u);
  // The mere presence of the Monophonic element selects Mono.
  EXPECT_EQ(blocks[0].phonic_mode, PhonicMode::Mono);
  EXPECT_FALSE(blocks[0].vertical);
  ASSERT_EQ(blocks[0].elements.size(), 2u);
  EXPECT_EQ(blocks[0].elements[0].audio_range.end, 5);
  // A Sequence element selects the built-in picture, even though an image reference follows it.
  // The second block has no Sequence, so its reference is resolved.
  EXPECT_EQ(blocks[0].animation, L"res:animation/wa.png");
  EXPECT_EQ(blocks[0].animation_size.width, 64.0f);
  EXPECT_EQ(blocks[1].phonic_mode, PhonicMode::Poly);
  // Only the full word, in any letter case, turns a block horizontal; "Horiz" leaves it vertical.
  EXPECT_TRUE(blocks[1].vertical);
  EXPECT_EQ(blocks[1].animation, L"files/anim");
  EXPECT_TRUE(blocks[2].vertical);
  EXPECT_EQ(blocks[2].animation, L"");
}

TEST(LegacySongSet, Cues) {
  // A repeat of * means -1, and text that is not a plain integer gives 1. Key names may be
  // separated by several blanks or tabs. Ch 10 becomes channel nibble 9, while Ch 0 wraps round to
  // 15, hence 0x9F3C.
  struct Case {
    const char* q;
    std::int32_t repeat;
    KeyEvent key;
    MidiEvent midi;
  } cases[] = {
      {"<Repeat>*</Repeat>", -1, {}, 0},
      {"<Repeat>3</Repeat>", 3, {}, 0},
      {"<Repeat>3.5</Repeat>", 1, {}, 0},
      {"<Repeat> 3</Repeat>", 1, {}, 0},
      {"<Repeat></Repeat>", 1, {}, 0},
      {"", 1, {}, 0},
      {"<KeyEvent Key=\"ctrl  SHIFT\tx\"/>", 1, {'x', KeyEvent::Ctrl | KeyEvent::Shift}, 0},
      {"<MidiEvent Type=\"NoteOn\" Ch=\"10\" Note=\"60\"/>", 1, {}, 0x993C},
      {"<MidiEvent Type=\"NoteOn\" Ch=\"0\" Note=\"60\"/>", 1, {}, 0x9F3C},
      {"<MidiEvent Type=\"cc\" Number=\"7\"/>", 1, {}, 0xB007},
      {"<MidiEvent Type=\"Sysex\" Number=\"7\"/>", 1, {}, 0},
  };
  for (const auto& c : cases) {
    XmlSong s(cue(std::string("<SceneRef Id=\"abc\"/>") + c.q));
    ASSERT_EQ(s.record.timeline.size(), 1u) << c.q;
    const auto& q = s.record.timeline[0];
    EXPECT_EQ(q.scene_ref, "abc");
    EXPECT_EQ(q.repeat, c.repeat) << c.q;
    EXPECT_EQ(q.key_event, c.key) << c.q;
    EXPECT_EQ(q.midi_event, c.midi) << c.q;
  }
}

TEST(LegacySongSet, Mixer) {
  auto both = XmlSong(song("<AudioMixer><MasterTrack><AudioVolume Volume=\"0.5\"/></MasterTrack>"
                           "<LoopTrack/></AudioMixer>"))
                  .record;
  EXPECT_EQ(both.master_track.volume, 50);
  // The volume element has no Pan, so the pan stays at its default, as does the volume of the
  // empty LoopTrack.
  EXPECT_EQ(both.master_track.pan, 50);
  EXPECT_EQ(both.loop_track.volume, 100);
}

TEST(LegacySongSet, NestingDepth) {
  // Tags inside comments, CDATA and quoted attribute values do not count, so b and c set the depth
  // of 2.
  EXPECT_EQ(xml_nesting_depth("<a><b/><c x='>'><!-- <d><e> --><![CDATA[<f>]]></c></a>"), 2u);
  EXPECT_EQ(xml_nesting_depth("<?xml version=\"1.0\"?><!DOCTYPE a><a></a>"), 1u);
  // Unclosed elements count, even the last tag that is cut off, so the depth can be measured on
  // malformed text.
  EXPECT_EQ(xml_nesting_depth("<a><a><a"), 3u);
}

}  // namespace
}  // namespace yoreva::core::model::yss
