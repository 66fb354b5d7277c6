// What the library server sends, against a server that sends without end: the pack index, a
// banner, a pack and the song index are held in memory or written to the temporary folder only up
// to their bound; the transfer ends there, the download ends failed and nothing is left behind.
#include "app/creator/ItemSourceDownload.h"
#include "app/creator/LibraryApi.h"
#include "app/webview/FileDownloadClient.h"
#include "app/webview/MyRequestClient.h"

#include "platform/wininet/LoopbackServer.h"
#include "tests/app/webview/SongListFixture.h"

#include <cstdint>
#include <fstream>
#include <functional>

namespace yoreva::testing {
namespace {

// The head of a body that never ends: announced with a length (the HTTP client wants one), or
// with none (read to its end).
std::string announcing(std::uint64_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}
const std::string kAnnounced = announcing(4294967295u);  // the most a length can say
const std::string kUnannounced = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
// Where a bound is missing, the server ends the body here instead of filling the machine.
constexpr std::uint64_t kCeiling = std::uint64_t(256) << 20;

// A figure of a line "name: figure" of a file of /proc/self.
std::int64_t process_figure(const char* file, const std::string& name) {
  std::ifstream in(std::string("/proc/self/") + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stoll(line.substr(name.size() + 1));
  }
  return -1;
}

// The growth of the process's resident memory from now on, at its highest.
class MemoryGrowth {
 public:
  MemoryGrowth() {
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts again from here
    start_ = process_figure("status", "VmRSS");
  }
  std::int64_t bytes() const { return (process_figure("status", "VmHWM") - start_) * 1024; }

 private:
  std::int64_t start_;
};

// The bytes that the process's threads have written to files from now on (sockets do not count).
class FileWrites {
 public:
  FileWrites() : start_(process_figure("io", "wchar")) {}
  std::int64_t bytes() const { return process_figure("io", "wchar") - start_; }

 private:
  std::int64_t start_;
};

// A source model with nothing but its library folder, for a pack's download worker.
class LibraryFolderModel : public app::ItemSourceModel {
 public:
  explicit LibraryFolderModel(std::wstring dir) : dir_(std::move(dir)) {}
  std::wstring GetLibraryDir() override { return dir_; }
  std::wstring GetConfigFile() override { return std::wstring(); }
  void Load(const Lock&) override {}
  void Save(const Lock&) override {}
  std::shared_ptr<app::ItemSourceGroup> CreateLibraryGroup(const std::wstring&, const std::wstring&,
                                                           const std::string&) override {
    return nullptr;
  }
  std::shared_ptr<app::ItemSourceGroup> CreateUserGroup(const std::wstring&) override { return nullptr; }

 private:
  const std::wstring dir_;
};

class BoundedDownloadsTest : public SongListTest {
 protected:
  // A pack of the index at `url`, downloaded by the download window's worker into the temporary
  // folder; true when it ended uninstalled, its row showing the failure: a failed download keeps
  // the row's cancel button until the row is clicked.
  bool DownloadPack(const std::string& url, std::int64_t filesize, EndlessServer& server) {
    app::api::ResourceLibrary entry;
    entry.id = "p";
    entry.url = url;
    entry.filesize = filesize;
    entry.sha1 = std::string(40, 'a');
    const fs::path library = dir / "library";
    auto model = std::make_shared<LibraryFolderModel>(wide(library));
    int shown = -1;
    {
      auto item = std::make_shared<app::ItemSourceDownloadItem>(entry, model, wide(library));
      std::unique_lock<std::recursive_mutex> held(item->lock);
      item->StartDownload(held);
      held.unlock();
      // The worker has made its temporary file once the server is asked, and is done with the
      // transfer once the file is gone. Its client, and with it the connection, goes with the
      // item, as when the row is clicked.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while ((server.connections() == 0 || !names_in(temp.path()).empty()) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      // What the row shows once the worker has ended.
      held.lock();
      std::thread worker = std::move(item->worker);
      held.unlock();
      if (worker.joinable()) worker.join();
      held.lock();
      shown = item->state;
    }
    return shown == app::ItemSourceDownloadItem::Downloading && names_in(library).empty();
  }

