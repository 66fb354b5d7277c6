// The library server's client over a loopback server: indexes, banners and verified downloads,
// and what it refuses.
#include "app/creator/LibraryApi.h"

#include "tests/app/creator/SourceFixtures.h"
#include "tests/app/creator/fuzz/PackIndexFuzz.h"
#include "tests/platform/wininet/LoopbackServer.h"
#include "tests/support/HttpsServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::http_response;
using yoreva::testing::LoopbackServer;

// Each row runs against its own loopback server, and the output vector starts with one placeholder
// entry. A 200 with a readable array replaces what the vector held, while a failed call leaves the
// placeholder in place, so a size of 1 means different things in different rows and the status
// tells them apart.
TEST(LibraryIndexTest, IndexesGiveTheirEntriesOrTheStatus) {
  struct Case {
    const char* what;
    std::string response;
    int status;
    std::size_t entries;  // the vector held one placeholder before the call
  };
  // In the mixed row five elements shrink to one: the number, the string, the object without an id
  // and the one with an empty id are passed over, and {"id":"a"} stays. The 404 row carries a
  // readable body to show that the status alone keeps it from being parsed.
  const std::vector<Case> cases = {
      {"empty array", http_response(200, "[]"), 200, 0},
      {"mixed elements", http_response(200, R"([1,"x",{"id":"a"},{"name":"no id"},{"id":""}])"), 200, 1},
      {"not found", http_response(404, R"([{"id":"a"}])"), 404, 1},
      {"not json", http_response(200, "{oops"), 0, 1},
      {"not json", http_response(200, R"([{"id":"a","filesize":1e999}])"), 0, 1},
      {"not an array", http_response(200, R"({"id":"a"})"), 0, 1},
  };
  for (const Case& c : cases) {
    LoopbackServer server([&c](const auto&) { return c.response; }, 1);
    yoreva::testing::LogCapture log;
    std::vector<api::ResourceLibrary> entries(1);
    entries[0].id = "placeholder";
    EXPECT_EQ(api::GetResourceLibraries(http_client_factory(), server.url("/libraries/24/yip.json"), entries), c.status)
        << c.what;
    EXPECT_EQ(entries.size(), c.entries) << c.what;
    // Reached by the mixed row alone. Its entry gave nothing but an id, so the other fields must
    // come out empty or zero.
    if (c.status == 200 && c.entries == 1) {
      EXPECT_EQ(entries[0].id, "a");
      EXPECT_EQ(entries[0].filesize, 0);
      EXPECT_TRUE(entries[0].name.empty() && entries[0].url.empty() && entries[0].sha1.empty() &&
                  entries[0].banner_url.empty());
    }
    if (c.status != 200 && c.entries == 1) {
      EXPECT_EQ(entries[0].id, "placeholder") << c.what;
    }
    // The text in `what` is also a switch: rows named exactly "not json" must log a json error and
    // the others must not. Rewording that label changes what is checked.
    EXPECT_EQ(log.has("[api] json error: "), std::string(c.what) == "not json") << c.what;
  }
  // A null client factory gives status 0 instead of a crash.
  std::vector<api::ResourceLibrary> entries;
  EXPECT_EQ(api::GetResourceLibraries(nullptr, "http://127.0.0.1:1/", entries), 0);
}

// The entries of an index array given as JSON text.
std::vector<api::ResourceLibrary> parse(const std::string& text) {
  // picojson::parse returns its error text, so an empty string means success. The text has to be
  // an array, since the next step takes the root as one.
  picojson::value root;
  EXPECT_EQ(picojson::parse(root, text), "");
  return api::ParseResourceLibraries(root.get<picojson::array>());
}

// A wrongly typed banner_url is read as empty, while a wrong type in id, name, url, sha1 or
// filesize throws and gives up the whole array, entries already read included.
TEST(LibraryIndexTest, EntriesReadTheirFieldsAndTypeErrorsEndTheParse) {
  // The name's escapes sit in a raw string, so it is the JSON parser that decodes them. The size
  // 3000000000 is above 2147483647, which a signed 32-bit field could not hold, and the unknown
  // key "x" is ignored.
  const auto entries = parse(
      R"([{"id":"p","name":"\u00e9t\u00e9","url":"http://h/p.yip","filesize":3000000000,"sha1":"ab","banner_url":"http://h/b.png","x":1},)"
      R"({"id":"q","banner_url":7,"filesize":1234567}])");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, L"\u00e9t\u00e9");
  EXPECT_EQ(entries[0].url, "http://h/p.yip");
  EXPECT_EQ(entries[0].filesize, 3000000000);
  EXPECT_EQ(entries[0].sha1, "ab");
  EXPECT_EQ(entries[0].banner_url, "http://h/b.png");
  EXPECT_EQ(entries[1].banner_url, "");
  EXPECT_EQ(entries[1].filesize, 1234567);
  // The last row is a number, but not a whole one: 1.5 is refused like a string would be.
  for (const char* bad : {R"([{"id":"a","filesize":"x"}])", R"([{"id":1}])", R"([{"id":"a","name":[]}])",
                          R"([{"id":"a","url":null}])", R"([{"id":"a","sha1":false}])", R"([{"id":"a","filesize":1.5}])"}) {
    EXPECT_THROW(parse(bad), api::IndexFormatError) << bad;
  }
}

