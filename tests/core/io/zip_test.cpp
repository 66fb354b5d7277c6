/*
 * Runs ResourceZip against real files in a temporary directory. The writing tests add entries,
 * call write_out and then usually load the result into a second ResourceZip, since a pending entry
 * cannot be read until it is written. The reading tests hand crafted bytes to load_raw and check
 * two separate things: which records the loader keeps, and which of the kept entries still fail
 * when they are opened. The failure tests compare the file on disk with bytes saved beforehand.
 * Expected random data is not kept but made again by calling random_bytes with the same size and
 * seed. A LogCapture has to exist before the call whose message it checks.
 */
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceZip.h"
#include "support/CountedAllocations.h"
#include "support/DiskFaults.h"
#include "support/TempDir.h"
#include "tests/core/io/IoTestSupport.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <iconv.h>
#include <sstream>
#include <thread>

namespace yoreva::core {
namespace {

using namespace yoreva::core::testing;
using yoreva::testing::CountedAllocations;
using yoreva::testing::read_file;
using yoreva::testing::TempDir;
using yoreva::testing::write_file;

class ZipTest : public ::testing::Test {
 protected:
  std::wstring path(const std::string& name) const { return wide(dir_ / name); }

  // Writes a crafted archive and loads it.
  std::unique_ptr<ResourceZip> load_raw(const std::string& archive) {
    // Each call overwrites raw.zip, and an archive reads its entries from the file after loading.
    // Finish reading the entries of one archive before calling this again in the same test.
    write_file(dir_ / "raw.zip", archive);
    return std::make_unique<ResourceZip>(path("raw.zip"));
  }

