#include "common/util/Digest.h"
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceLocator.h"
#include "core/io/ResourceSub.h"
#include "core/io/ResourceZip.h"
#include "support/TempDir.h"
#include "tests/core/io/IoTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace yoreva::core {
namespace {

namespace fs = boost::filesystem;
using namespace yoreva::core::testing;
using yoreva::testing::read_file;
using yoreva::testing::TempDir;
using yoreva::testing::write_file;

const std::wstring kZeroName = L"files/0000000000000000000000000000000000000000";

class LocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResourceZip zip(wide(dir_ / "yoreva.resource"));
    zip.add_entry(L"ui/sound_tip.png", bytes("tip"));
    zip.add_entry(L"packs/inner.zip", std::make_unique<std::istringstream>(inner_archive()));
    ASSERT_TRUE(zip.write_out({}));
    ResourceLocator::instance().set_root(load_resource(wide(dir_ / "yoreva.resource")));
    ASSERT_TRUE(ResourceLocator::instance().root());
  }
  void TearDown() override { ResourceLocator::instance().set_root(nullptr); }

  std::string inner_archive() {
    ResourceZip zip(wide(dir_ / "inner.zip"));
    zip.add_entry(L"a.txt", bytes("inner a"));
    EXPECT_TRUE(zip.write_out({}));
    return read_file(dir_ / "inner.zip");
  }

  TempDir dir_;
};

TEST_F(LocatorTest, Resolving) {
  auto& locator = ResourceLocator::instance();
  const auto root = locator.root();
  auto base = std::make_shared<ResourceDir>(wide(dir_.path()));

  EXPECT_EQ(locator.resolve(L"res:ui/sound_tip.png", base), ResourceEntry(root, L"ui/sound_tip.png"));
  EXPECT_EQ(entry_bytes(locator.resolve(L"res:ui/sound_tip.png", nullptr)), "tip");
  EXPECT_EQ(locator.resolve(L"res:", nullptr), ResourceEntry(root, L""));
  EXPECT_EQ(open_resource(locator.resolve(L"res:", nullptr)), root);
  EXPECT_EQ(locator.resolve(L"RES:x", base), ResourceEntry(base, L"RES:x"));
  EXPECT_EQ(locator.resolve(L"contents.json", base), ResourceEntry(base, L"contents.json"));
  EXPECT_EQ(locator.resolve(L"contents.json", nullptr), ResourceEntry(nullptr, L"contents.json"));

  // A path the user picked resolves as it is.
  write_file(dir_ / "picked.png", "picked");
  const std::wstring picked = wide(dir_ / "picked.png");
  EXPECT_EQ(locator.resolve(picked, nullptr, PathOrigin::User), ResourceEntry(ResourceAbsolute::instance(), picked));
  EXPECT_EQ(locator.resolve(wide(dir_ / "missing.png"), nullptr, PathOrigin::User), ResourceEntry());
  EXPECT_EQ(locator.resolve(L"relative.png", base, PathOrigin::User), ResourceEntry(base, L"relative.png"));

  // A path from a document never leaves its container.
  LogCapture log;
  for (const auto* path : {L"/etc/passwd", L"\\etc\\passwd", L"C:\\Users\\a.png", L"../song/a.png",
                           L"files/../../a.png", L"res:../x", L"res:/etc/passwd"}) {
    EXPECT_EQ(locator.resolve(path, base), ResourceEntry()) << to_utf8(path);
  }
  EXPECT_EQ(locator.resolve(picked, base), ResourceEntry());
  EXPECT_TRUE(log.has("[resource] path of a document refused: /etc/passwd"));

  // A "res:" path while there is no root.
  locator.set_root(nullptr);
  EXPECT_EQ(locator.resolve(L"res:ui/sound_tip.png", base), ResourceEntry(nullptr, L"ui/sound_tip.png"));
  EXPECT_EQ(open_resource(locator.resolve(L"res:ui/sound_tip.png", base)), nullptr);
}

TEST_F(LocatorTest, Opening) {
  // An archive inside the resource archive.
  const auto inner = load_resource(L"res:packs/inner.zip");
  ASSERT_TRUE(inner);
  EXPECT_EQ(entry_bytes(ResourceEntry(inner, L"a.txt")), "inner a");
  EXPECT_EQ(inner->location(), ResourceEntry(ResourceLocator::instance().root(), L"packs/inner.zip"));

  // A folder of an archive and a folder on disk open as sub-containers.
  const auto ui = load_resource(L"res:ui");
  ASSERT_TRUE(std::dynamic_pointer_cast<ResourceSub>(ui));
  EXPECT_EQ(ui->filelist(L""), std::vector<std::wstring>{L"sound_tip.png"});
  fs::create_directories(dir_ / "library");
  write_file(dir_ / "library" / "kick.wav", "RIFF");
  const auto library = load_resource(wide(dir_ / "library"));
  ASSERT_TRUE(std::dynamic_pointer_cast<ResourceSub>(library));
  EXPECT_EQ(library->filelist(L""), std::vector<std::wstring>{L"kick.wav"});

  // A text file, a missing file and an entry without a container open as nothing.
  write_file(dir_ / "notes.txt", "notes");
  EXPECT_EQ(load_resource(wide(dir_ / "notes.txt")), nullptr);
  EXPECT_EQ(load_resource(wide(dir_ / "missing.zip")), nullptr);
  EXPECT_EQ(open_resource(ResourceEntry(nullptr, L"x")), nullptr);
  int calls = 0;
  EXPECT_TRUE(open_resource(ResourceEntry(ResourceAbsolute::instance(), wide(dir_ / "inner.zip")),
                            [&](int, int) { ++calls; }));
  EXPECT_EQ(calls, 1);
}

