// The pack download window over a loopback library server, driven with the pointer: the index,
// verified installs, refusals, cancels and closing mid-download, and downloads finishing while
// the library changes on the GUI thread.
#include "app/creator/ItemSourceDownload.h"
#include "app/creator/SourceModels.h"

#include "tests/app/ScriptedAnswers.h"
#include "tests/app/creator/SourceFixtures.h"
#include "tests/app/creator/LibraryServer.h"
#include "tests/platform/wininet/LoopbackServer.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/activityindicator.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::http_response;
using yoreva::testing::LoopbackServer;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::read_file;
using yoreva::testing::StallingServer;
using yoreva::testing::write_file;
using Item = ItemSourceDownloadItem;

// Every progress call of a download waits a little, so that a test can act while it runs.
class SlowClient final : public HttpClient {
 public:
  explicit SlowClient(std::shared_ptr<HttpClient> inner) : inner_(std::move(inner)) {}
  ~SlowClient() = default;
  // Wraps the caller's callback: each call sleeps 4 ms on the thread that reports progress, then
  // passes the numbers on and hands back the caller's answer. With no callback it answers true.
  // The other overload and post() run at full speed.
  int get(const std::string& url, const HttpHeaders& headers, std::ostream& body,
          std::function<bool(int, int)> progress) override {
    return inner_->get(url, headers, body, [progress](int received, int total) {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      return progress ? progress(received, total) : true;
    });
  }
  int get(const std::string& url, const HttpHeaders& headers, std::string& body) override {
    return inner_->get(url, headers, body);
  }
  int post(const std::string& url, const HttpHeaders& headers, const std::string& request,
           std::string& response) override {
    return inner_->post(url, headers, request, response);
  }
  // Has to reach the wrapped client, which runs the actual transfer; this class holds nothing of
  // its own to stop.
  void cancel() override { inner_->cancel(); }

 private:
  std::shared_ptr<HttpClient> inner_;
};

using Library = yoreva::testing::LibraryServer;

// Joins the text without escaping, so no argument may contain a quote or a backslash.
std::string entry_json(const std::string& id, const std::string& name, const std::string& url, std::int64_t size,
                       const std::string& sha1, const std::string& banner) {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","url":")" + url + R"(","filesize":)" +
         std::to_string(size) + R"(,"sha1":")" + sha1 + R"(","banner_url":")" + banner + R"("})";
}

std::string index_of(const std::vector<std::string>& entries) {
  std::string out = "[";
  // The text is longer than the opening bracket once an entry is in, so commas go only between
  // entries: none gives [], two give [a,b].
  for (const auto& e : entries) out += (out.size() > 1 ? "," : "") + e;
  return out + "]";
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // With an error code a missing folder gives an empty list instead of an exception, so "empty" in
  // these tests also covers a folder that was never created.
  boost::system::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; ++it) names.push_back(it->path().filename().string());
  // Directory order is unspecified; sorting lets the result be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

int state_of(const std::shared_ptr<Item>& item) {
  // Workers change the state while the tests read it, so it is copied under the item's own lock.
  std::lock_guard<std::recursive_mutex> held(item->lock);
  return item->state;
}

