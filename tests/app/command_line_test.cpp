/*
 * Checks how command line arguments become Config fields or an error, and how environment
 * variables and existing folders decide where the user's files go. The parser tests pass
 * ParseCommandLine the arguments without a program name, then read the fields back. The folder
 * tests use a temporary directory as HOME and set the other variables through Env, which restores
 * them when its scope ends. The environment belongs to the whole process, so the folder functions
 * must be called while those Env objects live.
 */
#include "app/CommandLine.h"
#include "app/Folders.h"

#include "common/util/Utf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace yoreva::app {
namespace {

TEST(CommandLineTest, OptionsGoIntoTheirFields) {
  Config config;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({L"--fullscreen", L"--fullscreen_edit", L"--start", L"--timeline", L"--select", L"2",
                                L"--exhibition_mode", L"--disable_exit_confirmation", L"--lang", L"ja",
                                L"--appcast_url", L"https://feed.example/a.xml", L"/songs/\u30c6.yss"},
                               config, error))
      << error;
  EXPECT_EQ(config.input_file, L"/songs/\u30c6.yss");
  // Both fullscreen options were given, the edit one last, and the result is still 1: plain
  // fullscreen wins whatever the order. The edit option alone gives 2, as checked below.
  EXPECT_EQ(config.fullscreen_mode, 1);
  EXPECT_TRUE(config.start);
  EXPECT_TRUE(config.timeline);
  EXPECT_EQ(config.select, 2);
  EXPECT_TRUE(config.exhibition_mode);
  EXPECT_TRUE(config.disable_exit_confirmation);
  EXPECT_EQ(config.lang, "ja");
  EXPECT_EQ(config.appcast_url, "https://feed.example/a.xml");
  EXPECT_FALSE(config.experimental_animation_frames);

  Config defaults;
  // Here the file comes through --input_file; above, a bare path filled the same field.
  // --experimental alone turns on both experimental settings.
  ASSERT_TRUE(ParseCommandLine({L"--fullscreen_edit", L"--experimental", L"--input_file", L"a.ypl"}, defaults, error));
  EXPECT_EQ(defaults.fullscreen_mode, 2);
  EXPECT_EQ(defaults.input_file, L"a.ypl");
  EXPECT_EQ(defaults.select, -1);
  EXPECT_EQ(defaults.lang, "");
  EXPECT_EQ(defaults.appcast_url, "https://update.yoreva.example/win/2/appcast.xml");
  EXPECT_TRUE(defaults.experimental_animation_frames);
  EXPECT_TRUE(defaults.experimental_visual_effect_editor);
  EXPECT_FALSE(defaults.start);
}

TEST(CommandLineTest, ErrorsLeaveTheSettingsAlone) {
  // In turn: an unknown option, two input files, a value that is no number, a missing value, and a
  // value given to a plain switch.
  const std::vector<std::vector<std::wstring>> cases = {
      {L"--no_such_option"}, {L"a.yss", L"b.yss"}, {L"--select", L"x"}, {L"--select"}, {L"--start=1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(to_utf8(args.front()));
    Config config;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, config, error));
    EXPECT_FALSE(error.empty());
    // Matters most for the two-file case: a.yss is acceptable by itself, yet it must not stay in
    // the config once b.yss makes the parse fail.
    EXPECT_TRUE(config.input_file.empty());
    EXPECT_EQ(config.select, -1);
  }
}

TEST(CommandLineTest, TheUsageListsTheVisibleOptionsOnly) {
  const std::string usage = CommandLineUsage();
  for (const char* name : {"--input_file", "--fullscreen", "--fullscreen_edit", "--start", "--timeline", "--select",
                           "--exhibition_mode", "--disable_exit_confirmation", "--lang"}) {
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  }
  // Hidden options still parse, as the first test shows. The search is for the bare words, so a
  // mention in another option's help text would fail too.
  EXPECT_EQ(usage.find("appcast_url"), std::string::npos);
  EXPECT_EQ(usage.find("experimental"), std::string::npos);
}