  // GoogleTest builds a new fixture object for each test, so two tests can use the same file name,
  // such as keep.zip, without meeting.
  TempDir dir_;
};

TEST_F(ZipTest, WrittenRecordsFollowTheFormatRules) {
  const std::string random = random_bytes(100, 1);
  const std::string text = text_bytes(20000);
  std::tm before{}, after{};
  // The clock is read before and after the write because the write may cross a two-second step, or
  // midnight. A record has to match one of the two readings.
  const std::time_t t0 = std::time(nullptr);
  localtime_r(&t0, &before);
  {
    ResourceZip zip(path("a.zip"));
    // The names are added out of sort order, and one uses a backslash, so the record checks below
    // show both the sorting and the change to "/".
    EXPECT_TRUE(zip.add_entry(L"alpha.json", bytes(text)));
    EXPECT_TRUE(zip.add_entry(L"Zeta.bin", bytes(random)));
    EXPECT_TRUE(zip.add_entry(L"files\\empty", bytes("")));
    EXPECT_TRUE(zip.add_entry(L"files/\u00e9t\u00e9.txt", bytes("summer")));
    std::vector<std::pair<int, int>> steps;
    EXPECT_TRUE(zip.write_out([&](int done, int total) { steps.emplace_back(done, total); }));
    // The callback runs once per entry with a count that starts at 1, and the empty entry counts
    // like the others.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  }
  const std::time_t t1 = std::time(nullptr);
  localtime_r(&t1, &after);
  // Hours start at bit 11, minutes at bit 5, and seconds are halved to fit five bits. 13:45:30
  // gives 13 * 2048 + 45 * 32 + 15 = 28079, and 13:45:31 gives the same number.
  const auto dos_time = [](const std::tm& t) { return unsigned(t.tm_hour * 2048 + t.tm_min * 32 + t.tm_sec / 2); };
  // tm_year counts from 1900 and tm_mon from 0, while the format counts years from 1980 and months
  // from 1.
  const auto dos_date = [](const std::tm& t) {
    return unsigned((t.tm_year + 1900 - 1980) * 512 + (t.tm_mon + 1) * 32 + t.tm_mday);
  };

  const std::string archive = read_file(dir_ / "a.zip");
  const auto records = read_central_records(archive);
  ASSERT_EQ(records.size(), 4u);
  // Sixteen-bit code-unit order: capitals before small letters.
  EXPECT_EQ(records[0].name, "Zeta.bin");
  EXPECT_EQ(records[1].name, "alpha.json");
  EXPECT_EQ(records[2].name, "files/empty");
  EXPECT_EQ(records[3].name, "files/\xc3\xa9t\xc3\xa9.txt");
  for (const auto& r : records) {
    EXPECT_EQ(r.made_by, 63u) << r.name;
    EXPECT_EQ(r.needed, 10u) << r.name;
    EXPECT_EQ(r.local_needed, 10u) << r.name;
    EXPECT_EQ(r.extra + r.comment + r.disk + r.inattr + r.exattr + r.local_extra, 0u) << r.name;
    // The format keeps these values twice, in the local header in front of the data and in the
    // central record. A reader may use either one, so they have to agree.
    EXPECT_EQ(r.local_method, r.method);
    EXPECT_EQ(r.local_crc, r.crc);
    EXPECT_EQ(r.local_compressed, r.compressed);
    EXPECT_EQ(r.local_uncompressed, r.uncompressed);
    EXPECT_TRUE(r.modtime == dos_time(before) || r.modtime == dos_time(after)) << r.modtime;
    EXPECT_TRUE(r.moddate == dos_date(before) || r.moddate == dos_date(after)) << r.moddate;
  }
  // Random bytes do not deflate smaller: stored as they are.
  EXPECT_EQ(records[0].method, 0u);
  EXPECT_EQ(records[0].compressed, 100u);
  EXPECT_EQ(records[0].crc, crc32(0, reinterpret_cast<const Bytef*>(random.data()), 100));
  EXPECT_EQ(records[1].method, 8u);
  EXPECT_LT(records[1].compressed, 20000u);
  EXPECT_EQ(records[2].method, 0u);
  EXPECT_EQ(records[2].compressed, 0u);
  // Only a name that is not ASCII says that it is UTF-8.
  EXPECT_EQ(records[0].flag, 0u);
  EXPECT_EQ(records[3].flag, 0x800u);

  ResourceZip back(path("a.zip"));
  EXPECT_EQ(entry_bytes(back, L"Zeta.bin"), random);
  EXPECT_EQ(entry_bytes(back, L"alpha.json"), text);
  EXPECT_EQ(entry_bytes(back, L"files\\\u00e9t\u00e9.txt"), "summer");
  // The empty entry is written, but an empty stored record is not taken on reading.
  EXPECT_EQ(entry_bytes(back, L"files/empty"), "<none>");
  EXPECT_EQ(back.filelist(L"files"), std::vector<std::wstring>{L"files/\u00e9t\u00e9.txt"});

  // A character that UTF-8 cannot hold is written as "?"; the name read back has the "?".
  ResourceZip odd(path("odd.zip"));
  odd.add_entry(std::wstring(L"lone") + wchar_t(0xD800), bytes("surrogate"));
  ASSERT_TRUE(odd.write_out({}));
  EXPECT_EQ(ResourceZip(path("odd.zip")).filelist(L""), std::vector<std::wstring>{L"lone?"});
}

TEST_F(ZipTest, ListingAndFolders) {
  ResourceZip zip(path("l.zip"));
  // "files-x" tests that a folder matches as a whole path component and not as a text prefix. It
  // also fixes the order: "-" is 0x2D and "/" is 0x2F, so "files-x/c" sorts ahead of "files/a".
  for (const auto* name : {L"contents.json", L"files/a", L"files/b", L"files-x/c", L"deep/er/d"}) {
    zip.add_entry(name, bytes("x"));
  }
  ASSERT_TRUE(zip.write_out({}));
  const ResourceZip back(path("l.zip"));
  // The object that wrote the file has to answer exactly like one that loaded it, so both go
  // through the same checks.
  for (const ResourceZip* z : std::initializer_list<const ResourceZip*>{&zip, &back}) {
    // In name order: "files-x/c" comes before "files/a".
    EXPECT_EQ(z->filelist(L""), (std::vector<std::wstring>{L"contents.json", L"deep", L"files-x", L"files"}));
    // Listed names are full paths from the root of the archive, not names relative to the folder,
    // and can be passed straight back to a lookup.
    EXPECT_EQ(z->filelist(L"files"), (std::vector<std::wstring>{L"files/a", L"files/b"}));
    EXPECT_EQ(z->filelist(L"deep\\er"), (std::vector<std::wstring>{L"deep/er/d"}));
    EXPECT_EQ(z->filelist(L"deep"), (std::vector<std::wstring>{L"deep/er"}));
    EXPECT_TRUE(z->filelist(L"files/").empty());
    EXPECT_TRUE(z->filelist(L"nothing").empty());
    struct Case {
      const wchar_t* path;
      bool folder;
    };
    // "deep/e" and "file" are beginnings of real names that stop inside a component, so they are
    // not folders. A trailing slash is not stripped, so "files/" is no folder either.
    for (const Case& c : {Case{L"", true}, Case{L"files", true}, Case{L"deep\\er", true}, Case{L"deep/e", false},
                          Case{L"contents.json", false}, Case{L"files/", false}, Case{L"file", false}}) {
      EXPECT_EQ(z->is_directory(c.path), c.folder) << to_utf8(c.path);
    }
  }
}

TEST_F(ZipTest, PendingEntriesAndFirstOfANameWins) {
  ResourceZip zip(path("p.zip"));
  EXPECT_TRUE(zip.add_entry(L"a.png", bytes("first")));
  // Adding a name that is already pending still returns true. The result says that the entry was
  // accepted, not that its bytes will be the ones written.
  EXPECT_TRUE(zip.add_entry(L"a.png", bytes("second")));
  EXPECT_EQ(entry_bytes(zip, L"a.png"), "<none>");  // not readable before it is written
  EXPECT_TRUE(zip.is_directory(L""));
  ASSERT_TRUE(zip.write_out({}));
  EXPECT_EQ(entry_bytes(zip, L"a.png"), "first");

  ResourceZip loaded(path("p.zip"));
  // The same rule covers entries loaded from the file: the loaded "a.png" wins over the one added
  // now.
  EXPECT_TRUE(loaded.add_entry(L"a.png", bytes("third")));
  // Adding under "\\" files the entry under "/", where every lookup finds it again.
  EXPECT_TRUE(loaded.add_entry(L"files\\b.png", bytes("bee")));
  // A null stream is turned away when it is added, so it cannot make the write_out below fail.
  EXPECT_FALSE(loaded.add_entry(L"x", std::unique_ptr<std::istream>()));
  ASSERT_TRUE(loaded.write_out({}));
  const ResourceZip again(path("p.zip"));
  EXPECT_EQ(entry_bytes(again, L"a.png"), "first");
  EXPECT_EQ(entry_bytes(again, L"files/b.png"), "bee");
  EXPECT_EQ(entry_bytes(again, L"files\\b.png"), "bee");
}

TEST_F(ZipTest, EntryNamesThatLeaveTheArchiveAreRefused) {
  ResourceZip zip(path("n.zip"));
  LogCapture log;
  // "a/../../x" goes down one level and up two, which ends one level above the root. The backslash
  // forms must be judged as if written with "/", and the empty name is refused as well.
  for (const auto* name : {L"../x", L"/etc/x", L"a/../../x", L"\\x", L"files\\..\\..\\x", L""}) {
    EXPECT_FALSE(zip.add_entry(name, bytes("evil"))) << to_utf8(name);
  }
  EXPECT_TRUE(log.has("[resource] entry name leaves its container: ../x"));
  EXPECT_TRUE(zip.filelist(L"").empty());

  // Crafted records with such names are left out on reading; the others load.
  const auto crafted = load_raw(make_raw_zip({{"../x", "evil"}, {"/etc/x", "evil"}, {"ok", "good"}}));
  EXPECT_EQ(crafted->filelist(L""), std::vector<std::wstring>{L"ok"});
  EXPECT_TRUE(log.has("[zip] entry name leaves the archive, entry left out: ../x"));
}

TEST_F(ZipTest, CopiedEntriesAreRawCopies) {
  const std::string text = text_bytes(5000);
  {
    ResourceZip src(path("src.zip"));
    src.add_entry(L"files/t", bytes(text));
    ASSERT_TRUE(src.write_out({}));
  }
  auto src = std::make_shared<ResourceZip>(path("src.zip"));
  // The record is copied by value, so the comparisons below do not depend on a pointer into the
  // table of src.
  const ZipStoredEntry original = *src->stored_entry(L"files/t");
  auto dst = std::make_shared<ResourceZip>(path("dst.zip"));
  EXPECT_TRUE(dst->add_entry(L"copy", ResourceEntry(src, L"files/t")));
  // A source that lacks the entry, and a ResourceEntry that refers to nothing, are both refused at
  // this point and not at the write.
  EXPECT_FALSE(dst->add_entry(L"missing", ResourceEntry(src, L"nothing")));
  EXPECT_FALSE(dst->add_entry(L"nowhere", ResourceEntry()));
  ASSERT_TRUE(dst->write_out({}));
  // An entry of the archive itself can be copied under another name.
  EXPECT_TRUE(dst->add_entry(L"self", ResourceEntry(dst, L"copy")));
  ASSERT_TRUE(dst->write_out({}));

  const ResourceZip back(path("dst.zip"));
  for (const auto* name : {L"copy", L"self"}) {
    EXPECT_EQ(entry_bytes(back, name), text);
    const ZipStoredEntry* rec = back.stored_entry(name);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->method, 8);
    EXPECT_EQ(rec->crc, original.crc);
    EXPECT_EQ(rec->compressed, original.compressed);
    EXPECT_EQ(rec->modtime, original.modtime);
  }
  // The source archive is released once the copy has been written.
  EXPECT_EQ(src.use_count(), 1);
}

TEST_F(ZipTest, WritingOverItsOwnFileKeepsEveryEntry) {
  // Random bytes do not deflate, so 300000 bytes really lie in the file. A write that emptied
  // own.zip before copying would lose them.
  const std::string big = random_bytes(300000, 2);
  {
    ResourceZip zip(path("own.zip"));
    zip.add_entry(L"big", bytes(big));
    zip.add_entry(L"text", bytes(text_bytes(1000)));
    ASSERT_TRUE(zip.write_out({}));
  }
  ResourceZip zip(path("own.zip"));
  zip.add_entry(L"added", bytes("new"));
  ASSERT_TRUE(zip.write_out({}));
  // In this second write "added" is no longer pending but comes from the file like the other two.
  // That works only if the first write left the table pointing at the positions in the new file.
  ASSERT_TRUE(zip.write_out({}));  // twice: the same entries once more
  const ResourceZip back(path("own.zip"));
  EXPECT_EQ(entry_bytes(back, L"big"), big);
  EXPECT_EQ(entry_bytes(back, L"text"), text_bytes(1000));
  EXPECT_EQ(entry_bytes(back, L"added"), "new");
}

// A stream that delivers some bytes and then fails, as a disk or a network error would.
class FailingStream : public std::istream {
 public:
  explicit FailingStream(std::size_t good) : std::istream(&buffer_), buffer_(good) {}

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(std::size_t good) : left(good) {}
    int_type underflow() override {
      // The stream functions of std::istream catch this exception and set badbit, which is how a
      // failed read differs from a plain end of data. With 50000 good bytes, 48 full chunks and
      // one of 848 bytes are delivered, and the next call throws.
      if (left == 0) throw std::ios_base::failure("read error");
      const std::size_t n = std::min<std::size_t>(left, sizeof chunk);
      std::fill(chunk, chunk + n, 'x');
      left -= n;
      setg(chunk, chunk, chunk + n);
      return traits_type::to_int_type(chunk[0]);
    }
    std::size_t left;
    char chunk[1024];
  };
  Buffer buffer_;
};

TEST_F(ZipTest, AFailedWriteLeavesTheOldArchiveIntact) {
  {
    ResourceZip zip(path("keep.zip"));
    zip.add_entry(L"song.json", bytes(text_bytes(3000)));
    ASSERT_TRUE(zip.write_out({}));
  }
  const std::string old = read_file(dir_ / "keep.zip");
  LogCapture log;

  // An entry stream that fails half-way.
  {
    ResourceZip zip(path("keep.zip"));
    // This entry comes ahead of "broken" in name order, so the failure does not fall on the very
    // first entry.
    zip.add_entry(L"a-first", bytes("fine"));
    zip.add_entry(L"broken", std::make_unique<FailingStream>(50000));
    EXPECT_FALSE(zip.write_out({}));
    EXPECT_EQ(read_file(dir_ / "keep.zip"), old);
    // The table is the old one: the loaded entry still reads from the intact file.
    EXPECT_EQ(entry_bytes(zip, L"song.json"), text_bytes(3000));
  }
  EXPECT_TRUE(log.has("[zip] entry broken could not be written"));

  // The stored data vanished under the archive (its file replaced by a shorter one).
  {
    ResourceZip zip(path("keep.zip"));
    // The table was loaded from the full file, so its positions now point past the end of this
    // short one. The write has to notice that the data is gone and must not produce an archive
    // without it.
    write_file(dir_ / "keep.zip", "PK short");
    EXPECT_FALSE(zip.write_out({}));
    // The block that follows loads keep.zip again and needs the full archive back.
    write_file(dir_ / "keep.zip", old);
  }

  // A folder where no new file can be made.
  {
    ResourceZip zip(path("keep.zip"));
    zip.add_entry(L"more", bytes("more"));
    ::chmod(dir_.path().c_str(), 0555);
    // Permissions bind root only through a file-system user id other than 0.
    const int uid = ::geteuid() == 0 ? ::setfsuid(65534) : -1;
    const bool written = zip.write_out({});
    // The file-system user id goes back first: a directory owned by root could not have its mode
    // changed back under the other id. The value -1 marks a run without root, where nothing was
    // switched.
    if (uid >= 0) ::setfsuid(static_cast<uid_t>(uid));
    ::chmod(dir_.path().c_str(), 0755);
    EXPECT_FALSE(written);
    EXPECT_EQ(read_file(dir_ / "keep.zip"), old);
    // The failed attempt must leave the pending entry in place, since the retry has no other
    // source for its bytes.
    EXPECT_TRUE(zip.write_out({}));  // and it can be tried again
    EXPECT_EQ(entry_bytes(ResourceZip(path("keep.zip")), L"more"), "more");
  }
  // The one file expected is keep.zip itself.
  std::size_t files = 0;
  for (boost::filesystem::directory_iterator it(dir_.path()), end; it != end; ++it) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file stays behind";

  // An archive whose location gives no output stream reports the failure.
  auto folder = std::make_shared<ResourceDir>(wide(dir_.path()));
  ResourceZip inner(std::shared_ptr<std::istream>(), ResourceEntry(folder, L"inner.zip"), {});
  inner.add_entry(L"x", bytes("x"));
  EXPECT_FALSE(inner.write_out({}));
}

TEST_F(ZipTest, AWriteKilledOrFailingMidwayLeavesTheOldArchiveByteForByte) {
  {
    ResourceZip zip(path("keep.zip"));
    zip.add_entry(L"contents.json", bytes(text_bytes(3000)));
    zip.add_entry(L"files/a", bytes(random_bytes(20000, 11)));
    ASSERT_TRUE(zip.write_out({}));
  }
  yoreva::testing::expect_replaced_whole_or_not_at_all(dir_ / "keep.zip", [](const boost::filesystem::path& file) {
    // The callback captures nothing and loads the archive from the path it is given, so a run
    // depends only on what the file holds at that moment.
    ResourceZip zip(wide(file));
    zip.add_entry(L"files/b", bytes(random_bytes(300000, 12)));
    return zip.write_out({});
  });
  const ResourceZip back(path("keep.zip"));
  // "files/a" is in both the old and the new archive, so this holds whichever of the two is on
  // disk.
  EXPECT_EQ(entry_bytes(back, L"files/a"), random_bytes(20000, 11));
}

TEST_F(ZipTest, ArchivesThatCannotBeRead) {
  const std::string good = make_raw_zip({{"a", "alpha"}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The end record is accepted only at the very end of the file. A comment, or a single added
  // newline, moves it away from there and ends in the same refusal as a truncated file.
  const Case cases[] = {
      {"archive comment", make_raw_zip({{"a", "alpha"}}, "a comment")},
      {"bytes after the end record", good + "\n"},
      {"truncated", good.substr(0, good.size() - 5)},
      {"shorter than an end record", "PK\x05\x06"},
      {"empty file", ""},
      {"random bytes", random_bytes(4096, 3)},
  };
  for (const auto& c : cases) {
    // Each case gets its own capture, so a message from an earlier case cannot satisfy the check
    // of a later one.
    LogCapture log;
    const auto zip = load_raw(c.bytes);
    EXPECT_TRUE(zip->filelist(L"").empty()) << c.what;
    EXPECT_TRUE(log.has("[zip] bad signature")) << c.what;
  }
}

TEST_F(ZipTest, CraftedRecords) {
  const std::string text = text_bytes(4000);
  // After the name and the data come the method, the version needed and the flags. The 45 here
  // shows up again as "needed 45" in the log line checked below.
  RawEntry zip64{"zip64", "big", 0, 45};
  RawEntry folder{"files/", ""};
  RawEntry empty{"files/empty", ""};
  RawEntry deflated{"files/d", text, 8};
  // The last value sets bit 0 of the flags, which marks an encrypted entry.
  RawEntry encrypted{"secret", "hidden", 0, 20, 1};
  RawEntry bad_local{"badlocal", "data"};
  bad_local.bad_local_signature = true;
  RawEntry corrupt{"corrupt", random_bytes(200, 4)};  // stored bytes that the record will call deflated
  RawEntry huge{"huge", text, 8};
  // 0xF0000000 is 4026531840, which would turn negative in a signed 32-bit number. The log check
  // below expects the positive value.
  huge.claimed_uncompressed = 0xF0000000;
  RawEntry beyond{"beyond", "short"};
  beyond.claimed_compressed = 1 << 20;
  RawEntry with_extra{"extra", "payload", 8};
  // The length 9 has to be given because the bytes contain a zero, where a plain C string would
  // end. The extra field and the comment lengthen the record, so a reader that skipped by name
  // length alone would miss the records behind it.
  with_extra.extra = std::string("UT\x05\x00\x01\x02\x03\x04\x05", 9);
  with_extra.comment = "a comment";
  RawEntry first{"dup", "one"}, second{"dup", "two"};
  LogCapture log;
  std::vector<RawEntry> entries{zip64, folder, empty, deflated, encrypted, bad_local, corrupt, huge, beyond,
                                with_extra, first, second};
  std::string archive = make_raw_zip(entries);
  // Mark "corrupt" as deflated in its central record only (its data are random bytes).
  const std::size_t at = archive.find("corrupt", archive.size() - 400);
  ASSERT_NE(at, std::string::npos);
  // The name follows the 46 bytes at the start of a central record, and the method is the two-byte
  // little-endian number at offset 10. Writing 8 into its low byte turns 0 into 8.
  archive[at - 46 + 10] = 8;
  const auto zip = load_raw(archive);

  // Entries with damaged data are still listed, because loading judges the central records only.
  // The damage shows when an entry is opened.
  EXPECT_EQ(zip->filelist(L""), (std::vector<std::wstring>{L"badlocal", L"beyond", L"corrupt", L"dup", L"extra",
                                                            L"files", L"huge"}));
  EXPECT_EQ(zip->filelist(L"files"), std::vector<std::wstring>{L"files/d"});
  EXPECT_EQ(entry_bytes(*zip, L"files/d"), text);
  EXPECT_EQ(entry_bytes(*zip, L"extra"), "payload");
  EXPECT_EQ(entry_bytes(*zip, L"dup"), "one");
  EXPECT_EQ(entry_bytes(*zip, L"badlocal"), "<none>");
  EXPECT_EQ(entry_bytes(*zip, L"corrupt"), "<none>");
  EXPECT_EQ(entry_bytes(*zip, L"huge"), "<none>");
  EXPECT_EQ(entry_bytes(*zip, L"beyond"), "<none>");
  EXPECT_TRUE(log.has("[zip] entry huge claims 4026531840 bytes"));
  EXPECT_TRUE(log.has("[zip] encrypted entry left out: secret"));
  EXPECT_TRUE(log.has("[zip] file zip64 made_by 20 needed 45 flag 0 method 0"));

  // A central directory that ends early keeps what was read before.
  std::string cut = make_raw_zip({{"a", "alpha"}, {"b", "beta"}});
  // The last "b" in the file is the second record's name as long as no number in the end record
  // contains the byte 98. Check this again when the entries here change.
  const std::size_t b = cut.rfind('b');
  cut[b - 46] = 'X';  // the second record's signature
  const auto partial = load_raw(cut);
  EXPECT_EQ(partial->filelist(L""), std::vector<std::wstring>{L"a"});
  EXPECT_TRUE(log.has("[zip] central_file_header_signature is bad"));
  // More records claimed than there are.
  const auto claimed = load_raw(make_raw_zip({{"a", "alpha"}}, "", 9));
  EXPECT_EQ(entry_bytes(*claimed, L"a"), "alpha");
}

// Reads a stream through; false when it went bad on the way.
bool reads_through(std::istream& in) {
  char block[4096];
  // A short last block sets failbit although bytes were delivered, so gcount decides whether to go
  // on. For 3000 bytes the first read delivers all of them and fails, and the second delivers none
  // and ends the loop.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
  }
  return !in.bad();
}

TEST_F(ZipTest, DamagedEntriesAreUnreadableAndCostOnlyWhatTheyInflate) {
  const std::string text = text_bytes(50000);
  const std::string noise = random_bytes(1 << 20, 21);  // deflates to about its own size
  RawEntry good{"good.json", text, 8};
  RawEntry stored{"good.bin", random_bytes(3000, 22)};
  RawEntry short_entry{"short", text, 8};
  // The text really inflates to 50000 bytes, so this claim is too high and the next one, 49000, is
  // too low.
  short_entry.claimed_uncompressed = 51000;
  RawEntry long_entry{"long", text, 8};
  long_entry.claimed_uncompressed = 49000;
  RawEntry bad_crc{"bad-crc", text, 8};
  bad_crc.claimed_crc = 0x12345678;
  RawEntry stored_bad_crc{"stored-bad-crc", random_bytes(3000, 23)};
  stored_bad_crc.claimed_crc = 0x12345678;
  RawEntry cut{"cut", text, 8};
  cut.claimed_compressed = static_cast<long long>(raw_deflate(text).size() / 2);
  RawEntry stored_claim{"stored-claim", "abc"};
  stored_claim.claimed_uncompressed = 900 << 20;
  // Two bytes of deflated nothing, and a megabyte of deflated noise, both claiming 900 MB.
  RawEntry tiny_claim{"tiny-claims-900mb", "", 8};
  tiny_claim.claimed_uncompressed = 900 << 20;
  // Deflate expands at most about 1032 to 1. Two bytes can therefore be refused by their size
  // alone, but a megabyte could become about 1.08 billion bytes, so this claim of 943718400 is
  // found false only by inflating the data.
  RawEntry noise_claim{"noise-claims-900mb", noise, 8};
  noise_claim.claimed_uncompressed = 900 << 20;
  const auto zip = load_raw(make_raw_zip({good, stored, short_entry, long_entry, bad_crc, stored_bad_crc, cut,
                                          stored_claim, tiny_claim, noise_claim}));
  ASSERT_EQ(zip->filelist(L"").size(), 10u);
  // This makes sure that the noise did not shrink. If it did, the last entry would no longer test
  // a large input.
  ASSERT_GT(boost::filesystem::file_size(dir_ / "raw.zip"), 1u << 20);

  LogCapture log;
  // Counting starts after the archive has been built and loaded, so the total covers the opening
  // and reading below and not the test data made above.
  const CountedAllocations counted;
  struct Case {
    const wchar_t* name;
    const char* record;
  };
  const Case unreadable[] = {
      {L"short", "[zip] entry short inflates to 50000 bytes, short of the 51000 its record claims"},
      {L"long", "[zip] entry long inflates to more than the 49000 bytes its record claims"},
      {L"bad-crc", "[zip] entry bad-crc is damaged: its CRC-32 is "},
      {L"cut", "[zip] entry cut is damaged: its data end inside the deflate stream"},
      {L"stored-claim", "[zip] stored entry stored-claim claims 943718400 bytes but holds 3"},
      {L"tiny-claims-900mb",
       "[zip] entry tiny-claims-900mb claims 943718400 bytes, more than its 2 stored bytes can inflate to"},
      {L"noise-claims-900mb",
       "[zip] entry noise-claims-900mb inflates to 1048576 bytes, short of the 943718400 its record claims"},
  };
  for (const Case& c : unreadable) {
    SCOPED_TRACE(to_utf8(c.name));
    EXPECT_TRUE(zip->get_input_stream(c.name) == nullptr);
    EXPECT_TRUE(log.has(c.record)) << log.text();
  }
  // A stored entry streams: it goes bad when it has been read through and its CRC-32 differs.
  auto damaged = zip->get_input_stream(L"stored-bad-crc");
  ASSERT_NE(damaged, nullptr);
  EXPECT_FALSE(reads_through(*damaged));
  EXPECT_TRUE(log.has("[zip] entry stored-bad-crc is damaged: its bytes do not match the CRC-32 12345678"));
  // The whole entries read as they are, seeking back and reading again included.
  EXPECT_EQ(entry_bytes(*zip, L"good.json"), text);
  auto whole = zip->get_input_stream(L"good.bin");
  ASSERT_NE(whole, nullptr);
  // Bytes 10 to 999 pass twice here. A checksum that simply added up bytes as they were delivered
  // would count them twice and call a whole entry damaged.
  whole->ignore(1000);
  whole->seekg(10);
  EXPECT_TRUE(reads_through(*whole));
  EXPECT_EQ(entry_bytes(*zip, L"good.bin"), random_bytes(3000, 22));
  // All of it cost a few megabytes, not the 900 claimed twice over.
  EXPECT_LT(counted.total(), std::size_t(64) << 20) << counted.total() << " bytes allocated";
}

// A name as iconv reads it from code page 437.
std::wstring from_code_page_437(const std::string& bytes) {
  iconv_t cd = iconv_open("WCHAR_T", "CP437");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Code page 437 has one character per byte, so the number of bytes is also the number of wide
  // characters needed.
  std::wstring out(bytes.size(), L'\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* to = reinterpret_cast<char*>(&out[0]);
  std::size_t out_left = out.size() * sizeof(wchar_t);
  iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  // out_left is counted in bytes and tells how much was not filled. A conversion that stops early
  // gives a shorter string, which the size check in the test below catches.
  out.resize(out.size() - out_left / sizeof(wchar_t));
  return out;
}

TEST_F(ZipTest, NamesWithoutTheUtf8FlagThatAreNotUtf8AreReadAsCodePage437) {
  std::string high;
  // The counter is an int because an unsigned char could never exceed 0xFF and the loop would not
  // end.
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  // Without the flag, a name that is valid UTF-8 is read as UTF-8 and one that is not is read as
  // code page 437. With the flag 0x800 there is no such second reading, and the bad byte becomes
  // "?".
  const auto zip = load_raw(make_raw_zip({
      {"437-" + high, "every high byte"},
      {"caf\x82", "e acute"},  // these two were both "caf?" once, and one was lost
      {"caf\x8a", "e grave"},
      {"\xc3\xa9t\xc3\xa9", "UTF-8 without the flag"},
      {"bad\x82", "UTF-8 flag, not UTF-8", 0, 20, 0x800},
  }));
  const std::wstring cp437 = from_code_page_437(high);
  ASSERT_EQ(cp437.size(), 128u);
  EXPECT_EQ(entry_bytes(*zip, L"437-" + cp437), "every high byte");
  EXPECT_EQ(entry_bytes(*zip, L"caf\u00e9"), "e acute");
  EXPECT_EQ(entry_bytes(*zip, L"caf\u00e8"), "e grave");
  EXPECT_EQ(entry_bytes(*zip, L"\u00e9t\u00e9"), "UTF-8 without the flag");
  EXPECT_EQ(entry_bytes(*zip, L"bad?"), "UTF-8 flag, not UTF-8");
}

TEST_F(ZipTest, RandomDamageNeverCrashes) {
  std::string good;
  {
    ResourceZip zip(path("g.zip"));
    zip.add_entry(L"t", bytes(text_bytes(30000)));
    zip.add_entry(L"r", bytes(random_bytes(3000, 5)));
    ASSERT_TRUE(zip.write_out({}));
    good = read_file(dir_ / "g.zip");
  }
  // The constant seed gives the same damage on every run, so a failing round can be repeated.
  std::mt19937 gen(7);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = good;
    // Between one and eight bytes are overwritten: round 0 changes one, round 7 eight, and round 8
    // starts again at one.
    for (int k = 0; k < 1 + round % 8; ++k) damaged[gen() % damaged.size()] = static_cast<char>(gen());
    const auto zip = load_raw(damaged);
    for (const auto& name : zip->filelist(L"")) {
      // Nothing is compared here, since a damaged entry may give no stream, a failing one or
      // changed bytes. The test passes when every round gets through.
      if (auto in = zip->get_input_stream(name)) read_all(*in);
    }
  }
}

TEST_F(ZipTest, StoredEntriesSeekInsideTheirWindow) {
  {
    ResourceZip zip(path("s.zip"));
    // Entries lie on both sides of "r", so a seek that missed the entry's own bounds would deliver
    // bytes of a neighbour or of the directory.
    zip.add_entry(L"before", bytes(random_bytes(5000, 8)));
    zip.add_entry(L"r", bytes(random_bytes(10000, 9)));
    zip.add_entry(L"z", bytes(random_bytes(5000, 10)));
    ASSERT_TRUE(zip.write_out({}));
  }
  const ResourceZip zip(path("s.zip"));
  // The seeks below are meant for a stored entry, so the test first makes sure that the random
  // bytes were not deflated.
  ASSERT_EQ(zip.stored_entry(L"r")->method, 0);
  const std::string expected = random_bytes(10000, 9);
  auto in = zip.get_input_stream(L"r");
  in->seekg(9000);
  char c = 0;
  in->get(c);
  EXPECT_EQ(c, expected[9000]);
  in->seekg(-10, std::ios::end);
  EXPECT_EQ(read_all(*in), expected.substr(9990));
  // Reading to the end set failbit, and seekg does nothing while it is set.
  in->clear();
  in->seekg(20000);  // clamped to the window's end
  EXPECT_EQ(in->get(), std::char_traits<char>::eof());
}

TEST_F(ZipTest, TwoThreadsReadOneEntry) {
  const std::string text = text_bytes(200000);
  {
    ResourceZip zip(path("t.zip"));
    zip.add_entry(L"t", bytes(text));
    zip.add_entry(L"r", bytes(random_bytes(200000, 11)));
    ASSERT_TRUE(zip.write_out({}));
  }
  const ResourceZip zip(path("t.zip"));
  std::string got[4];
  std::vector<std::thread> threads;
  // All four threads share one archive object. Even numbers read the deflated entry and odd ones
  // the stored entry, so both ways of reading run at once, and each thread fills only its own
  // string.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { got[i] = entry_bytes(zip, i % 2 ? L"r" : L"t"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(got[0], text);
  EXPECT_EQ(got[2], text);
  EXPECT_EQ(got[1], random_bytes(200000, 11));
  EXPECT_EQ(got[3], got[1]);
}

TEST_F(ZipTest, MoreEntriesThanAnArchiveHolds) {
  ResourceZip zip(path("many.zip"));
  // The end record counts entries in 16 bits, so 65535 is the most it can state and this is one
  // more. The names differ because a repeated name would not add to the count.
  for (int i = 0; i < 65536; ++i) zip.add_entry(L"e" + std::to_wstring(i), bytes("x"));
  LogCapture log;
  EXPECT_FALSE(zip.write_out({}));
  EXPECT_TRUE(log.has("65536 entries are more than an archive holds"));
  // The refusal has to come before an output file appears under the final name.
  EXPECT_FALSE(boost::filesystem::exists(dir_ / "many.zip"));
}

}  // namespace
}  // namespace yoreva::core