class DownloadWindowTest : public ::testing::Test {
 protected:
  // The body runs after the member initialisers, so the temporary paths are already set. TMPDIR
  // then points into the test's own folder, which is how names_in(tmp) can see the temporary files
  // of a download.
  DownloadWindowTest() {
    for (const char* name : {"TMPDIR"}) {
      // Stored only when set, so that the destructor can tell a variable to restore from one to
      // remove.
      if (std::getenv(name)) saved_[name] = std::getenv(name);
    }
    setenv("TMPDIR", tmp.string().c_str(), 1);
    fs::create_directories(tmp);
    fs::create_directories(data);
  }
  ~DownloadWindowTest() override {
    // Destroying a top-level window is deferred to the event loop, hence the pumping. It has to
    // happen in this body, while the loop, the frame and the library server are still alive.
    if (dialog) dialog->Destroy();
    Pump(5);
    images.reset();
    // A test may have put a slowed client in the global factory; later tests must get the normal
    // one again.
    http_client_factory = create_http_client;
    for (const char* name : {"TMPDIR"}) {
      if (saved_.count(name)) {
        setenv(name, saved_[name].c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

  // Serves the index before the window exists, since the window fetches it from there. The window
  // comes back with either its list or its error showing, so callers assert on the rows before
  // using them.
  ItemSourceDownloadDialog* open(const std::string& index) {
    library.set(kImageIndexPath, http_response(200, index));
    dialog = new ItemSourceDownloadDialog(frame.get(), "Download Images", images, library.url(kImageIndexPath));
    dialog->Show();
    // Waiting for either outcome lets a failed index end the wait early instead of using up the 30
    // seconds.
    PumpUntil([this] { return dialog->panel()->IsShown() || dialog->error()->IsShown(); }, 30000);
    PumpUntil([this] { return dialog->panel()->IsShownOnScreen(); });
    Pump(50);
    return dialog;
  }
  std::shared_ptr<Item> item(std::size_t row) const { return dialog->panel()->rows().at(row)->item; }
  // Rows are 60 DIP high and the click lands 25 DIP into the row from the left and the top: row 2
  // is clicked at (25, 145). The point is scaled to pixels and then moved to screen coordinates
  // for the simulator.
  void click(std::size_t row) {
    ItemSourceDownloadPanel* panel = dialog->panel();
    const wxPoint at = panel->ClientToScreen(panel->FromDIP(wxPoint(25, 60 * static_cast<int>(row) + 25)));
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    // Lets the pointer's move be handled before the button is pressed.
    Pump(40);
    sim.MouseClick();
    Pump(40);
  }
  // Gives each group as name@hash, read under the model's lock, so that one comparison checks both
  // the name and the digest.
  std::vector<std::string> group_names() {
    ItemSourceModel::Lock lock(*images);
    std::vector<std::string> names;
    for (const auto& g : images->GetGroups(lock)) names.push_back(to_utf8(g->name) + "@" + g->hash);
    return names;
  }
  // Keeps what the window shows as a test artefact.
  void keep(const std::string& name) {
    const wxImage shot = yoreva::testing::Grab(dialog);
    // The matrix takes rows before columns, so height comes first here and y comes first in the
    // access below.
    cv::Mat4b rgba(shot.GetHeight(), shot.GetWidth());
    for (int y = 0; y < shot.GetHeight(); ++y) {
      for (int x = 0; x < shot.GetWidth(); ++x) {
        rgba(y, x) = cv::Vec4b(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y), 255);
      }
    }
    EXPECT_TRUE(yoreva::testing::write_png(yoreva::testing::artefact_path(name), rgba));
  }
  // Takes DIP relative to the panel, while the grabbed image is in pixels, hence the conversion
  // before reading.
  wxColour pixel(int x, int y) {
    const wxImage shot = yoreva::testing::Grab(dialog->panel());
    const wxPoint p = dialog->panel()->FromDIP(wxPoint(x, y));
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
  }

  // Members are built in this order and destroyed in reverse: the loop must exist before it is
  // activated, the temporary folder before the paths in it, and the frame before the model that is
  // given it.
  wxGUIEventLoop loop;
  wxEventLoopActivator active{&loop};
  yoreva::testing::TempDir temp;
  fs::path tmp = temp / "tmp";
  fs::path data = temp / "data" / "BRENNIX DESIGN" / "YOREVA RS2";
  testing::ScopedDataHome data_home{temp / "data"};
  std::map<std::string, std::string> saved_;
  yoreva::testing::TestFrame frame{wxSize(200, 100), wxPoint(500, 0)};
  yoreva::testing::ParkPointer park;
  std::shared_ptr<ImageSourceModel> images = std::make_shared<ImageSourceModel>(frame.get());
  testing::ScriptedAnswers answers;
  Library library;
  // A plain pointer, as the window is ended through Destroy() or Close(). A test that ends it
  // itself sets this to null, or the destructor would destroy it a second time.
  ItemSourceDownloadDialog* dialog = nullptr;
};

TEST_F(DownloadWindowTest, AClickedPackIsVerifiedInstalledAndDimmed) {
  const std::string pack = testing::zip_bytes({{"a.png", testing::png_bytes(8, 8, 0xFF00FF00)}});
  const std::string sha1 = testing::hex_of(pack);
  std::string upper = sha1;
  // The cast to unsigned char is needed because toupper() is undefined for negative values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string nopack = "verified, but no pack";
  library.set("/p.yip", http_response(200, pack));
  library.set("/nopack.yip", http_response(200, nopack));
  const std::string full = http_response(200, pack);
  // Keeps the headers and the first half of the body, so the transfer ends before the pack is
  // complete.
  library.set("/cut.yip", full.substr(0, full.size() - pack.size() / 2));
  library.set("/b.png", http_response(200, testing::png_bytes(200, 50, 0xFFFF0000)));
  const auto size = static_cast<std::int64_t>(pack.size());
  // Row 0 states 1234567 bytes, far more than the small pack has, and is still expected to
  // install; row 6 states one byte too few and is expected not to. The row numbers used below
  // follow the order of this list.
  open(index_of({entry_json("good", "Good pack", library.url("/p.yip"), 1234567, sha1, library.url("/b.png")),
                 entry_json("upper", "Upper", library.url("/p.yip"), size, upper, "ftp://127.0.0.1/b.png"),
                 entry_json("wrong", "Wrong", library.url("/p.yip"), size, testing::hex_of("x"), "file:///etc/hostname"),
                 entry_json("file", "File", "file://" + (temp / "local.yip").string(), size, sha1, ""),
                 entry_json("cut", "Cut", library.url("/cut.yip"), size, sha1, ""),
                 entry_json("nopack", "No pack", library.url("/nopack.yip"), static_cast<std::int64_t>(nopack.size()),
                            testing::hex_of(nopack), ""),
                 // The right pack, but longer than the index says: stopped before its digest is taken.
                 entry_json("large", "Large", library.url("/p.yip"), size - 1, sha1, "")}));
  // Written before row 3 is clicked, so the file: address names an existing file with the right
  // digest, and the refusal can't come from a missing file.
  write_file(temp / "local.yip", pack);
  ASSERT_TRUE(dialog->panel()->IsShown());
  ASSERT_EQ(dialog->panel()->rows().size(), 7u);
  EXPECT_EQ(dialog->panel()->rows()[0]->size, L"1.2MB");
  EXPECT_EQ(pixel(100, 25), wxColour(255, 0, 0));  // the banner

  yoreva::testing::LogCapture log;
  // The refused and mismatching packs: nothing is installed, each row keeps downloading.
  for (std::size_t row : {1u, 2u, 3u, 4u, 6u}) click(row);
  // Their workers end once the http transfers were answered and the temporary files are gone.
  EXPECT_TRUE(PumpUntil([&] {
    const auto asked = library.asked();
    // Rows 1, 2 and 6 share /p.yip, which makes three requests; row 3 has a file: address and must
    // not reach the server; row 4 asks for /cut.yip once.
    return std::count(asked.begin(), asked.end(), "/p.yip") == 3 && std::count(asked.begin(), asked.end(), "/cut.yip") == 1 &&
           names_in(tmp).empty();
  }, 5000));
  // Time for a late state change or a late install to show up before the checks that nothing
  // happened.
  Pump(300);
  EXPECT_TRUE(dialog->panel()->timer_running());
  for (std::size_t row : {1u, 2u, 3u, 4u, 6u}) EXPECT_EQ(state_of(item(row)), Item::Downloading) << row;
  EXPECT_TRUE(names_in(data / "yip").empty());
  EXPECT_TRUE(names_in(tmp).empty());
  EXPECT_FALSE(fs::exists(data / "image_list.json"));
  // Nothing was fetched but over http: no banner of ftp: or file:, no pack of file:.
  EXPECT_EQ(item(1)->banner.surface(), nullptr);
  EXPECT_EQ(item(2)->banner.surface(), nullptr);
  EXPECT_NE(item(0)->banner.surface(), nullptr);

  // A verified file that is no pack: logged, no copy kept, the row available again.
  click(5);
  // Its size and digest match the index, so it gets as far as the import, and the failure there is
  // what frees the row.
  EXPECT_TRUE(PumpUntil([&] { return state_of(item(5)) == Item::Available; }, 30000));
  EXPECT_TRUE(log.has("File Import Error : "));
  EXPECT_TRUE(names_in(data / "yip").empty());

  click(0);
  EXPECT_TRUE(PumpUntil([&] { return state_of(item(0)) == Item::Installed; }, 30000));
  // The installed copy is named by the digest, and the saved list refers to it by that name.
  EXPECT_EQ(names_in(data / "yip"), std::vector<std::string>{sha1});
  EXPECT_EQ(read_file(data / "yip" / sha1), pack);
  EXPECT_EQ(group_names(), std::vector<std::string>{"Good pack@" + sha1});
  EXPECT_NE(read_file(data / "image_list.json").find(R"("name":"Good pack","path":")" + sha1), std::string::npos);
  EXPECT_TRUE(names_in(tmp).empty());
  PumpUntil([&] { return !dialog->panel()->timer_running(); }, 2000);
  const wxColour dimmed = pixel(100, 25);
  keep("download_window_installed.png");
  // The same spot was pure red, 255, before the install.
  EXPECT_LT(dimmed.Red(), 100);
  // Installed rows ignore clicks; a removed pack is available again.
  click(0);
  EXPECT_EQ(state_of(item(0)), Item::Installed);
  // Queued before Remove() is called, so that the answer is ready when it is asked for.
  answers.answers.push_back(wxID_YES);
  {
    std::shared_ptr<ItemSourceGroup> group;
    {
      ItemSourceModel::Lock lock(*images);
      // Copies the pointer under the lock and lets the lock go before Remove(), which changes the
      // same list.
      group = images->GetGroups(lock).at(0);
    }
    images->Remove(frame.get(), group);
  }
  // The state is right as soon as Remove() returns; the colour needs the event loop to repaint, so
  // that check waits.
  EXPECT_EQ(state_of(item(0)), Item::Available);
  EXPECT_TRUE(PumpUntil([&] { return pixel(100, 25) == wxColour(255, 0, 0); }));
  // A click on a row that kept downloading returns it to its download button.
  click(1);
  EXPECT_EQ(state_of(item(1)), Item::Available);
}

TEST_F(DownloadWindowTest, CancelAndCloseMidDownloadLeaveNothing) {
  std::string big(3000000, '\0');
  // Fills the file with changing bytes by keeping the low byte of each result: i = 5 gives 39595
  // >> 5 = 1237, stored as 213.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 >> 5);
  const std::string pack = testing::zip_bytes({{"a.png", testing::png_bytes(8, 8, 0xFF00FF00)}, {"big.bin", big}});
  library.set("/p.yip", http_response(200, pack));
  open(index_of({entry_json("p", "P", library.url("/p.yip"), static_cast<std::int64_t>(pack.size()),
                            testing::hex_of(pack), "")}));
  ASSERT_EQ(dialog->panel()->rows().size(), 1u);
  // Replaced only after open(), so the index has already been fetched at normal speed; the
  // fixture's destructor puts the normal factory back.
  http_client_factory = [] { return std::make_shared<SlowClient>(create_http_client()); };
  const auto progress = [this] {
    std::lock_guard<std::recursive_mutex> held(item(0)->lock);
    return item(0)->progress;
  };

  click(0);
  // Progress above zero shows that the worker is receiving data, so the next click cancels a
  // running transfer and not one about to start.
  ASSERT_TRUE(PumpUntil([&] { return progress() > 0; }, 30000));
  const std::vector<std::string> during = names_in(tmp);
  ASSERT_EQ(during.size(), 1u);
  // The whole name has to match: exactly 32 lower-case hex digits and no extension.
  EXPECT_TRUE(std::regex_match(during[0], std::regex("[0-9a-f]{32}"))) << during[0];
  click(0);
  EXPECT_EQ(state_of(item(0)), Item::Available);
  // Checked without further waiting: by the time the click has been handled, the temporary file
  // must be gone.
  EXPECT_TRUE(names_in(tmp).empty());
  EXPECT_TRUE(names_in(data / "yip").empty());

  click(0);
  ASSERT_TRUE(PumpUntil([&] { return progress() > 0; }, 30000));
  dialog->Destroy();
  // Cleared at once, so that the fixture does not destroy the same window again.
  dialog = nullptr;
  Pump(20);
  EXPECT_TRUE(names_in(tmp).empty());
  EXPECT_TRUE(names_in(data / "yip").empty());
  EXPECT_TRUE(group_names().empty());
}

// A server that accepts and then sends nothing holds a transfer for its 60-second timeout; a
// cancel and closing the window must not wait for it, whether the window is downloading a pack
// or still fetching the index or a banner: each takes less than a second (in the normal build).
TEST_F(DownloadWindowTest, AServerThatSendsNothingHoldsNeitherACancelNorAClose) {
  // One second, multiplied by the slowdown factor of sanitizer builds.
  constexpr long long kPromptlyMs = 1000 * yoreva::testing::kSanitizerSlowdown;
  StallingServer silent;
  // Becomes null when the window is really deleted, which is what close_window waits for.
  wxWeakRef<ItemSourceDownloadDialog> window;
  const auto close_window = [&] {
    window = dialog;
    dialog = nullptr;
    const yoreva::testing::Stopwatch closing;
    // Forced, so the close can't be vetoed. The window is deleted later from the event loop, so
    // the stopwatch covers both this call and the pumping after it.
    window->Close(true);
    EXPECT_TRUE(PumpUntil([&] { return !window; }, static_cast<int>(kPromptlyMs)));
    EXPECT_LT(closing.ms(), kPromptlyMs);
  };

  open(index_of({entry_json("p", "P", silent.url("/p.yip"), 1000, testing::hex_of("p"), "")}));
  ASSERT_EQ(dialog->panel()->rows().size(), 1u);
  click(0);
  // The accepted connection shows that the worker is now blocked in the transfer; clicking earlier
  // could miss that case.
  ASSERT_TRUE(PumpUntil([&] { return silent.connections() == 1; }, 10000));
  // The temporary file exists before the first byte has arrived, so the cancel has something to
  // clean up.
  EXPECT_EQ(names_in(tmp).size(), 1u);
  const yoreva::testing::Stopwatch cancelling;
  click(0);
  EXPECT_LT(cancelling.ms(), kPromptlyMs);
  EXPECT_EQ(state_of(item(0)), Item::Available);
  EXPECT_TRUE(names_in(tmp).empty());

  click(0);
  // The server counts connections over the whole test, so this download is the second.
  ASSERT_TRUE(PumpUntil([&] { return silent.connections() == 2; }, 10000));
  close_window();
  EXPECT_TRUE(names_in(tmp).empty());

  // The index thread, waiting for the index itself and for the first of two banners: it fetches
  // no other once stopped.
  library.set("/stalled.json",
              http_response(200, index_of({entry_json("p", "P", "", 1, testing::hex_of("p"), silent.url("/b.png")),
                                           entry_json("q", "Q", "", 1, testing::hex_of("q"), silent.url("/c.png"))})));
  // In the first pass the index request itself stalls; in the second the index arrives from the
  // library and the first banner stalls.
  for (const std::string& index : {silent.url(kImageIndexPath), library.url("/stalled.json")}) {
    SCOPED_TRACE(index);
    const int connections = silent.connections();
    dialog = new ItemSourceDownloadDialog(frame.get(), "Download Images", images, index);
    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return silent.connections() == connections + 1; }, 10000));
    // Holds in both passes: with the index read but a banner outstanding, the window still shows
    // that it is loading.
    EXPECT_TRUE(dialog->indicator()->IsShown());
    close_window();
  }
  EXPECT_TRUE(names_in(data / "yip").empty());
}

// A list change fires the source model's signal on the changing thread, which for a download's
// pack must be the GUI thread; and a palette that lets go of its model while a pack is being
// added never leaves a worker holding the last reference, so the model and its groups end on the
// GUI thread too.
TEST_F(DownloadWindowTest, APackJoinsTheLibraryOnTheGuiThreadAndTheModelEndsThere) {
  // Held by the model and by its signal's slot, so that it lives as long as either, also when
  // the test ends early and the fixture lets go of the model.
  struct Record {
    // Guards the list, the flag and the thread id below; the two atomics are read in waiting loops
    // without it.
    std::mutex lock;
    std::vector<std::thread::id> signalled;
    bool destroyed = false;
    std::thread::id destroyed_on;
    std::atomic<bool> off_gui{false}, released{false};
  };
  class RecordingModel : public ImageSourceModel {
   public:
    RecordingModel(wxWindow* panel, std::shared_ptr<Record> record)
        : ImageSourceModel(panel), record_(std::move(record)) {}
    // Runs on whichever thread drops the last reference, and that is the thread being recorded.
    ~RecordingModel() override {
      std::lock_guard<std::mutex> held(record_->lock);
      record_->destroyed = true;
      record_->destroyed_on = std::this_thread::get_id();
    }

   private:
    const std::shared_ptr<Record> record_;
  };
  const auto shared_record = std::make_shared<Record>();
  Record& record = *shared_record;
  const std::thread::id gui = std::this_thread::get_id();
  // Replaces the fixture's model before open(), so that the window is given the recording one.
  images = std::make_shared<RecordingModel>(frame.get(), shared_record);
  // A change made on another thread waits there until the palette has let go of the model.
  boost::signals2::scoped_connection connection =
      images->ConnectGroupsChanged([shared_record, gui](const ItemSourceGroups&) {
        Record& seen = *shared_record;
        {
          std::lock_guard<std::mutex> held(seen.lock);
          seen.signalled.push_back(std::this_thread::get_id());
        }
        if (std::this_thread::get_id() == gui) return;
        seen.off_gui = true;
        // Waits 500 times 10 ms, about five seconds, at most, so a signal on the wrong thread
        // fails the test instead of hanging it.
        for (int i = 0; i < 500 && !seen.released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      });

  const std::string pack = testing::zip_bytes({{"a.png", testing::png_bytes(8, 8, 0xFF00FF00)}});
  library.set("/p.yip", http_response(200, pack));
  open(index_of({entry_json("p", "P", library.url("/p.yip"), static_cast<std::int64_t>(pack.size()),
                            testing::hex_of(pack), "")}));
  ASSERT_EQ(dialog->panel()->rows().size(), 1u);
  click(0);
  // Also ends when a signal came from another thread, because the install can't finish while that
  // thread waits in the slot.
  EXPECT_TRUE(PumpUntil([&] { return record.off_gui || state_of(item(0)) == Item::Installed; }, 30000));
  // Let go before the release, so that a worker still inside the slot would be left with the last
  // reference. The window stays open, so the wait below succeeds only if the window does not keep
  // the model alive.
  images.reset();
  record.released = true;
  EXPECT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> held(record.lock);
    return record.destroyed;
  }, 10000));
  std::lock_guard<std::mutex> held(record.lock);
  EXPECT_EQ(record.destroyed_on, gui);
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(record.signalled.empty());
  for (const std::thread::id& thread : record.signalled) EXPECT_EQ(thread, gui);
  EXPECT_NE(read_file(data / "image_list.json").find(R"("name":"P","path":")" + testing::hex_of(pack)), std::string::npos);
}

