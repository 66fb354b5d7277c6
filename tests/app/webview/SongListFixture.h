#pragma once
// The song library's handler on a running runtime, asked as the router asks it: a temporary
// folder with the library's folders in it, a handler made on an index address, queries answered
// on the runtime's thread, the listing and a download followed to its end.
#include "app/webview/SongListHandler.h"

#include "common/util/Digest.h"
#include "common/util/Utf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::testing {

namespace fs = boost::filesystem;
using namespace platform::cef;
using app::SongListHandler;

inline std::string sha1_text(const std::string& bytes) {
  Sha1Digest digest;
  return to_utf8(sha1_to_hex(sha1_of_buffer(digest, bytes.data(), bytes.size())));
}

inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (fs::directory_iterator it(folder), end; it != end; ++it) names.insert(it->path().filename().string());
  return names;
}

// What a query got: whether it was taken, and its one reply.
struct Reply {
  bool handled = false;
  bool answered = false;
  bool success = false;
  int code = -1;
  std::string text;
};

class RecordingCallback : public CefMessageRouterBrowserSide::Callback {
 public:
  void Success(const CefString& response) override { Answer(true, 0, response.ToString()); }
  void Failure(int error_code, const CefString& error_message) override {
    Answer(false, error_code, error_message.ToString());
  }
  // Waits for the reply; false when none came in time.
  bool Wait(Reply& reply, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!wake_.wait_for(lock, limit, [&] { return replies_ > 0; })) return false;
    reply.answered = true;
    reply.success = success_;
    reply.code = code_;
    reply.text = text_;
    return replies_ == 1;
  }

 private:
  void Answer(bool success, int code, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++replies_;
    success_ = success;
    code_ = code;
    text_ = text;
    wake_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  int replies_ = 0;
  bool success_ = false;
  int code_ = 0;
  std::string text_;
  IMPLEMENT_REFCOUNTING(RecordingCallback);
};

class SongListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CefSettings settings;
    settings.browser_subprocess_path = (dir / "none").string();
    settings.multi_threaded_message_loop = 1;
    settings.log_file = (dir / "cef_debug.log").string();
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    fs::create_directories(dir / "temp");
  }
  void TearDown() override {
    handler.reset();
    CefShutdown();
  }

  // A handler whose index is at `index_url`.
  void Make(const std::string& index_url) {
    handler = std::make_unique<SongListHandler>(nullptr, nullptr, folders, index_url);
  }

  // Asks on the runtime's thread, as the router does, and waits for the reply of a taken query.
  Reply Ask(const std::string& request, std::chrono::seconds limit = std::chrono::seconds(20)) {
    CefRefPtr<RecordingCallback> callback = new RecordingCallback;
    std::promise<bool> taken;
    EXPECT_TRUE(CefPostTask(TID_UI, [&] { taken.set_value(handler->OnQuery(nullptr, nullptr, request, false, callback)); }));
    Reply reply;
    reply.handled = taken.get_future().get();
    if (reply.handled) {
      EXPECT_TRUE(callback->Wait(reply, limit)) << request << ": no single reply";
    }
    return reply;
  }

  // The listing, parsed.
  picojson::array List() {
    const Reply reply = Ask("song_list/query_song_list");
    EXPECT_TRUE(reply.handled && reply.success);
    picojson::value value;
    EXPECT_EQ(picojson::parse(value, reply.text), "") << reply.text;
    return value.is<picojson::array>() ? value.get<picojson::array>() : picojson::array();
  }

  // Downloads a listed song and returns its progress replies up to the end.
  std::vector<std::string> Download(const std::string& id) {
    const Reply started = Ask("song_list/download_song:" + id);
    EXPECT_TRUE(started.success);
    EXPECT_EQ(started.text, "true");
    std::vector<std::string> replies;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const Reply progress = Ask("song_list/query_download_progress:" + id);
      EXPECT_TRUE(progress.handled && progress.success);
      if (replies.empty() || replies.back() != progress.text) replies.push_back(progress.text);
      if (progress.text.find("progress") == std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return replies;
  }

  std::string SongIndex(const std::string& songs) { return R"({"list":[)" + songs + "]}"; }
  std::string Song(const std::string& id, const std::string& url, const std::string& sha1,
                   const std::string& extra = "") {
    return R"({"id":")" + id + R"(","title":"T )" + id + R"(","author":"A","url":")" + url + R"(","sha1":")" + sha1 +
           "\"" + extra + "}";
  }

  TempDir dir;
  const app::SongListFolders folders{from_utf8((dir / "data").string()), from_utf8((dir / "temp").string()),
                                     from_utf8((dir / "bundle").string())};
  const fs::path songs = dir / "data" / "yss";
  const fs::path cache = dir / "data" / "download_songs.json";
  const std::string unreachable = "http://127.0.0.1:1/libraries/26/songs.json";
  std::unique_ptr<SongListHandler> handler;
};

}  // namespace yoreva::testing