// The fuzzer's seeds are indexes; each goes through the fuzzer's round without a fault.
TEST(LibraryIndexTest, FuzzSeedsReplay) {
  const fs::path seeds = fs::path(YOREVA_TEST_SOURCE_DIR) / "app/creator/fuzz/pack_index_seeds";
  int count = 0;
  for (fs::directory_iterator it(seeds), end; it != end; ++it, ++count) {
    const std::string bytes = yoreva::testing::read_file(it->path());
    fuzz::pack_index_one_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // Without this lower bound an empty seed folder would let the test pass with nothing replayed.
  EXPECT_GE(count, 3);
}

// The junk request comes first, while the image is still empty, so it can be seen that an
// undecodable body sets nothing. The server answers it with 200, yet the call gives 0: the status
// stands for a usable image, not just for a reply.
TEST(LibraryBannerTest, OnlyADecodablePngSetsTheImage) {
  const std::string png = testing::png_bytes(4, 2, 0xFF0000FF);
  LoopbackServer server([&png](const yoreva::testing::HttpExchange& request) {
    return request.target == "/b.png" ? http_response(200, png) : http_response(200, "not a png");
  }, 2);
  cv::Mat4b image;
  EXPECT_EQ(api::GetResourceImage(http_client_factory(), server.url("/junk"), image), 0);
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(api::GetResourceImage(http_client_factory(), server.url("/b.png"), image), 200);
  // Has to be an ASSERT, because reading pixel (0, 0) of an empty image would be out of bounds.
  // cv::Size is width then height, so this is 4 columns by 2 rows.
  ASSERT_EQ(image.size(), cv::Size(4, 2));
  EXPECT_EQ(image(0, 0), cv::Vec4b(255, 0, 0, 255));
}

// Gives each test a fresh folder, a target path in it and a pack of 100,003 bytes. The pack is
// plain text and no archive, so a 200 in these tests says that the bytes match the digest, not
// that the pack can be opened.
class LibraryDownloadTest : public ::testing::Test {
 protected:
  api::ResourceLibrary entry(const std::string& url, const std::string& sha1) {
    api::ResourceLibrary library;
    library.id = "p";
    library.url = url;
    library.sha1 = sha1;
    return library;
  }
  // Must stay above `file`: members are initialised in declaration order, and `file` is built from
  // this folder.
  yoreva::testing::TempDir dir;
  const std::wstring file = (dir / "download").wstring();
  const std::string pack = std::string(100000, 'p') + "end";
};

// Three outcomes are told apart: 200 for a match, 1 for a pack that arrived whole with the wrong
// digest, and 0, in the tests below, for a transfer that failed. The upper-case row shows that the
// comparison is case-sensitive.
TEST_F(LibraryDownloadTest, AReceivedPackIsCheckedAgainstItsLowercaseDigest) {
  std::string upper = testing::hex_of(pack);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string sha1;
    int status;
  };
  for (const Case& c : {Case{testing::hex_of(pack), 200}, Case{upper, 1}, Case{testing::hex_of("other"), 1}}) {
    LoopbackServer server([this](const auto&) { return http_response(200, pack); }, 1);
    int last_received = 0, last_total = 0;
    EXPECT_EQ(api::DownloadResourceLibrary(http_client_factory(), entry(server.url("/p.yip"), c.sha1), file,
                                           [&](int received, int total) {
                                             last_received = received;
                                             last_total = total;
                                             return true;
                                           }),
              c.status)
        << c.sha1;
    // These hold for the mismatches too: the progress runs to the full size and the whole pack
    // stays on disk. A caller that gets 1 therefore still has the file to deal with.
    EXPECT_EQ(last_received, static_cast<int>(pack.size()));
    EXPECT_EQ(last_total, static_cast<int>(pack.size()));
    EXPECT_EQ(yoreva::testing::read_file(dir / "download"), pack);
  }
}

