// The Home page's song library over the runtime's URL requests and a loopback server: the listing
// with and without the server and its cache, verified downloads and what ends them failed, open
// and delete, and the fuzzer's seeds.
#include "tests/app/webview/SongListFixture.h"

#include "app/webview/MyRequestClient.h"
#include "app/webview/WebView.h"

#include "platform/wininet/LoopbackServer.h"
#include "support/DiskFaults.h"
#include "support/LogCapture.h"
#include "tests/app/webview/fuzz/SongListFuzz.h"

#include <boost/property_tree/ptree.hpp>

#include <atomic>

namespace yoreva::testing {
namespace {

// The whole reply is compared as parsed JSON, so key order and spacing are free while an
// additional or missing key fails. picojson::parse returns its error text, hence the comparison
// with "" on both sides. A failed request must also leave no cache file behind.
TEST_F(SongListTest, WithoutServerOrCacheOnlyTheTwoBuiltInSongsAreListed) {
  Make(unreachable);
  const Reply reply = Ask("song_list/query_song_list");
  EXPECT_TRUE(reply.success);
  picojson::value listed, expected;
  ASSERT_EQ(picojson::parse(listed, reply.text), "") << reply.text;
  ASSERT_EQ(picojson::parse(expected,
            R"([{"artwork":"yoreva://app/bundle/Demo1.jpg","author":"BRENNIX DESIGN, Inc.","id":"__demo1__",)"
            R"("offline":true,"readonly":true,"sha1":"","title":"Tutorial Song","url":""},)"
            R"({"artwork":"yoreva://app/bundle/Demo2.jpg","author":"Dravelko","id":"__demo2__",)"
            R"("offline":true,"readonly":true,"sha1":"","title":"Demo Song","url":""}])"), "");
  EXPECT_EQ(listed, expected) << reply.text;
  EXPECT_FALSE(fs::exists(cache));
}

// Twelve entries go in and three come out: "here", "away" and "upper". Dropped are a numeric id,
// an empty digest, one of 39 characters, one made of the letter g, an empty url, an empty id, a
// numeric digest, and two entries that are no objects. A digest in capitals is accepted for the
// listing.
TEST_F(SongListTest, TheServersSongsWithIdUrlAndDigestAreListedAndOnlyThePresentOnesFromTheCache) {
  const std::string present(40, 'a'), absent(40, 'b');
  fs::create_directories(songs);
  // The content does not hash to forty a's, so "offline" follows from a file of that name being
  // there and not from what it holds. The index entry below says "offline":false, yet the reply
  // must say true: the disk decides.
  write_file(songs / present, "song");
  const std::string body = SongIndex(
      Song("here", "https://h/1", present, R"(,"artwork":"https://h/1.jpg","offline":false)") + "," +
      Song("away", "https://h/2", absent) + "," + Song("upper", "https://h/3", std::string(40, 'C')) + "," +
      R"({"id":7,"url":"https://h/4","sha1":")" + absent + R"("},)" + Song("nosha", "https://h/5", "") + "," +
      Song("short", "https://h/6", std::string(39, 'a')) + "," + Song("nothex", "https://h/7", std::string(40, 'g')) +
      "," + Song("nourl", "", absent) + "," + Song("", "https://h/9", absent) + R"(,{"id":"n","url":"u","sha1":1},"text",[1])");
  picojson::value check;
  // Checks the hand-written JSON itself, so that a short listing below cannot come from a slip in
  // the body.
  ASSERT_EQ(picojson::parse(check, body), "") << body;
  LoopbackServer server([&](const HttpExchange&) { return http_response(200, body); }, 1);
  boost::property_tree::ptree settings;
  settings.put("library.server", server.url(""));
  Make(app::song_index_url(settings));

  const picojson::array listed = List();
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/libraries/26/songs.json");
  std::vector<std::string> ids;
  for (const auto& song : listed) ids.push_back(song.get("id").get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"__demo1__", "__demo2__", "here", "away", "upper"}));
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_TRUE(listed[2].get("offline").get<bool>());
  EXPECT_EQ(listed[2].get("artwork").get<std::string>(), "https://h/1.jpg");
  EXPECT_FALSE(listed[3].get("offline").get<bool>());
  EXPECT_FALSE(listed[2].contains("readonly"));
  // The cache keeps the received body byte for byte, dropped entries included, so the entry checks
  // have to run again when it is read.
  EXPECT_EQ(read_file(cache), body);

