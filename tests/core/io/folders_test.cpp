/*
 * Exercises the containers that reach entries on disk: folders, temporary folders and files,
 * sub-containers and the absolute-path container. Entries pair a container with a path, so the
 * checks go through both the container's own methods and the entry's. Results are compared with
 * the real file system as well as read back through the container, so a fault shared by reading
 * and writing still shows. Lifetime tests keep a path and an open stream beyond the scope of the
 * container, then look for the file before and after the stream is closed.
 */
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceSub.h"
#include "core/io/ResourceZip.h"
#include "core/io/TemporaryResource.h"
#include "support/DiskFaults.h"
#include "support/TempDir.h"
#include "tests/core/io/IoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace yoreva::core {
namespace {

namespace fs = boost::filesystem;
using namespace yoreva::core::testing;
using yoreva::testing::read_file;
using yoreva::testing::TempDir;
using yoreva::testing::write_file;

// Directory iteration has no defined order, so lists read from disk are sorted before they are
// compared. The argument is taken by value, which leaves the caller's list as it was.
std::vector<std::wstring> sorted(std::vector<std::wstring> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// GoogleTest builds a new fixture for every test, so each one starts with its own dir_ and files
// from one test cannot reach another.
class FoldersTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST(ResourceBase, EntriesAndTheBaseBehaviour) {
  EXPECT_EQ(ResourceEntry().get_input_stream(), nullptr);
  auto a = std::make_shared<ResourceDir>(L"/a");
  auto b = std::make_shared<ResourceDir>(L"/b");
  // The second path is built from the first character of "xy", so equality must come from the
  // content "x" and not from a shared literal.
  EXPECT_EQ(ResourceEntry(a, L"x"), ResourceEntry(a, std::wstring(L"xy", 1)));
  EXPECT_NE(ResourceEntry(a, L"x"), ResourceEntry(b, L"x"));
  // Which container sorts first is left open. One of the two must, or an ordered set or map would
  // take the two entries for the same key.
  EXPECT_TRUE(ResourceEntry(a, L"x") < ResourceEntry(b, L"x") || ResourceEntry(b, L"x") < ResourceEntry(a, L"x"));
  // Paths compare as UTF-16 code units: "Z" before "a", a supplementary character before U+FFFD.
  EXPECT_TRUE(ResourceEntry(a, L"Z") < ResourceEntry(a, L"a"));
  // U+1F600 is the pair D83D DE00 in UTF-16, and D83D is below FFFD. Where wchar_t has 32 bits, a
  // plain wstring comparison would give the opposite order, as 1F600 is above FFFD.
  EXPECT_TRUE(ResourceEntry(a, L"\U0001F600") < ResourceEntry(a, L"\uFFFD"));
  EXPECT_FALSE(ResourceEntry(a, L"\uFFFD") < ResourceEntry(a, L"\U0001F600"));
  // Both characters share the high surrogate D83D, so the low ones decide: DE00 against DE01.
  EXPECT_LT(compare_utf16(L"\U0001F600", L"\U0001F601"), 0);
  EXPECT_LT(compare_utf16(L"ab", L"abc"), 0);
  EXPECT_EQ(compare_utf16(L"abc", L"abc"), 0);

  // The base behaviour: no output stream of a temporary file, nothing to write out for a folder.
  TempDir dir;
  const ResourceEntry temp = TemporaryResource::create(wide(dir.path()));
  ASSERT_TRUE(temp.resource);
  EXPECT_EQ(temp.resource->get_output_stream(temp.path), nullptr);
  EXPECT_FALSE(temp.resource->add_entry(L"x", bytes("x")));
  EXPECT_TRUE(temp.resource->filelist(L"").empty());
  ResourceDir folder(wide(dir.path()));
  EXPECT_TRUE(folder.write_out({}));
  EXPECT_EQ(folder.get_output_stream(L"x"), nullptr);
}

TEST_F(FoldersTest, FolderContainer) {
  ResourceDir folder(wide(dir_.path()));
  EXPECT_EQ(folder.location(), ResourceEntry(ResourceAbsolute::instance(), wide(dir_.path())));
  EXPECT_TRUE(folder.add_entry(L"files/deeper/a.png", bytes("picture")));
  EXPECT_EQ(read_file(dir_ / "files/deeper/a.png"), "picture");
  EXPECT_TRUE(folder.add_entry(L"files\\b.png", bytes("bee")));
  EXPECT_EQ(entry_bytes(folder, L"files/b.png"), "bee");
  EXPECT_EQ(entry_bytes(folder, L"files\\b.png"), "bee");
  EXPECT_EQ(entry_bytes(folder, L"missing"), "<none>");
  EXPECT_EQ(entry_bytes(folder, L"files"), "<failed>");  // a folder exists but is no file
  // Listing goes one level deep and keeps the path from the container's root: files/deeper
  // appears, but the a.png within it does not.
  EXPECT_EQ(sorted(folder.filelist(L"files")), (std::vector<std::wstring>{L"files/b.png", L"files/deeper"}));
  EXPECT_TRUE(folder.is_directory(L"files/deeper"));
  // The empty name stands for the container's own root.
  EXPECT_TRUE(folder.is_directory(L""));
  EXPECT_FALSE(folder.is_directory(L"files/b.png"));

  // Replacing a file replaces it whole; a failed stream adds nothing.
  EXPECT_TRUE(folder.add_entry(L"files/b.png", bytes("b")));
  // The new content is shorter on purpose: writing "b" over "bee" without truncation would still
  // read "bee".
  EXPECT_EQ(entry_bytes(folder, L"files/b.png"), "b");
  auto failed = bytes("never");
  failed->setstate(std::ios::failbit);
  EXPECT_FALSE(folder.add_entry(L"failed.png", std::move(failed)));
  EXPECT_FALSE(fs::exists(dir_ / "failed.png"));
  // An empty entry yields no input stream, so there is nothing to add.
  EXPECT_FALSE(folder.add_entry(L"none.png", ResourceEntry()));

  LogCapture log;
  EXPECT_TRUE(folder.filelist(L"nothing").empty());
  EXPECT_TRUE(log.has("Iterating dirctory error:"));
}

TEST_F(FoldersTest, FolderNamesStayInside) {
  fs::create_directories(dir_ / "inside");
  // The file really exists one level above the container, so a null stream below means that the
  // name was refused, not that the file was missing. For example, a/../../secret goes into a, back
  // to inside, then up to dir_ and its secret.
  write_file(dir_ / "secret", "outside");
  ResourceDir folder(wide(dir_ / "inside"));
  ResourceSub sub(ResourceEntry(ResourceAbsolute::instance(), wide(dir_ / "inside")));
  LogCapture log;
  for (const Resource* r : std::initializer_list<const Resource*>{&folder, &sub}) {
    for (const auto* name : {L"../secret", L"a/../../secret", L"..\\secret", L"/etc/passwd", L"\\etc\\passwd"}) {
      EXPECT_EQ(r->get_input_stream(name), nullptr) << to_utf8(name);
      EXPECT_FALSE(r->is_directory(name));
    }
    EXPECT_TRUE(r->filelist(L"..").empty());
  }
  EXPECT_FALSE(folder.add_entry(L"../written", bytes("x")));
  EXPECT_FALSE(sub.add_entry(L"../written", bytes("x")));
  EXPECT_FALSE(folder.add_entry(L"/tmp/written", bytes("x")));
  EXPECT_FALSE(fs::exists(dir_ / "written"));
  EXPECT_TRUE(log.has("[resource] entry name leaves its container: ../secret"));
  // Names with dots that are not ".." parts are ordinary names.
  EXPECT_TRUE(folder.add_entry(L"..a/b..", bytes("dots")));
  EXPECT_EQ(entry_bytes(folder, L"..a/b.."), "dots");
}

TEST_F(FoldersTest, TemporaryFolderVanishesWithItsLastHolder) {
  std::wstring path;
  // Declared outside the block so that the stream outlives temp and becomes the last holder of the
  // folder.
  std::unique_ptr<std::istream> open;
  {
    auto temp = TemporaryResourceDir::create(wide(dir_.path()));
    path = temp->folder();
    EXPECT_EQ(fs::path(to_utf8(path)).filename().string().substr(0, 4), "yrs_");
    // The prefix "yrs_" takes 4 characters and the rest of the name 32, 36 in all.
    EXPECT_EQ(fs::path(to_utf8(path)).filename().string().size(), 4u + 32u);
    EXPECT_TRUE(fs::is_directory(to_utf8(path)));
    EXPECT_EQ(temp->location(), ResourceEntry(temp, L""));
    EXPECT_TRUE(temp->add_entry(L"files/a/b.png", bytes("deep")));
    EXPECT_TRUE(temp->add_entry(L"files/c.png", ResourceEntry(temp, L"files/a/b.png")));
    EXPECT_EQ(sorted(temp->filelist(L"files")), (std::vector<std::wstring>{L"files/a", L"files/c.png"}));
    open = temp->get_input_stream(L"files/c.png");
  }
  // The open stream holds the folder.
  EXPECT_TRUE(fs::exists(to_utf8(path)));
  std::ostringstream got;
  got << open->rdbuf();
  // Reading is checked apart from existence, since POSIX lets an open file be read even after its
  // name is removed.
  EXPECT_EQ(got.str(), "deep");
  open.reset();
  EXPECT_FALSE(fs::exists(to_utf8(path)));

  // A base folder that cannot hold it: the object exists, reads find nothing, and its first
  // addition creates the folder.
  write_file(dir_ / "file", "x");
  LogCapture log;
  auto broken = TemporaryResourceDir::create(wide(dir_ / "file" / "sub"));
  EXPECT_TRUE(log.has("Creating temp dir "));
  EXPECT_EQ(broken->get_input_stream(L"x"), nullptr);
  EXPECT_FALSE(broken->add_entry(L"x", bytes("x")));
  EXPECT_TRUE(log.has("create_directories error: "));
}

TEST_F(FoldersTest, TemporaryFile) {
  // Unlike the temporary folder, a temporary file that cannot be made gives an entry without a
  // container, so callers test entry.resource.
  EXPECT_FALSE(TemporaryResource::create(wide(dir_ / "missing")).resource);
  write_file(dir_ / "plain", "x");
  EXPECT_FALSE(TemporaryResource::create(wide(dir_ / "plain")).resource);

  std::wstring path;
  std::unique_ptr<std::istream> open;
  {
    const ResourceEntry entry = TemporaryResource::create(wide(dir_.path()));
    ASSERT_TRUE(entry.resource);
    path = entry.path;
    EXPECT_EQ(fs::path(to_utf8(path)).parent_path(), dir_.path());
    EXPECT_EQ(fs::path(to_utf8(path)).filename().string().size(), 32u);
    EXPECT_EQ(entry.resource->location(), ResourceEntry(ResourceAbsolute::instance(), path));
    EXPECT_EQ(entry.get_input_stream(), nullptr);  // not written yet
    // An archive written at its path; any path asked gives the archive's bytes.
    ResourceZip zip(path);
    zip.add_entry(L"x", bytes("inner"));
    ASSERT_TRUE(zip.write_out({}));
    EXPECT_EQ(entry_bytes(*entry.resource, L"whatever"), read_file(to_utf8(path)));
    // Taken before the block ends: entry goes away there, and the stream alone must keep the file
    // until it is reset.
    open = entry.get_input_stream();
  }
  EXPECT_TRUE(fs::exists(to_utf8(path)));
  open.reset();
  EXPECT_FALSE(fs::exists(to_utf8(path)));
}

TEST_F(FoldersTest, SubContainers) {
  {
    ResourceZip zip(wide(dir_ / "pack.zip"));
    zip.add_entry(L"pictures/a.png", bytes("a"));
    zip.add_entry(L"pictures/more/b.png", bytes("b"));
    zip.add_entry(L"top.json", bytes("{}"));
    ASSERT_TRUE(zip.write_out({}));
  }
  auto zip = std::make_shared<ResourceZip>(wide(dir_ / "pack.zip"));
  ResourceSub sub(ResourceEntry(zip, L"pictures"));
  EXPECT_EQ(sub.location(), ResourceEntry(zip, L"pictures"));
  // The prefix is cut from the names and top.json, outside it, is not seen. The folder "more" was
  // never added itself; it follows from pictures/more/b.png.
  EXPECT_EQ(sub.filelist(L""), (std::vector<std::wstring>{L"a.png", L"more"}));
  // Names stay relative to the sub-container, not to the folder listed, so each can be passed
  // straight back to it.
  EXPECT_EQ(sub.filelist(L"more"), (std::vector<std::wstring>{L"more/b.png"}));
  EXPECT_EQ(entry_bytes(sub, L"more/b.png"), "b");
  EXPECT_TRUE(sub.is_directory(L"more"));
  EXPECT_FALSE(sub.is_directory(L"a.png"));
  EXPECT_TRUE(sub.add_entry(L"c.png", bytes("c")));
  // The addition went to the underlying archive, so it is the archive that is written out before
  // the bytes are read back.
  ASSERT_TRUE(zip->write_out({}));
  EXPECT_EQ(entry_bytes(*zip, L"pictures/c.png"), "c");

  // On a plain folder through the absolute-path container.
  fs::create_directories(dir_ / "library/sounds");
  write_file(dir_ / "library/sounds/kick.wav", "RIFF");
  write_file(dir_ / "library/banner.png", "png");
  ResourceSub folder(ResourceEntry(ResourceAbsolute::instance(), wide(dir_ / "library")));
  EXPECT_EQ(sorted(folder.filelist(L"")), (std::vector<std::wstring>{L"banner.png", L"sounds"}));
  EXPECT_EQ(folder.filelist(L"sounds"), (std::vector<std::wstring>{L"sounds/kick.wav"}));
  EXPECT_EQ(entry_bytes(folder, L"sounds/kick.wav"), "RIFF");

  // Braces are needed: with parentheses this line would declare a function. The container has no
  // parent to ask, and reads must still answer with nothing.
  const ResourceSub orphan{ResourceEntry()};
  EXPECT_EQ(orphan.get_input_stream(L"x"), nullptr);
  EXPECT_TRUE(orphan.filelist(L"").empty());
  EXPECT_FALSE(orphan.is_directory(L"x"));
}

TEST_F(FoldersTest, AWriteKilledOrFailingMidwayLeavesTheOldEntryByteForByte) {
  ResourceDir folder(wide(dir_.path()));
  // Old and new content differ in both length and bytes, 5000 against 200000, so a mixture of the
  // two matches neither.
  ASSERT_TRUE(folder.add_entry(L"files/kick.wav", bytes(random_bytes(5000, 1))));
  yoreva::testing::expect_replaced_whole_or_not_at_all(dir_ / "files" / "kick.wav", [&](const fs::path& file) {
    return folder.add_entry(L"files/" + wide(file.filename()), bytes(random_bytes(200000, 2)));
  });
}

// A writer killed midway runs no destructor, and the temporary folder that it made goes all the same.
TEST_F(FoldersTest, AWriterKilledMidwayLeavesNoTemporaryFolderBehind) {
  // A killed writer cannot return anything, so it leaves the path of its folder in this file. The
  // file lies in dir_, outside the folder that must vanish.
  const fs::path note = dir_ / "made.txt";
  EXPECT_TRUE(yoreva::testing::killed_while_writing(100, [&] {
    const TempDir made;
    write_file(note, made.path().string());
    write_file(made / "big", std::string(200, 'x'));
  }));
  const std::string made = read_file(note);
  // Without this check an empty note would pass the next one, since an empty path does not exist
  // either.
  ASSERT_FALSE(made.empty());
  EXPECT_FALSE(fs::exists(made)) << made;
  boost::system::error_code ec;
  // Clears up if the expectation above failed; the error_code overload does not throw.
  fs::remove_all(made, ec);
}

TEST_F(FoldersTest, AbsolutePaths) {
  const auto& abs = ResourceAbsolute::instance();
  // Folders are located in this container, but it lies in no other, so the chain of locations ends
  // here.
  EXPECT_EQ(abs->location(), ResourceEntry());
  write_file(dir_ / "f", "file");
  EXPECT_EQ(entry_bytes(*abs, wide(dir_ / "f")), "file");
  EXPECT_EQ(entry_bytes(*abs, wide(dir_ / "missing")), "<none>");
  EXPECT_TRUE(abs->is_directory(wide(dir_.path())));
  EXPECT_FALSE(abs->is_directory(wide(dir_ / "f")));
  // Entry names here are absolute paths, so the listing gives full paths too.
  EXPECT_EQ(abs->filelist(wide(dir_.path())), std::vector<std::wstring>{wide(dir_ / "f")});

  auto out = abs->get_output_stream(wide(dir_ / "no-such-folder" / "x"));
  ASSERT_NE(out, nullptr);
  // Failure to open shows in the stream's state, not as a null pointer, so callers must test the
  // stream itself.
  EXPECT_FALSE(*out);
  auto ok = abs->get_output_stream(wide(dir_ / "f"));
  *ok << "new";
  // Destroying the stream flushes and closes it; before that, "new" could still sit in its buffer.
  ok.reset();
  EXPECT_EQ(read_file(dir_ / "f"), "new");

  // Replacing a file keeps its permissions and leaves nothing beside it.
  ::chmod((dir_ / "f").c_str(), 0640);
  // The last argument is the length in bytes: "replaced" has 8.
  EXPECT_TRUE(abs->replace_file(wide(dir_ / "f"), "replaced", 8));
  EXPECT_EQ(read_file(dir_ / "f"), "replaced");
  EXPECT_EQ(fs::status(dir_ / "f").permissions(), fs::perms(0640));
  // Only f may be listed; a working file left by the replacement would make it 2.
  EXPECT_EQ(abs->filelist(wide(dir_.path())).size(), 1u);
  LogCapture log;
  EXPECT_FALSE(abs->replace_file(wide(dir_ / "no-such-folder" / "x"), "x", 1));
  EXPECT_TRUE(log.has("Cannot write "));
}

}  // namespace
}  // namespace yoreva::core