TEST_F(DownloadWindowTest, AFailedOrMalformedIndexShowsTheNetworkError) {
  // Three ways to fail: valid JSON whose file size is a string, a well-formed empty list sent with
  // a 404, and JSON that breaks off. All must give the same message.
  for (const std::string& response : {http_response(200, R"([{"id":"a","filesize":"x"}])"), http_response(404, "[]"),
                                      http_response(200, "{")}) {
    library.set(kImageIndexPath, response);
    dialog = new ItemSourceDownloadDialog(frame.get(), "Download Images", images, library.url(kImageIndexPath));
    dialog->Show();
    EXPECT_TRUE(PumpUntil([this] { return dialog->error()->IsShown(); }, 30000)) << response;
    EXPECT_FALSE(dialog->panel()->IsShown());
    EXPECT_FALSE(dialog->indicator()->IsShown());
    EXPECT_EQ(dialog->error()->GetLabel(), "Network error.\nCheck your network connection and try again.");
    dialog->Destroy();
    dialog = nullptr;
    Pump(5);
  }
}

TEST_F(DownloadWindowTest, TwelvePacksMakeAListTallerThanTheWindow) {
  std::vector<std::string> entries;
  for (int i = 0; i < 12; ++i) entries.push_back(entry_json("p" + std::to_string(i), "P", "", 1, testing::hex_of("x"), ""));
  open(index_of(entries));
  ItemSourceDownloadPanel* panel = dialog->panel();
  ASSERT_EQ(panel->rows().size(), 12u);
  // Twelve rows of 60 DIP make 720, more than the 600 of the window's client area, so the list has
  // to scroll.
  EXPECT_EQ(panel->ToDIP(panel->contentSize()).y, 720);
  EXPECT_EQ(panel->ToDIP(panel->view().GetSize()).x, 257);
  EXPECT_LT(panel->ToDIP(panel->GetClientSize()).y, 600);
  EXPECT_EQ(dialog->ToDIP(dialog->GetClientSize()), wxSize(305, 600));
}

