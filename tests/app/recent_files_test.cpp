/*
 * Runs the list of recently opened songs against a real JSON file in a temporary folder. A test
 * binds a RecentFiles to that file with load(), changes it with Add(), and then checks the list in
 * memory, the text on disk, or a second RecentFiles loaded from the same file. load() has to come
 * first, since it sets the path that Add() writes to. Songs are created on disk before they are
 * added, because both load() and Add() drop an entry whose file is missing.
 */
#include "app/RecentFiles.h"

#include "common/util/Utf.h"
#include "support/DiskFaults.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::LogCapture;
using yoreva::testing::read_file;
using yoreva::testing::TempDir;
using yoreva::testing::write_file;

using yoreva::testing::wide;

class RecentFilesTest : public ::testing::Test {
 protected:
  // An existing song file in the folder.
  std::wstring song(const std::string& name) {
    // Two bytes of content are enough for the entry to be kept: what counts is that the file
    // exists.
    write_file(dir_ / name, "PK");
    return wide(dir_ / name);
  }
  std::wstring list_file() const { return wide(dir_ / "creator_recent_files.json"); }
  // Keeps the list's order, front first, so one comparison covers both membership and order.
  std::vector<std::wstring> paths(const RecentFiles& list) const {
    std::vector<std::wstring> result;
    for (const auto& f : list.files_copy()) result.push_back(f.path);
    return result;
  }

  // gtest builds a new fixture for each test, so no list file carries over from one test to the
  // next.
  TempDir dir_;
};

TEST_F(RecentFilesTest, TheNewestComeFirstAndThirtyAreKept) {
  RecentFiles list;
  list.load(list_file());
  std::vector<std::wstring> added;
  // 31 songs are one more than the list holds, so song0, the oldest, has to fall out.
  for (int i = 0; i < 31; ++i) {
    added.push_back(song("song" + std::to_string(i) + ".yss"));
    list.Add({L"song " + std::to_wstring(i), added.back(), false});
  }
  // Reading backwards from the end gives song30 down to song1.
  std::vector<std::wstring> expected(added.rbegin(), added.rbegin() + 30);
  EXPECT_EQ(paths(list), expected);

  RecentFiles again;
  again.load(list_file());
  EXPECT_EQ(paths(again), expected);
  EXPECT_EQ(again.files_copy().front().name, L"song 30");
}

TEST_F(RecentFilesTest, AddingMovesReplacesOrDropsAnEntry) {
  RecentFiles list;
  list.load(list_file());
  // "a.yss" and "A.yss" differ only in case and are separate files on Linux, so adding the second
  // must make a third entry, not replace the first.
  const std::wstring a = song("a.yss"), b = song("b.yss"), upper = song("A.yss");
  list.Add({L"a", a, false});
  list.Add({L"b", b, false});
  list.Add({L"A", upper, false});
  EXPECT_EQ(paths(list), (std::vector<std::wstring>{upper, b, a}));

  // The same path again moves to the front with its new name and flag; the list does not grow.
  list.Add({L"renamed", a, true});
  EXPECT_EQ(paths(list), (std::vector<std::wstring>{a, upper, b}));
  EXPECT_EQ(list.files_copy().front().name, L"renamed");
  EXPECT_TRUE(list.files_copy().front().readonly);

  // A path whose file is gone is removed, not added, and the file is still rewritten.
  fs::remove(dir_ / "b.yss");
  list.Add({L"b", b, false});
  EXPECT_EQ(paths(list), (std::vector<std::wstring>{a, upper}));
  RecentFiles again;
  again.load(list_file());
  EXPECT_EQ(paths(again), (std::vector<std::wstring>{a, upper}));
}