// A pack that runs past the index's size stops there; a size that no pack has (negative, or beyond
// any pack, whatever its low 32 bits say) refuses the pack before the server is asked.
TEST_F(LibraryDownloadTest, APackLargerThanTheIndexSaysIsStopped) {
  const int size = static_cast<int>(pack.size());
  enum Outcome { Received, Stopped, Refused };
  struct Case {
    // Kept as text and put unquoted into the JSON, because values such as 2^64 or 1e3 would not
    // survive being stored in an integer here first.
    std::string filesize;  // as the index gives it
    Outcome outcome;
  };
  // A size of 0 sets no limit, so the full 100,003 bytes arrive. One byte too few, 100,002, is
  // already enough to stop the transfer.
  const Case cases[] = {
      {std::to_string(size), Received},
      {"0", Received},
      {"-5", Refused},
      {"3000000000", Refused},
      {std::to_string(api::kMaxPackBytes + 1), Refused},
      {"5368709120", Refused},            // 5 GiB: its low 32 bits are 1 GiB
      {"4294967396", Refused},            // 2^32 + 100: its low 32 bits are 100
      {"18446744073709551616", Refused},  // 2^64, beyond 64 bits
      {std::to_string(size - 1), Stopped},
      {"1000", Stopped},
      {"1e3", Stopped},  // a whole number, written as a double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filesize);
    boost::system::error_code ignored;
    // A file left by the previous row would spoil the existence check at the end of this one.
    fs::remove(dir / "download", ignored);
    LoopbackServer server([this](const auto&) { return http_response(200, pack); }, 1);
    // The entry goes through the real index parser, so the reading of the number and the limit in
    // the download are tested together. Even sizes that no pack has must parse to an entry; it is
    // the download that refuses them.
    const std::vector<api::ResourceLibrary> index =
        parse(R"([{"id":"p","url":")" + server.url("/p.yip") + R"(","filesize":)" + c.filesize + R"(,"sha1":")" +
              testing::hex_of(pack) + R"("}])");
    ASSERT_EQ(index.size(), 1u);
    const api::ResourceLibrary& library = index[0];
    int last_received = 0;
    // Stopped and Refused both give 0. What separates them is whether the server saw a request and
    // whether a file was made.
    EXPECT_EQ(api::DownloadResourceLibrary(http_client_factory(), library, file,
                                           [&](int received, int) {
                                             last_received = received;
                                             return true;
                                           }),
              c.outcome == Received ? 200 : 0);
    // Stopped well before its end, the transfer has not taken the rest.
    if (c.filesize == "1000") {
      // With a limit of 1000, fewer than 50,001 bytes may have been reported or written. The row
      // one byte short of the size could not pass this, as it stops near the end.
      EXPECT_LT(last_received, size / 2);
      EXPECT_LT(yoreva::testing::read_file(dir / "download").size(), pack.size() / 2);
    }
    // Refused before the server is asked and before the file is made; any other is asked for.
    EXPECT_EQ(server.requests().empty(), c.outcome == Refused);
    EXPECT_EQ(fs::exists(dir / "download"), c.outcome != Refused);
  }
}

TEST_F(LibraryDownloadTest, CutCancelledAndRefusedTransfersGiveZero) {
  const std::string sha1 = testing::hex_of(pack);
  {
    const std::string full = http_response(200, pack);
    // Half of the response still contains all of the headers, which are tiny beside the pack, so
    // the cut falls inside the body. The empty callback shows that progress reporting is optional.
    LoopbackServer server([&full](const auto&) { return full.substr(0, full.size() / 2); }, 1);
    EXPECT_EQ(api::DownloadResourceLibrary(http_client_factory(), entry(server.url("/p.yip"), sha1), file, {}), 0);
  }
  {
    LoopbackServer server([this](const auto&) { return http_response(200, pack); }, 1);
    // A callback that returns false cancels the transfer.
    EXPECT_EQ(api::DownloadResourceLibrary(http_client_factory(), entry(server.url("/p.yip"), sha1), file,
                                           [](int, int) { return false; }),
              0);
  }
  yoreva::testing::write_file(dir / "local.yip", pack);
  // The local file exists and has the right digest, so if file URLs were followed this would
  // succeed. A result of 0 therefore comes from refusing the scheme.
  for (const std::string& url : {"file://" + (dir / "local.yip").string(), std::string("ftp://127.0.0.1/p.yip")}) {
    EXPECT_EQ(api::DownloadResourceLibrary(http_client_factory(), entry(url, sha1), file, {}), 0) << url;
    EXPECT_NE(yoreva::testing::read_file(dir / "download"), pack) << url;
  }
  {
    const std::string target = "file://" + (dir / "local.yip").string();
    // The first address is plain http and is allowed; the redirect then points at the same local
    // file. The limit on schemes has to hold for redirects as well as for the address in the
    // index.
    LoopbackServer server([&target](const auto&) { return http_response(302, "", "Location: " + target + "\r\n"); }, 1);
    EXPECT_EQ(api::DownloadResourceLibrary(http_client_factory(), entry(server.url("/p.yip"), sha1), file, {}), 0);
    EXPECT_NE(yoreva::testing::read_file(dir / "download"), pack);
  }
  EXPECT_EQ(api::DownloadResourceLibrary(nullptr, entry("http://127.0.0.1:1/", sha1), file, {}), 0);
}

TEST_F(LibraryDownloadTest, AServerWithAnUnknownCertificateIsRefused) {
  yoreva::testing::TempDir https_dir;
  yoreva::testing::HttpsServer server(https_dir.path(), {{"/p.yip", pack}}, 2);
  if (!server.problem().empty()) GTEST_SKIP() << server.problem();
  // The digest given is the right one, so a 0 here cannot come from the digest check, which would
  // give 1.
  EXPECT_EQ(api::DownloadResourceLibrary(http_client_factory(), entry(server.url("/p.yip"), testing::hex_of(pack)),
                                         file, {}),
            0);
  EXPECT_NE(yoreva::testing::read_file(dir / "download"), pack);
}

}  // namespace
}  // namespace yoreva::app
