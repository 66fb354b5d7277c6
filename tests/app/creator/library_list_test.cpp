// The library list files: what a list reads as, what it writes back, the packs of older lists
// moved under their digest, and entries that would reach outside the library folder.
#include "app/creator/LibraryList.h"
#include "tests/app/creator/SourceFixtures.h"
#include "tests/app/creator/fuzz/LibraryListsFuzz.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::read_file;
using yoreva::testing::write_file;

// Forty hex digits, the length of a SHA-1 digest. No file of this name is made in the library, so
// the tests that use it also show that an entry already named by a digest is accepted without its
// pack being present.
const std::string kHex(40, 'a');

class LibraryListTest : public ::testing::Test {
 protected:
  LibraryListTest() { fs::create_directories(library); }
  std::wstring dir() const { return library.wstring(); }
  std::wstring in_library(const std::string& name) const { return (library / name).wstring(); }

  // The folder path is initialised from `temp`, so `temp` has to be declared first. The
  // constructor's body runs after both and can create the folder.
  yoreva::testing::TempDir temp;
  fs::path library = temp / "yip";
  yoreva::testing::LogCapture log;
};

TEST_F(LibraryListTest, ListsReadAsTheirAcceptedEntriesAndWriteBackInOneSortedLine) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::pair<int, std::wstring>> read;  // type, path
    std::string written;
  };
  // The keys stand in alphabetical order, as picojson writes them, so the same text can serve as
  // input and as expected output.
  const std::string pack = R"({"name":"Pack","path":")" + kHex + R"(","type":"library"})";
  // Type 2 is a library pack and 3 a user folder. In the duplicates row the JSON path /home\me
  // becomes /home/me, and the two folder entries then collapse into one. The writer escapes
  // slashes, hence \/ in the expected text.
  const std::vector<Case> cases = {
      {"one pack", R"({"image_list":[)" + pack + "]}", {{2, in_library(kHex)}}, R"({"image_list":[)" + pack + "]}"},
      {"application entries vanish", R"({"image_list":[{"name":"A","path":"x","type":"application"},)" + pack + "]}",
       {{2, in_library(kHex)}}, R"({"image_list":[)" + pack + "]}"},
      {"a pack and a folder, duplicates once",
       R"({"image_list":[)" + pack + "," + pack +
           R"(,{"path":"/home\\me","type":"user"},{"name":"","path":"/home/me","type":"user"}]})",
       {{2, in_library(kHex)}, {3, L"/home/me"}},
       R"({"image_list":[)" + pack + R"(,{"name":"","path":"\/home\/me","type":"user"}]})"},
      {"unknown types, empty paths and other values", R"({"image_list":[{"path":"x"},{"type":"library"},3,"s"]})",
       {}, R"({"image_list":[]})"},
      {"a root without the key", R"({"sound_list":[]})", {}, R"({"image_list":[]})"},
      {"not an object", R"([1,2])", {}, R"({"image_list":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<YIP> entries = read_library_list<YIP>(c.text, dir());
    std::vector<std::pair<int, std::wstring>> read;
    for (const YIP& e : entries) read.emplace_back(e.type, e.path);
    EXPECT_EQ(read, c.read);
    // The digest is taken from the entry's path, not computed, as there is no file to read.
    if (!entries.empty() && entries[0].type == 2) {
      EXPECT_EQ(entries[0].hash, kHex);
    }
    EXPECT_EQ(write_library_list(entries, dir()), c.written);
  }
}

// Only the exact word "descend" gives 1. Upper case and a missing key both give 0, which is
// written back as "ascend", so a list can come out with keys that it did not have.
TEST_F(LibraryListTest, SoundListsKeepTheirSortOrder) {
  const std::string text = R"({"sound_list":[{"path":"/a","sort":"descend","type":"user"},)"
                           R"({"path":"/b","sort":"DESCEND","type":"user"},{"path":"/c","type":"user"}]})";
  const std::vector<YSP> entries = read_library_list<YSP>(text, dir());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].sort, 1);
  EXPECT_EQ(entries[1].sort, 0);
  EXPECT_EQ(entries[2].sort, 0);
  EXPECT_EQ(write_library_list(entries, dir()),
            R"({"sound_list":[{"name":"","path":"\/a","sort":"descend","type":"user"},)"
            R"({"name":"","path":"\/b","sort":"ascend","type":"user"},)"
            R"({"name":"","path":"\/c","sort":"ascend","type":"user"}]})");
}

