/*
 * Checks how settings are read from a JSON file and saved again: which values are taken, which
 * fall back to their defaults and what becomes of keys the program does not know. Each test works
 * in a temporary directory and calls load before save, because load sets the path that save writes
 * to, even if no file is there. Failures are seen through the captured log, the results through
 * the typed fields, the tree and the text on disk.
 */
#include "app/Config.h"

#include "common/util/Utf.h"
#include "support/DiskFaults.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace yoreva::app {
namespace {

using yoreva::testing::LogCapture;
using yoreva::testing::read_file;
using yoreva::testing::TempDir;
using yoreva::testing::write_file;

using yoreva::testing::wide;

// Every key the program writes, with its default, in the writer's layout.
const char* const kDefaults = R"({
    "logging": {
        "severity": "2",
        "auto_flush": "false"
    },
    "visual": {
        "camera": "true",
        "wave": "true",
        "effect": "true",
        "mask": "false",
        "mask_alpha": "50",
        "gray": "false",
        "diff": "false",
        "diff_debug": "false",
        "hand": "false"
    },
    "mirror": {
        "main": "false",
        "ext": "false"
    },
    "diff": {
        "smoothing": "10",
        "gain": "1"
    },
    "gesture": {
        "grab": "true",
        "recording": "true",
        "tempo": "true"
    },
    "experimental": {
        "disable_mask_for_visual_effect": "true"
    },
    "show_welcome_dialog": "true"
}
)";

TEST(ConfigTest, WithoutAFileTheDefaultsHoldAndTheFirstSaveWritesEveryKey) {
  TempDir dir;
  Config config;
  // Created before load so that it catches the messages load writes.
  LogCapture log;
  config.load(wide(dir / "Setting.json"));
  EXPECT_TRUE(log.has("[config] Loading "));
  EXPECT_TRUE(log.has("[config] Could not load config file "));
  // The path is kept although the file could not be read; save takes no argument and relies on it.
  EXPECT_EQ(config.settings_path, wide(dir / "Setting.json"));
  EXPECT_EQ(config.logging.severity, 2);
  EXPECT_TRUE(config.show_welcome_dialog);
  EXPECT_TRUE(config.settings().visual.camera);
  EXPECT_EQ(config.settings().diff.smoothing, 10);

  config.save();
  // The whole text is compared, so key order, indentation, quoted values and the final newline all
  // count.
  EXPECT_EQ(read_file(dir / "Setting.json"), kDefaults);
}

TEST(ConfigTest, UnknownKeysKeepTheirPlacesAndEveryLeafIsAString) {
  TempDir dir;
  write_file(dir / "Setting.json", R"({"visual":{"mask":"true","x":"y"},"zzz":{"a":"1"}})");
  Config config;
  config.load(wide(dir / "Setting.json"));
  EXPECT_TRUE(config.settings().visual.mask);
  EXPECT_TRUE(config.settings().visual.camera);
  config.save();
  // What the file held keeps its order: `mask` and `x` stay ahead of `camera`, and `zzz` ahead of
  // `logging`. Missing keys are added at the end of their group and missing groups after the last
  // one read, both in the order of the defaults.
  EXPECT_EQ(read_file(dir / "Setting.json"), R"({
    "visual": {
        "mask": "true",
        "x": "y",
        "camera": "true",
        "wave": "true",
        "effect": "true",
        "mask_alpha": "50",
        "gray": "false",
        "diff": "false",
        "diff_debug": "false",
        "hand": "false"
    },
    "zzz": {
        "a": "1"
    },
    "logging": {
        "severity": "2",
        "auto_flush": "false"
    },
    "mirror": {
        "main": "false",
        "ext": "false"
    },
    "diff": {
        "smoothing": "10",
        "gain": "1"
    },
    "gesture": {
        "grab": "true",
        "recording": "true",
        "tempo": "true"
    },
    "experimental": {
        "disable_mask_for_visual_effect": "true"
    },
    "show_welcome_dialog": "true"
}
)");
}