  // The server gone: the cache lists only what is downloaded.
  Make(unreachable);
  const picojson::array cached = List();
  // The two built-in songs plus "here"; "away" and "upper" have no file in the songs folder.
  ASSERT_EQ(cached.size(), 3u);
  EXPECT_EQ(cached[2].get("id").get<std::string>(), "here");
}

TEST_F(SongListTest, AnIndexThatIsNoObjectListsTheBuiltInSongsAndLeavesTheCache) {
  // The comma expression creates the data folder first and then yields the cache path for
  // write_file.
  write_file((fs::create_directories(dir / "data"), cache), SongIndex(Song("kept", "https://h/1", std::string(40, 'a'))));
  const std::string old = read_file(cache);
  // A JSON array, text that is no JSON, and an object whose number lies beyond the largest double
  // (about 1.8e308). The last must end as a refused index like the others, not as an exception out
  // of the listing.
  for (const std::string& body : {std::string("[1,2]"), std::string("<html>error</html>"), std::string("{\"list\":1e999}")}) {
    LoopbackServer server([&](const HttpExchange&) { return http_response(200, body); }, 1);
    Make(server.url(app::kSongIndexPath));
    EXPECT_EQ(List().size(), 2u) << body;
    EXPECT_EQ(read_file(cache), old) << body;
  }
}

// An index larger than a song index can be is neither held nor read: the listing is the one
// without the server, whether the server announces the length or not.
TEST_F(SongListTest, AnIndexLargerThanASongIndexCanBeIsRefusedAsAnUnreachableServer) {
  // Builds a valid index of exactly `size` bytes: the padding is what remains after the head and
  // the two closing characters, quote and brace. `size` must be at least head.size() + 2, or the
  // unsigned subtraction wraps round.
  const auto index_of_size = [this](std::size_t size) {
    const std::string head = R"({"list":[)" + Song("s", "https://h/1", std::string(40, 'a')) + R"(],"padding":")";
    return head + std::string(size - head.size() - 2, 'p') + "\"}";
  };
  const std::size_t limit = app::MyRequestClient::kMaxBodyBytes;
  fs::create_directories(dir / "data");
  struct Case {
    std::size_t size;
    bool chunked;
    std::size_t listed;
  };
  // The limit is inclusive: 4194304 bytes list the two built-in songs and "s", one byte more lists
  // two. Without an announced length the excess shows up only while the body arrives, so both ways
  // of sending are tried at both sizes.
  for (const Case& c : {Case{limit, false, 3}, Case{limit + 1, false, 2}, Case{limit, true, 3}, Case{limit + 1, true, 2}}) {
    SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : ""));
    boost::system::error_code ignored;
    // Removes what an accepted round before this one wrote, so that the existence of the cache
    // speaks for this round alone.
    fs::remove(cache, ignored);
    const std::string body = index_of_size(c.size);
    ASSERT_EQ(body.size(), c.size);
    const std::string response = c.chunked ? http_chunked_response(body, 65536) : http_response(200, body);
    LoopbackServer server([&](const HttpExchange&) { return response; }, 1);
    Make(server.url(app::kSongIndexPath));
    LogCapture log;
    EXPECT_EQ(List().size(), c.listed);
    EXPECT_EQ(fs::exists(cache), c.listed == 3);
    EXPECT_EQ(log.has("[song_list] The song index is larger than 4194304 bytes"), c.listed == 2);
  }
}

// The cache is replaced whole or not at all: a disk that fills while it is written keeps the
// earlier cache and leaves no file beside it.
TEST_F(SongListTest, ACacheThatCannotBeWrittenWholeStaysAsItWas) {
  fs::create_directories(dir / "data");
  write_file(cache, SongIndex(Song("old", "https://h/1", std::string(40, 'a'))));
  const std::string old = read_file(cache);
  // The padding takes the body past 4000 bytes, so that half of it is a limit which the write
  // reaches partway.
  const std::string body = SongIndex(Song("new", "https://h/2", std::string(40, 'b'), R"(,"padding":")" +
                                                                                    std::string(4000, 'p') + "\""));
  LoopbackServer server([&](const HttpExchange&) { return http_response(200, body); }, 1);
  Make(server.url(app::kSongIndexPath));
  const std::set<std::string> before = names_in(dir / "data");
  {
    // The limit applies within this block. The listing still has three songs because it is made
    // from the received body: "new" has no file in the songs folder, so a listing from a cache
    // would leave it out.
    const FileSizeLimit disk_full(body.size() / 2);
    EXPECT_EQ(List().size(), 3u);
  }
  EXPECT_EQ(read_file(cache), old);
  EXPECT_EQ(names_in(dir / "data"), before);
}