// The path here is a file name and no digest, which is what makes the reader hash the pack and
// rename it. Reading a list can therefore change the library folder, and the entry without a name
// gets the old file name.
TEST_F(LibraryListTest, APackOfAnOlderListMovesUnderItsDigestAndTakesItsFileName) {
  const std::string bytes = testing::zip_bytes({{"a.png", "x"}});
  write_file(library / "old.yip", bytes);
  const std::vector<YIP> entries =
      read_library_list<YIP>(R"({"image_list":[{"path":"old.yip","type":"library"}]})", dir());
  ASSERT_EQ(entries.size(), 1u);
  const std::string hex = testing::hex_of(bytes);
  EXPECT_EQ(entries[0].hash, hex);
  EXPECT_EQ(entries[0].name, L"old.yip");
  EXPECT_EQ(entries[0].path, in_library(hex));
  // Moved, not copied: the old name is gone and the bytes are found under the digest.
  EXPECT_FALSE(fs::exists(library / "old.yip"));
  EXPECT_EQ(read_file(library / hex), bytes);

  // A missing old pack is dropped with its reason.
  EXPECT_TRUE(read_library_list<YIP>(R"({"image_list":[{"path":"gone.yip","type":"library"}]})", dir()).empty());
  EXPECT_TRUE(log.has("Library Import Error :  Failed to open the library file"));
}

TEST_F(LibraryListTest, LibraryEntriesOutsideTheLibraryFolderAreDroppedWithAnErrorAndTouchNothing) {
  write_file(temp / "x.yip", "outside");
  const std::string outside = (temp / "x.yip").string();
  // sub/x.yip lies below the library folder and is refused all the same: an entry has to be a
  // plain file name. The backslash path is escaped twice, once for C++ and once for JSON, and
  // reaches the reader as ..\x.yip.
  for (const std::string& path : {std::string("../x.yip"), outside, std::string("/srv/x.yip"),
                                  std::string("sub/x.yip"), std::string("..\\\\x.yip"), std::string("..")}) {
    SCOPED_TRACE(path);
    const std::vector<YIP> entries =
        read_library_list<YIP>(R"({"image_list":[{"path":")" + path + R"(","type":"library"}]})", dir());
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(log.has("Library entry outside the library folder refused: "));
  }
  // An old pack is normally moved into the library, so the outside file must keep its place and
  // content, and the library must stay empty.
  EXPECT_EQ(read_file(temp / "x.yip"), "outside");
  EXPECT_EQ(std::distance(fs::directory_iterator(library), fs::directory_iterator()), 0);

  // Nor is a group whose pack lies outside written.
  const std::vector<YIP> groups = {{2, temp.path().wstring() + L"/x.yip", L"X", ""}, {2, in_library(kHex), L"P", ""}};
  EXPECT_EQ(write_library_list(groups, dir()),
            R"({"image_list":[{"name":"P","path":")" + kHex + R"(","type":"library"}]})");
}

TEST_F(LibraryListTest, MalformedOrMissingListsReadEmpty) {
  EXPECT_TRUE(read_library_list<YIP>(R"({"image_list":[)", dir()).empty());
  EXPECT_TRUE(log.has("ItemSource loading json error:"));
  // A number that a double cannot hold makes the parser raise.
  EXPECT_TRUE(read_library_list<YSP>(R"({"sound_list":[{"path":"/a","type":"user","x":1E999}]})", dir()).empty());
  EXPECT_TRUE(log.has("ItemSource loading json error:number out of range"));
  // A missing file reads as an empty list, not as a failure the caller has to handle.
  EXPECT_TRUE(read_library_list_file<YIP>((temp / "none.json").wstring(), dir()).empty());
}

TEST_F(LibraryListTest, AListFileIsReplacedWholeOrNotAtAll) {
  const std::vector<YIP> entries = {{3, L"/home/me/Pictures", L"", ""}, {2, in_library(kHex), L"Pack", ""}};
  const fs::path file = temp / "image_list.json";
  write_file(file, R"({"image_list":[]})");
  // The helper chooses the target and the callback reports by its result whether the write
  // succeeded, so the callback must write to `target` and not to `file`.
  yoreva::testing::expect_replaced_whole_or_not_at_all(file, [&](const fs::path& target) {
    return write_library_list_file<YIP>(target.wstring(), dir(), entries);
  });
  // An ordinary write must work afterwards, and both entries must be read back.
  ASSERT_TRUE(write_library_list_file<YIP>(file.wstring(), dir(), entries));
  EXPECT_EQ(read_library_list_file<YIP>(file.wstring(), dir()).size(), 2u);
}

// The fuzzer's seeds go through its whole round; each is a list that the readers take entries from.
TEST(LibraryListFuzzSeeds, ReadWriteAndReadAgainAlike) {
  const fs::path seeds = fs::path(YOREVA_TEST_SOURCE_DIR) / "app/creator/fuzz/seeds";
  int count = 0;
  for (fs::directory_iterator it(seeds), end; it != end; ++it, ++count) {
    SCOPED_TRACE(it->path().string());
    const std::string bytes = read_file(it->path());
    fuzz::library_lists_one_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // A seed holds either images or sounds, so it is enough that one of the two readers finds an
    // entry.
    EXPECT_FALSE(read_library_list<YIP>(bytes, fuzz::kFuzzLibrary).empty() &&
                 read_library_list<YSP>(bytes, fuzz::kFuzzLibrary).empty());
  }
  // An exact count: adding or removing a seed means changing this number.
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace yoreva::app