// Downloads finish on their workers while the GUI thread imports and removes packs and a watched
// folder changes; none waits on another.
TEST_F(DownloadWindowTest, DownloadsFinishingWhileTheLibraryChangesEndWithoutDeadlock) {
  std::vector<std::string> entries;
  std::vector<std::string> packs;
  for (int i = 0; i < 4; ++i) {
    // The number goes into both the file name and the colour, so each pack has its own digest and
    // its own installed file.
    packs.push_back(testing::zip_bytes({{"a" + std::to_string(i) + ".png", testing::png_bytes(8, 8, 0xFF000000u + i)}}));
    library.set("/p" + std::to_string(i) + ".yip", http_response(200, packs.back()));
    entries.push_back(entry_json("p" + std::to_string(i), "P" + std::to_string(i),
                                 library.url("/p" + std::to_string(i) + ".yip"),
                                 static_cast<std::int64_t>(packs.back().size()), testing::hex_of(packs.back()), ""));
  }
  open(index_of(entries));
  ASSERT_EQ(dialog->panel()->rows().size(), 4u);
  const fs::path folder = temp / "watched";
  fs::create_directories(folder);
  images->AddFolder(frame.get(), folder.wstring());
  for (int i = 0; i < 3; ++i) {
    write_file(temp / ("local" + std::to_string(i) + ".yip"),
               testing::zip_bytes({{"l.png", testing::png_bytes(4, 4, 0xFF0000F0u + i)}}));
  }

  // Started directly and not by clicks, so that all four are begun without the event loop running
  // in between. StartDownload() takes the lock the caller already holds.
  for (std::size_t row = 0; row < 4; ++row) {
    std::unique_lock<std::recursive_mutex> held(item(row)->lock);
    item(row)->StartDownload(held);
  }
  // Each round imports a pack, changes the watched folder, lets events run briefly and removes the
  // pack again, while the downloads may be finishing.
  for (int round = 0; round < 3; ++round) {
    images->ImportFile(frame.get(), (temp / ("local" + std::to_string(round) + ".yip")).wstring());
    write_file(folder / ("f" + std::to_string(round) + ".png"), testing::png_bytes(4, 4, 0xFF00FF00));
    Pump(10);
    std::shared_ptr<ItemSourceGroup> imported;
    {
      ItemSourceModel::Lock lock(*images);
      for (const auto& g : images->GetGroups(lock)) {
        // The imported group is found by its file name, such as local0.yip; the copied pointer
        // keeps it alive after the model's lock is released.
        if (g->name == from_utf8("local" + std::to_string(round) + ".yip")) imported = g;
      }
    }
    answers.answers.push_back(wxID_YES);
    if (imported) images->Remove(frame.get(), imported);
  }
  EXPECT_TRUE(PumpUntil([&] {
    for (std::size_t row = 0; row < 4; ++row) {
      if (state_of(item(row)) != Item::Installed) return false;
    }
    return true;
  }, 10000));
  // Just the four downloads: the copies of the three local packs went with their removal.
  EXPECT_EQ(names_in(data / "yip").size(), 4u);
  EXPECT_TRUE(names_in(tmp).empty());
}