TEST_F(SongListTest, AVerifiedDownloadReportsProgressThenDoneAndLiesInTheSongsFolderUnderItsDigest) {
  const std::string song = std::string(300000, 's') + "end";
  const std::string sha1 = sha1_text(song);
  std::promise<void> release;
  // The server's handler waits on this future, so the download cannot advance before the first
  // progress query, and the reply of 0 is certain and not a matter of timing.
  std::shared_future<void> released = release.get_future().share();
  LoopbackServer server(
      [&](const HttpExchange&) {
        released.wait();
        return http_response(200, song);
      },
      1);
  const std::string index = SongIndex(Song("s", server.url("/song"), sha1));
  LoopbackServer index_server([&](const HttpExchange&) { return http_response(200, index); }, 2);
  Make(index_server.url(app::kSongIndexPath));
  ASSERT_EQ(List().size(), 3u);

  EXPECT_EQ(Ask("song_list/download_song:s").text, "true");
  EXPECT_EQ(Ask("song_list/query_download_progress:s").text, R"({"progress":0})");
  release.set_value();
  std::vector<std::string> replies;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int last = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = Ask("song_list/query_download_progress:s").text;
    // A reply that is not a progress ends the loop, be it done, failed or a refused query. If none
    // comes within 20 seconds, `replies` stays empty and the comparison below fails.
    if (text.rfind("{\"progress\":", 0) != 0) {
      replies.push_back(text);
      break;
    }
    // The prefix {"progress": has 12 characters and stoi stops at the closing brace, so
    // {"progress":33} gives 33.
    const int percent = std::stoi(text.substr(12));
    EXPECT_GE(percent, last);
    EXPECT_LE(percent, 100);
    last = percent;
  }
  EXPECT_EQ(replies, std::vector<std::string>{R"({"done":true})"});
  EXPECT_EQ(read_file(songs / sha1), song);
  EXPECT_EQ(names_in(songs), std::set<std::string>{sha1});
  EXPECT_TRUE(names_in(dir / "temp").empty());

  // Listed again, the song is present.
  const picojson::array listed = List();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_TRUE(listed[2].get("offline").get<bool>());
}

TEST_F(SongListTest, WhatIsNotTheIndexedSongEndsFailedWithNothingNewKeptAndNoTemporaryFile) {
  const std::string song = std::string(50000, 'q') + "end";
  const std::string sha1 = sha1_text(song);
  write_file(dir / "local.yss", song);
  const std::string other(40, 'e');
  LoopbackServer server(
      [&](const HttpExchange& exchange) {
        // Announces all 50003 bytes but closes after 1000, so the transfer ends short of its
        // Content-Length.
        if (exchange.target == "/cut") {
          return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(song.size()) + "\r\nConnection: close\r\n\r\n" +
                 song.substr(0, 1000);
        }
        return http_response(200, song);
      },
      8);
  fs::create_directories(songs);
  write_file(songs / other, "an earlier song");
  std::string upper = sha1;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // "wrong" names a digest that the bytes do not give. "upper" has the right digest in capitals,
  // which the listing takes but the download does not match. "file" and "ftp" carry the right
  // digest, and the local file holds the right bytes, so "file" fails by the scheme of its address
  // and not by its content.
  const std::string index = SongIndex(
      Song("wrong", server.url("/song"), std::string(40, 'd')) + "," + Song("upper", server.url("/song"), upper) + "," +
      Song("cut", server.url("/cut"), sha1) + "," + Song("file", "file://" + (dir / "local.yss").string(), sha1) + "," +
      Song("ftp", "ftp://127.0.0.1:21/song", sha1));
  LoopbackServer index_server([&](const HttpExchange&) { return http_response(200, index); }, 1);
  Make(index_server.url(app::kSongIndexPath));
  // All five are listed beside the two built-in songs, so the failures below come from the
  // download and not from an unknown id.
  ASSERT_EQ(List().size(), 7u);

  for (const char* id : {"wrong", "upper", "cut", "file", "ftp"}) {
    SCOPED_TRACE(id);
    const std::vector<std::string> replies = Download(id);
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back(), R"({"failed":true})");
    EXPECT_EQ(names_in(songs), std::set<std::string>{other});
    EXPECT_EQ(read_file(songs / other), "an earlier song");
    EXPECT_TRUE(names_in(dir / "temp").empty());
  }
}