TEST_F(LocatorTest, MediaStore) {
  EXPECT_EQ(files_path(L"abc"), L"files/abc");
  write_file(dir_ / "picture.png", "a picture");
  write_file(dir_ / "empty.png", "");
  const ResourceEntry picture(ResourceAbsolute::instance(), wide(dir_ / "picture.png"));
  Sha1Digest digest{};
  const std::wstring name = L"files/" + sha1_to_hex(sha1_of_buffer(digest, "a picture", 9));

  auto zip = std::make_shared<ResourceZip>(wide(dir_ / "song.zip"));
  const ResourceEntry first = copy_into_resource(picture, zip);
  EXPECT_EQ(first, ResourceEntry(zip, name));
  EXPECT_EQ(copy_into_resource(picture, zip), first);
  EXPECT_EQ(copy_into_resource(ResourceEntry(ResourceAbsolute::instance(), wide(dir_ / "empty.png")), zip),
            ResourceEntry(zip, kZeroName));
  ASSERT_TRUE(zip->write_out({}));
  EXPECT_EQ(ResourceZip(wide(dir_ / "song.zip")).filelist(L"files").size(), 1u);  // an empty entry is not read back
  EXPECT_EQ(entry_bytes(first), "a picture");
  // An entry already in the target is returned as it is, whatever its name.
  EXPECT_EQ(copy_into_resource(ResourceEntry(zip, L"odd-name"), zip), ResourceEntry(zip, L"odd-name"));

  // From archive to archive the data are copied raw; into a folder the bytes are written.
  auto other = std::make_shared<ResourceZip>(wide(dir_ / "other.zip"));
  EXPECT_EQ(copy_into_resource(first, other).path, first.path);
  ASSERT_TRUE(other->write_out({}));
  EXPECT_EQ(entry_bytes(ResourceEntry(other, first.path)), "a picture");
  auto folder = std::make_shared<ResourceDir>(wide(dir_ / "unsaved"));
  const ResourceEntry in_folder = copy_into_resource(first, folder);
  EXPECT_EQ(in_folder, ResourceEntry(folder, first.path));
  EXPECT_EQ(read_file(dir_ / "unsaved" / to_utf8(first.path)), "a picture");
}

// A stream that fails after some bytes.
class BrokenSource : public Resource {
 public:
  ResourceEntry location() const override { return {}; }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring&) const override {
    struct Buffer : std::streambuf {
      char data[100] = {};
      bool given = false;
      int_type underflow() override {
        if (given) throw std::ios_base::failure("disk error");
        given = true;
        setg(data, data, data + sizeof data);
        return traits_type::to_int_type(data[0]);
      }
    };
    struct Stream : std::istream {
      Stream() : std::istream(&buffer) {}
      Buffer buffer;
    };
    return std::make_unique<Stream>();
  }
};

TEST_F(LocatorTest, MediaStoreFailures) {
  auto folder = std::make_shared<ResourceDir>(wide(dir_ / "target"));
  LogCapture log;
  // A source that cannot be read to its end is never named by a digest of its first bytes.
  EXPECT_EQ(copy_into_resource(ResourceEntry(std::make_shared<BrokenSource>(), L"x"), folder), ResourceEntry());
  EXPECT_TRUE(log.has("[resource] cannot read x to its end"));
  EXPECT_FALSE(fs::exists(dir_ / "target"));
  // A missing source, a source without a container, and no target.
  EXPECT_EQ(copy_into_resource(ResourceEntry(ResourceAbsolute::instance(), wide(dir_ / "missing")), folder),
            ResourceEntry());
  EXPECT_EQ(copy_into_resource(ResourceEntry(), folder), ResourceEntry());
  write_file(dir_ / "p.png", "p");
  const ResourceEntry p(ResourceAbsolute::instance(), wide(dir_ / "p.png"));
  EXPECT_EQ(copy_into_resource(p, nullptr), ResourceEntry());
  // A target that refuses the entry: a folder whose parent cannot be made.
  write_file(dir_ / "blocker", "x");
  auto blocked = std::make_shared<ResourceDir>(wide(dir_ / "blocker" / "inside"));
  EXPECT_EQ(copy_into_resource(p, blocked), ResourceEntry());
  EXPECT_TRUE(log.has("could not be stored as files/"));
  // An archive whose source entry is only pending cannot copy it.
  auto pending = std::make_shared<ResourceZip>(wide(dir_ / "pending.zip"));
  pending->add_entry(L"x", bytes("x"));
  auto target = std::make_shared<ResourceZip>(wide(dir_ / "t.zip"));
  EXPECT_EQ(copy_into_resource(ResourceEntry(pending, L"x"), target), ResourceEntry());
}

}  // namespace
}  // namespace yoreva::core