// Sets an environment variable for the test's duration (unset for null).
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    // The old value is copied before the variable changes, because getenv's pointer may not
    // survive setenv or unsetenv. had_ tells a variable that was unset from one that was empty.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~Env() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(FoldersTest, TheXdgVariablesNameTheUsersFolders) {
  testing::TempDir dir;
  const std::string home = dir.path().string();
  {
    // Unsetting the rest keeps the settings of whoever runs the test from hiding the defaults
    // under HOME.
    Env h("HOME", home.c_str()), d("XDG_DATA_HOME", nullptr), c("XDG_CACHE_HOME", nullptr),
        cfg("XDG_CONFIG_HOME", nullptr), doc("XDG_DOCUMENTS_DIR", nullptr), t("TMPDIR", nullptr);
    EXPECT_EQ(to_utf8(user_data_dir()), home + "/.local/share");
    EXPECT_EQ(to_utf8(user_cache_dir()), home + "/.cache");
    EXPECT_EQ(to_utf8(user_documents_dir()), home + "/Documents");
    EXPECT_EQ(to_utf8(system_temp_dir()), "/tmp");
    testing::write_file(dir / "user-dirs.dirs", "# written by a tool\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    // Shadows cfg for the rest of the block. Destruction runs in reverse, so this one goes back to
    // unset first and cfg then restores the original value.
    Env cfg2("XDG_CONFIG_HOME", home.c_str());
    EXPECT_EQ(to_utf8(user_documents_dir()), home + "/Docs");
  }
  {
    // The cache path is relative and so is ignored: the expected folder is the default under HOME.
    Env h("HOME", home.c_str()), d("XDG_DATA_HOME", "/x/data"), c("XDG_CACHE_HOME", "relative/cache"),
        doc("XDG_DOCUMENTS_DIR", "/x/docs"), t("TMPDIR", "/x/tmp");
    EXPECT_EQ(to_utf8(user_data_dir()), "/x/data");
    EXPECT_EQ(to_utf8(user_cache_dir()), home + "/.cache");
    EXPECT_EQ(to_utf8(user_documents_dir()), "/x/docs");
    EXPECT_EQ(to_utf8(system_temp_dir()), "/x/tmp");
  }
  EXPECT_EQ(to_utf8(executable_dir()), boost::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

TEST(FoldersTest, ARelativeFolderStandsForTheUsersFilesInTheDocumentsFolderElseAtHome) {
  testing::TempDir dir;
  const std::string home = dir.path().string();
  const std::string documents = home + "/Docs";
  Env h("HOME", home.c_str()), doc("XDG_DOCUMENTS_DIR", documents.c_str());
  struct Case {
    const char* made;  // the folder made under home before the case, if any
    const wchar_t* path;
    std::string expected;
  };
  // The order matters, since folders made for one case remain for the next: first no Docs, so
  // home; then Docs alone; then Docs with YOREVA inside. Absolute and empty paths come back
  // unchanged.
  const Case cases[] = {
      {nullptr, L"YOREVA", home},
      {"Docs", L"YOREVA", documents},
      {"Docs/YOREVA", L"YOREVA", documents + "/YOREVA"},
      {nullptr, L"/srv/pictures", "/srv/pictures"},
      {nullptr, L"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.path) + (c.made ? std::string(" with ") + c.made : std::string()));
    if (c.made) boost::filesystem::create_directories(dir / c.made);
    EXPECT_EQ(to_utf8(user_files_dir(c.path)), c.expected);
  }
}

TEST(FoldersTest, MissingFoldersAreMadeWithTheirParents) {
  testing::TempDir dir;
  std::string error;
  const std::wstring deep = from_utf8((dir / "a" / "b" / "c").string());
  EXPECT_TRUE(ensure_folder(deep, error));
  EXPECT_TRUE(boost::filesystem::is_directory(dir / "a" / "b" / "c"));
  // A folder that already exists counts as success.
  EXPECT_TRUE(ensure_folder(deep, error));
  // A plain file in the place of a parent folder makes creation fail.
  testing::write_file(dir / "file", "x");
  EXPECT_FALSE(ensure_folder(from_utf8((dir / "file" / "sub").string()), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(join_path(L"/a", L"b"), L"/a/b");
  EXPECT_EQ(join_path(L"/a/", L"b"), L"/a/b");
}

}  // namespace
}  // namespace yoreva::app