// A song already in the songs folder under the downloaded bytes' digest is never replaced.
TEST_F(SongListTest, ADownloadNeverReplacesASongThatIsThere) {
  const std::string song = "song bytes";
  const std::string sha1 = sha1_text(song);
  fs::create_directories(songs);
  // The content differs from the download's, so that a replacement would show even though the name
  // stays the same.
  write_file(songs / sha1, "kept as it was");
  LoopbackServer server([&](const HttpExchange&) { return http_response(200, song); }, 2);
  const std::string index = SongIndex(Song("s", server.url("/song"), sha1));
  LoopbackServer index_server([&](const HttpExchange&) { return http_response(200, index); }, 1);
  Make(index_server.url(app::kSongIndexPath));
  ASSERT_EQ(List().size(), 3u);
  // The received bytes match the digest here; what ends the download failed is that the name is
  // taken.
  EXPECT_EQ(Download("s").back(), R"({"failed":true})");
  EXPECT_EQ(read_file(songs / sha1), "kept as it was");
  EXPECT_EQ(names_in(songs), std::set<std::string>{sha1});
  EXPECT_TRUE(names_in(dir / "temp").empty());
}

// A disk that fills while the download is written: the digest of the received bytes matches, but
// the file is not whole, so it is no song.
TEST_F(SongListTest, ADownloadThatCouldNotBeWrittenWholeEndsFailed) {
  const std::string song = std::string(200000, 'w') + "end";
  const std::string sha1 = sha1_text(song);
  LoopbackServer server([&](const HttpExchange&) { return http_response(200, song); }, 1);
  const std::string index = SongIndex(Song("s", server.url("/song"), sha1));
  LoopbackServer index_server([&](const HttpExchange&) { return http_response(200, index); }, 1);
  Make(index_server.url(app::kSongIndexPath));
  ASSERT_EQ(List().size(), 3u);
  {
    // The song's 200003 bytes halve to a limit of 100001, reached in the middle of the write. The
    // limit stays until Download has its last reply, so the whole transfer runs under it.
    const FileSizeLimit disk_full(song.size() / 2);
    EXPECT_EQ(Download("s").back(), R"({"failed":true})");
  }
  EXPECT_TRUE(names_in(songs).empty());
  EXPECT_TRUE(names_in(dir / "temp").empty());
}