  // A song of an index that gives `extra` members, downloaded; true when it ended failed.
  bool DownloadSong(EndlessServer& server, const std::string& extra) {
    const std::string index = SongIndex(Song("s", server.url("/song"), std::string(40, 'a'), extra));
    LoopbackServer index_server([&](const HttpExchange&) { return http_response(200, index); }, 1);
    Make(index_server.url(app::kSongIndexPath));
    if (List().size() != 3) return false;
    const std::vector<std::string> replies = Download("s");
    return !replies.empty() && replies.back() == R"({"failed":true})";
  }

  TempDirForChildren temp;  // the temporary folder of the pack downloads
};

TEST_F(BoundedDownloadsTest, AServerThatSendsWithoutEndIsStoppedAtTheBoundAndLeavesNothing) {
  enum Kept { InMemory, OnDisk };
  struct Row {
    const char* what;
    std::string head;
    std::int64_t bound;
    Kept kept;
    // Runs the download from the endless server; true when it ended as a failure.
    std::function<bool(EndlessServer&)> run;
  };
  const std::int32_t pack_size = 100000;
  const std::int64_t song_size = 100000;
  const Row rows[] = {
      {"pack index", kAnnounced, app::api::kMaxIndexBytes, InMemory,
       [](EndlessServer& server) {
         std::vector<app::api::ResourceLibrary> entries(1);
         return app::api::GetResourceLibraries(http_client_factory(), server.url(app::kImageIndexPath), entries) == 0 &&
                entries.size() == 1;
       }},
      {"banner", kAnnounced, app::api::kMaxBannerBytes, InMemory,
       [](EndlessServer& server) {
         cv::Mat4b image;
         return app::api::GetResourceImage(http_client_factory(), server.url("/banner.png"), image) == 0 && image.empty();
       }},
      // A length that any pack may have: only the index's size bounds this one.
      {"pack of the size the index gives", announcing(app::api::kMaxPackBytes), pack_size, OnDisk,
       [&](EndlessServer& server) { return DownloadPack(server.url("/p.yip"), pack_size, server); }},
      {"pack the index gives no size", kAnnounced, app::api::kMaxPackBytes, OnDisk,
       [&](EndlessServer& server) { return DownloadPack(server.url("/p.yip"), 0, server); }},
      {"song of the size the index gives", kUnannounced, song_size, OnDisk,
       [&](EndlessServer& server) { return DownloadSong(server, ",\"filesize\":" + std::to_string(song_size)); }},
      {"song the index gives no size", kAnnounced, app::FileDownloadClient::kMaxSongBytes, OnDisk,
       [&](EndlessServer& server) { return DownloadSong(server, ""); }},
      {"song index", kUnannounced, app::MyRequestClient::kMaxBodyBytes, InMemory,
       [&](EndlessServer& server) {
         Make(server.url(app::kSongIndexPath));
         return List().size() == 2 && !fs::exists(cache);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EndlessServer server(row.head, kCeiling);
    const MemoryGrowth memory;
    const FileWrites written;
    EXPECT_TRUE(row.run(server));
    // The client hung up: the server did not end the body.
    ASSERT_TRUE(server.wait_ended(1, std::chrono::seconds(20)));
    EXPECT_EQ(server.hung_up(), 1);
    if (row.kept == InMemory) {
      // Beside the body, the libraries' own buffers and the allocator's slack.
      EXPECT_LT(memory.bytes(), row.bound + (std::int64_t(64) << 20));
    } else {
      // Beside the body, the log lines.
      EXPECT_LT(written.bytes(), std::min<std::int64_t>(row.bound, kCeiling / 2) + 65536);
    }
    EXPECT_TRUE(names_in(dir / "temp").empty());
    EXPECT_TRUE(names_in(temp.path()).empty());
    EXPECT_TRUE(names_in(songs).empty());
    handler.reset();
  }
}

}  // namespace
}  // namespace yoreva::testing