TEST_F(RecentFilesTest, TheFileIsIndentedJsonInListOrder) {
  RecentFiles list;
  list.load(list_file());
  const std::wstring a = song("a.yss");
  // The quotes in the name make the writer escape them inside the JSON string.
  const std::wstring b = song("b \"x\".yss");
  list.Add({L"a", a, false});
  list.Add({L"b", b, true});
  const std::string folder = dir_.path().string();
  std::string escaped;
  // The writer puts a backslash before every slash, so a folder /tmp/x is expected as \/tmp\/x.
  for (char c : folder) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  EXPECT_EQ(read_file(dir_ / "creator_recent_files.json"),
            "{\n"
            "  \"recent_files\": [\n"
            "    {\n"
            "      \"name\": \"b\",\n"
            "      \"path\": \"" + escaped + "\\/b \\\"x\\\".yss\",\n"
            "      \"readonly\": true\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"a\",\n"
            "      \"path\": \"" + escaped + "\\/a.yss\",\n"
            "      \"readonly\": false\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST_F(RecentFilesTest, LoadingTakesWhatItCanRead) {
  const std::wstring a = song("a.yss");
  const std::string a8 = to_utf8(a);
  struct Case {
    std::string text;
    std::vector<std::wstring> names;
    // True only for text that does not parse; valid JSON of the wrong shape gives an empty list
    // without a log line.
    bool logged;
  };
  // In the second case three entries yield one: the string "yes" does not count as a true flag,
  // the number 7 is skipped, and the entry without a file is dropped.
  const Case cases[] = {
      // No name and no flag: the file name without its extension, not read-only.
      {R"({"recent_files":[{"path":")" + a8 + R"("}]})", {L"a"}, false},
      {R"({"recent_files":[{"name":"mine","path":")" + a8 + R"(","readonly":"yes"},7,{"name":"gone","path":"/nowhere/x.yss"}]})",
       {L"mine"}, false},
      {R"({"recent_files":3})", {}, false},
      {R"(["recent_files"])", {}, false},
      {"not json", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(dir_ / "creator_recent_files.json", c.text);
    RecentFiles list;
    // Made anew for each case, before load(), so an error logged by one case cannot count for
    // another.
    LogCapture log;
    list.load(list_file());
    std::vector<std::wstring> names;
    for (const auto& f : list.files_copy()) {
      names.push_back(f.name);
      EXPECT_FALSE(f.readonly);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(log.has("RecentFiles loading json error:"), c.logged);
    // The path is kept even when parsing fails.
    EXPECT_EQ(list.file_name, list_file());
  }
  // The entry of a deleted file is dropped from the list, but the file keeps it until an Add.
  write_file(dir_ / "creator_recent_files.json", R"({"recent_files":[{"name":"gone","path":"/nowhere/x.yss"}]})");
  RecentFiles list;
  list.load(list_file());
  EXPECT_TRUE(list.files_copy().empty());
  EXPECT_NE(read_file(dir_ / "creator_recent_files.json").find("gone"), std::string::npos);
}

TEST_F(RecentFilesTest, AWriteKilledOrFailingMidwayLeavesTheOldFileByteForByte) {
  RecentFiles list;
  list.load(list_file());
  list.Add({L"a", song("a.yss"), false});
  const std::wstring b = song("b.yss");
  // The callback tells the helper whether the write claimed success, which it reads from the log.
  yoreva::testing::expect_replaced_whole_or_not_at_all(dir_ / "creator_recent_files.json", [&](const fs::path& file) {
    // Setting file_name directly, without load(), redirects the write and keeps the entries
    // already in memory.
    list.file_name = from_utf8(file.string());
    LogCapture log;
    list.Add({L"b", b, false});
    return !log.has("Cannot write");
  });
  // The list in memory is up to date, and the next Add writes it whole.
  list.file_name = list_file();
  // The earlier calls already put b in the list, so this moves it to the front and does not
  // duplicate it.
  list.Add({L"b", b, false});
  RecentFiles again;
  again.load(list_file());
  EXPECT_EQ(paths(again), paths(list));
  EXPECT_EQ(paths(list).front(), b);
}

TEST_F(RecentFilesTest, NothingIsWrittenBeforeLoad) {
  RecentFiles list;
  list.Add({L"a", song("a.yss"), false});
  EXPECT_EQ(list.files_copy().size(), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "creator_recent_files.json"));
}

}  // namespace
}  // namespace yoreva::app