// A download that the server holds when the program ends never completes; its temporary file
// goes at shut-down all the same.
TEST_F(SongListTest, ADownloadUnderWayWhenTheProgramEndsLeavesNoTemporaryFile) {
  // 5000 of the announced 100000 bytes arrive and then nothing more, which is where the 5 in the
  // progress below comes from: 5000 * 100 / 100000.
  StallingServer silent("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 's'));
  const std::string index = SongIndex(Song("s", silent.url("/song"), std::string(40, 'a')));
  LoopbackServer index_server([&](const HttpExchange&) { return http_response(200, index); }, 1);
  Make(index_server.url(app::kSongIndexPath));
  ASSERT_EQ(List().size(), 3u);
  EXPECT_EQ(Ask("song_list/download_song:s").text, "true");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Leaving 0 means that received bytes have been counted; the check for one temporary file relies
  // on that.
  while (Ask("song_list/query_download_progress:s").text == R"({"progress":0})" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Ask("song_list/query_download_progress:s").text, R"({"progress":5})");
  EXPECT_EQ(names_in(dir / "temp").size(), 1u);

  // The program ends: the home page with its handler, then the runtime.
  handler.reset();
  app::ShutdownCef();
  EXPECT_TRUE(names_in(dir / "temp").empty());
  EXPECT_TRUE(names_in(songs).empty());
}

TEST_F(SongListTest, UnknownIdsAreRefusedAndProgressOfNoDownloadIsNotTaken) {
  Make(unreachable);
  ASSERT_EQ(List().size(), 2u);
  // These requests are recognised but refused: the page gets a failure with code 0 and an empty
  // text.
  for (const char* request : {"song_list/download_song:", "song_list/download_song:nobody", "song_list/open_song:nobody",
                              "song_list/delete_song:nobody", "song_list/open_song:"}) {
    const Reply reply = Ask(request);
    EXPECT_TRUE(reply.handled) << request;
    EXPECT_FALSE(reply.success) << request;
    EXPECT_EQ(reply.code, 0) << request;
    EXPECT_EQ(reply.text, "") << request;
  }
  // These are not taken at all: progress of an id without a download, and names that do not match
  // exactly because of a trailing space, an additional letter or a missing colon.
  for (const char* request : {"song_list/query_download_progress:nobody", "song_list/query_song_list ",
                              "song_list/query_song_listX", "song_list/", "song_list/download_song", "open_song:x"}) {
    EXPECT_FALSE(Ask(request).handled) << request;
  }
  // Without the main frame a listed song is not opened.
  EXPECT_FALSE(Ask("song_list/open_song:__demo1__").handled);
}

TEST_F(SongListTest, DeletingADownloadedSongRemovesItsFileOrFailsAndABuiltInSongsDeleteIsAlwaysTrue) {
  const std::string a(40, 'a'), b(40, 'b');
  const std::string index = SongIndex(Song("a", "https://h/a", a) + "," + Song("b", "https://h/b", b));
  LoopbackServer server([&](const HttpExchange&) { return http_response(200, index); }, 1);
  Make(server.url(app::kSongIndexPath));
  ASSERT_EQ(List().size(), 4u);
  // A folder with a file in it stands where the song's file belongs, and removing a single path
  // fails on a folder that is not empty.
  fs::create_directories(songs / b);
  write_file(songs / b / "inside", "x");  // what stands at b cannot be removed
  write_file(songs / a, "song");

  // The built-in song's path is the songs folder itself: kept while it holds files.
  EXPECT_EQ(Ask("song_list/delete_song:__demo1__").text, "true");
  EXPECT_TRUE(fs::exists(songs / a));

  Reply reply = Ask("song_list/delete_song:a");
  EXPECT_TRUE(reply.success);
  EXPECT_EQ(reply.text, "true");
  EXPECT_FALSE(fs::exists(songs / a));

  reply = Ask("song_list/delete_song:b");
  EXPECT_TRUE(reply.handled);
  EXPECT_FALSE(reply.success);
  EXPECT_EQ(reply.code, 0);
  EXPECT_TRUE(fs::exists(songs / b / "inside"));

  // A song never downloaded has nothing to remove.
  fs::remove_all(songs / b);
  EXPECT_EQ(Ask("song_list/delete_song:b").text, "true");
  // Now empty, the songs folder goes with a built-in song's delete.
  EXPECT_EQ(Ask("song_list/delete_song:__demo2__").text, "true");
  EXPECT_FALSE(fs::exists(songs));
}

// The flags come before the numbers, and done comes before failed: the first row sets both and
// expects done.
TEST(SongDownloadProgressTest, IsAPercentageOfAKnownTotal) {
  // One third gives 33, rounded down, and one byte short of the largest total gives 99, not 100. A
  // total of zero or below counts as unknown and gives 0. INT64_MAX as the current count would
  // overflow 64 bits if simply multiplied by 100, and a count above the total stays at 100.
  const struct {
    bool done, failed;
    std::int64_t current, total;
    const char* reply;
  } cases[] = {
      {true, true, 1, 2, R"({"done":true})"},
      {false, true, 1, 2, R"({"failed":true})"},
      {false, false, 1, 3, R"({"progress":33})"},
      {false, false, 500, 0, R"({"progress":0})"},
      {false, false, 500, -1, R"({"progress":0})"},
      {false, false, 3, 3, R"({"progress":100})"},
      {false, false, INT64_MAX, INT64_MAX, R"({"progress":100})"},
      {false, false, INT64_MAX, 1, R"({"progress":100})"},
      {false, false, INT64_MAX - 1, INT64_MAX, R"({"progress":99})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::SongDownloadProgressReply(c.done, c.failed, c.current, c.total), c.reply) << c.current;
  }
}

// The fuzzer's seeds go through its round without a fault.
TEST(SongListFuzzTest, SeedsReplay) {
  // The fuzzer's round returns no verdict, so a seed passes by coming back without a crash or an
  // exception.
  const fs::path seeds = fs::path(YOREVA_TEST_SOURCE_DIR) / "app/webview/fuzz/song_list_seeds";
  int count = 0;
  for (fs::directory_iterator it(seeds), end; it != end; ++it, ++count) {
    const std::string bytes = read_file(it->path());
    app::fuzz::song_list_one_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // Keeps the test from passing on a folder with too few seeds; a missing folder already throws in
  // the iterator.
  EXPECT_GE(count, 3);
}

}  // namespace
}  // namespace yoreva::testing