// The worker holds no item while it waits for the source model: with the model held elsewhere
// once the transfer ended, the item can still be taken.
TEST_F(DownloadWindowTest, AWorkerWaitingForTheModelHoldsNoItem) {
  const std::string pack = testing::zip_bytes({{"a.png", testing::png_bytes(8, 8, 0xFF00FF00)}});
  library.set("/p.yip", http_response(200, pack));
  open(index_of({entry_json("p", "P", library.url("/p.yip"), static_cast<std::int64_t>(pack.size()),
                            testing::hex_of(pack), "")}));
  ASSERT_EQ(dialog->panel()->rows().size(), 1u);
  const std::shared_ptr<Item> it = item(0);
  {
    // Held by the GUI thread until the other thread has been joined, so the worker can't add its
    // pack in the meantime.
    ItemSourceModel::Lock lock(*images);
    {
      std::unique_lock<std::recursive_mutex> held(it->lock);
      // The item's lock is held only for the start; kept longer, it would itself block the thread
      // below.
      it->StartDownload(held);
    }
    std::atomic<bool> taken{false};
    // The attempt needs a thread of its own: the mutex is recursive, so a thread that already held
    // it would succeed without proving anything.
    std::thread other([&] {
      // Another thread that changes the list now would lock the item in the same way.
      for (int i = 0; i < 200 && !taken; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bool done = false;
        if (it->lock.try_lock()) {
          // Progress counts bytes, so equality with the pack's size means that the transfer is
          // complete.
          done = it->progress == static_cast<int>(pack.size());
          it->lock.unlock();
        }
        if (done) {
          // Gives the worker time to get from the end of the transfer to its wait for the model,
          // so that the next attempt tests that moment.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          taken = it->lock.try_lock();
          if (taken) it->lock.unlock();
        }
      }
    });
    other.join();
    EXPECT_TRUE(taken);
  }
  // With the model released and events running again, the same download must still finish.
  EXPECT_TRUE(PumpUntil([&] { return state_of(it) == Item::Installed; }, 30000));
}

}  // namespace
}  // namespace yoreva::app