TEST(ConfigTest, ValuesAreReadAsTheirTypesAndOthersKeepTheDefaults) {
  struct Case {
    const char* json;
    std::int32_t severity;
    bool auto_flush;
    std::int32_t mask_alpha;
    // Text "1" turns it on, while "yes" does not.
    bool gray;
    float gain;
    bool welcome;
  };
  // Severity may be a number or a level name: "Warning" gives 3, and "error " gives 4 despite its
  // small letter and trailing space, but "loud" and "3 4" leave the default 2. "12abc" is refused
  // as a whole and not read as 12, and 250 is taken for `mask_alpha` without a clamp. The last
  // case has a bare 2 and false, which are read like quoted ones.
  const Case cases[] = {
      {R"({"logging":{"severity":"3","auto_flush":"1"}})", 3, true, 50, false, 1.0f, true},
      {R"({"logging":{"severity":"Warning"}})", 3, false, 50, false, 1.0f, true},
      {R"({"logging":{"severity":"error "}})", 4, false, 50, false, 1.0f, true},
      {R"({"logging":{"severity":"loud"},"visual":{"gray":"0"}})", 2, false, 50, false, 1.0f, true},
      {R"({"logging":{"severity":"3 4"},"visual":{"gray":"1"}})", 2, false, 50, true, 1.0f, true},
      {R"({"visual":{"mask_alpha":"250","gray":"yes"}})", 2, false, 250, false, 1.0f, true},
      {R"({"visual":{"mask_alpha":"12abc"},"diff":{"gain":"0.25"}})", 2, false, 50, false, 0.25f, true},
      {R"({"visual":"flat","show_welcome_dialog":"false"})", 2, false, 50, false, 1.0f, false},
      {R"({"diff":{"gain":2},"show_welcome_dialog":false})", 2, false, 50, false, 2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // A new directory and a new Config for each case keep values from carrying over.
    TempDir dir;
    write_file(dir / "Setting.json", c.json);
    Config config;
    LogCapture log;
    config.load(wide(dir / "Setting.json"));
    // A value of the wrong type does not make the load fail; it costs that one setting only.
    EXPECT_FALSE(log.has("Could not load"));
    EXPECT_EQ(config.logging.severity, c.severity);
    EXPECT_EQ(config.logging.auto_flush, c.auto_flush);
    EXPECT_EQ(config.settings().visual.mask_alpha, c.mask_alpha);
    EXPECT_EQ(config.settings().visual.gray, c.gray);
    // Exact comparison works here because 0.25, 1 and 2 have exact binary forms.
    EXPECT_EQ(config.settings().diff.gain, c.gain);
    EXPECT_EQ(config.show_welcome_dialog, c.welcome);
    // No case sets `camera`, so it must hold its default even where `visual` is a plain string.
    EXPECT_TRUE(config.settings().visual.camera);
  }
}

TEST(ConfigTest, AFileThatIsNotASettingsObjectIsLoggedAndOverwrittenBySave) {
  // The first two texts are not valid JSON; the other two are, but their top level is an array or
  // a string instead of an object.
  for (const char* text : {"{\"visual\": ", "not json", "[1, 2]", "\"text\""}) {
    SCOPED_TRACE(text);
    TempDir dir;
    write_file(dir / "Setting.json", text);
    Config config;
    LogCapture log;
    config.load(wide(dir / "Setting.json"));
    EXPECT_TRUE(log.has("[config] Could not load config file "));
    EXPECT_EQ(config.logging.severity, 2);
    // Anything left over from the rejected file would otherwise be written out among the defaults
    // by the save below.
    EXPECT_TRUE(config.tree.empty());
    config.save();
    EXPECT_EQ(read_file(dir / "Setting.json"), kDefaults);
  }
}

TEST(ConfigTest, DeviceSubtreesAndAGroupThatIsNotAnObjectSurviveASave) {
  TempDir dir;
  write_file(dir / "Setting.json",
             R"({"camera":{"api":"dshow","dshow":{"device":{"id":"/dev/video0"}}},"mirror":"on","audio":{"api":"wasapi"}})");
  Config config;
  config.load(wide(dir / "Setting.json"));
  // Goes into the tree directly, with the groups on the dotted path created on the way, so the
  // save must keep entries added after load too.
  config.tree.put("midi.rtmidi.input", "x");
  config.save();
  // A second Config reads the file back, so the checks see what reached the disk and not what the
  // first one still has in memory.
  Config again;
  again.load(wide(dir / "Setting.json"));
  EXPECT_EQ(again.tree.get<std::string>("camera.dshow.device.id"), "/dev/video0");
  EXPECT_EQ(again.tree.get<std::string>("audio.api"), "wasapi");
  EXPECT_EQ(again.tree.get<std::string>("midi.rtmidi.input"), "x");
  // The file had the string "on" for `mirror`; the save has given it the default keys of the
  // group.
  EXPECT_EQ(again.tree.get<std::string>("mirror.main"), "false");
  // First in the file and still first, ahead of the groups that the save added.
  EXPECT_EQ(again.tree.begin()->first, "camera");
}

TEST(ConfigTest, ASaveThatCannotWriteIsLoggedAndKeepsTheValues) {
  TempDir dir;
  Config config;
  // The directory `missing` is never created, so the load fails and the save has nowhere to put
  // its file.
  config.load(wide(dir / "missing" / "Setting.json"));
  config.show_welcome_dialog = false;
  LogCapture log;
  config.save();
  EXPECT_TRUE(log.has("[config] Saving "));
  EXPECT_TRUE(log.has("[config] Could not save config file "));
  EXPECT_FALSE(config.show_welcome_dialog);
  // The new value is in the tree although nothing was written: save copies the fields into the
  // tree whether or not the write succeeds.
  EXPECT_EQ(config.tree.get<std::string>("show_welcome_dialog"), "false");
}

TEST(ConfigTest, ASaveKilledOrFailingMidwayLeavesTheOldFileByteForByte) {
  TempDir dir;
  write_file(dir / "Setting.json", R"({"visual":{"mask":"true"},"camera":{"api":"rssdk2"}})");
  Config config;
  config.load(wide(dir / "Setting.json"));
  config.show_welcome_dialog = false;
  // The callback saves to the path it is given and returns true if no failure was logged, which is
  // how the helper learns the outcome of an attempt.
  yoreva::testing::expect_replaced_whole_or_not_at_all(dir / "Setting.json", [&](const boost::filesystem::path& file) {
    config.settings_path = wide(file);
    // Made anew in each call, so a failure logged by an earlier attempt is not counted again.
    LogCapture log;
    config.save();
    return !log.has("[config] Could not save config file ");
  });
  Config again;
  // Reads the copy under the `trial-` name. It must hold both the changed flag and the
  // `camera.api` entry that came from the old file.
  again.load(wide(dir / "trial-Setting.json"));
  EXPECT_FALSE(again.show_welcome_dialog);
  EXPECT_EQ(again.tree.get<std::string>("camera.api"), "rssdk2");
}

}  // namespace
}  // namespace yoreva::app
