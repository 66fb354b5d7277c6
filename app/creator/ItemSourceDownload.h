#pragma once
// The pack download window: the library server's index of one kind, one row per pack with its
// banner and size, installed packs dimmed, and a click that downloads a pack on a worker thread,
// verifies it, installs it into the source model's library folder and adds its group.
//
// Threads and locks: the window's index thread fetches the index and the banners; each started
// download has its own worker. An item's recursive lock guards its state, progress, running flag,
// worker and the worker's HTTP client. Neither thread touches the source model: the worker
// copies a verified pack into the library folder and hands it to the GUI thread, which makes its
// group and adds it, so groups are made and released on the GUI thread only and no worker ever
// holds the last reference to the model. A change of the source model's list holds the model's
// lock and then locks every item; nothing locks them in the other order.
//
// Nothing here waits on a server: a cancel, closing the window (also at the program's end, when
// the palette closes it with itself) abort the transfers from inside the HTTP client, and the
// index thread stops between its fetches.
#include "app/creator/ItemSource.h"
#include "app/creator/LibraryApi.h"
#include "common/ui/CairoRenderer.h"
#include "common/ui/ScrolledWindow.h"

#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/signals2/connection.hpp>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class wxActivityIndicator;
class wxStaticText;

namespace yoreva::app {

// The library server's base URL, the setting library/server of the settings tree.
std::string library_server(const boost::property_tree::ptree& settings);
// The index documents of the image and sound packs on it.
inline constexpr const char* kImageIndexPath = "/libraries/24/yip.json";
inline constexpr const char* kSoundIndexPath = "/libraries/24/ysp.json";

// The size label of a pack, decimal megabytes with one decimal ("1.2MB").
std::wstring pack_size_label(std::int64_t filesize);

class ItemSourceDownloadItem : public std::enable_shared_from_this<ItemSourceDownloadItem> {
 public:
  enum State : int { Available = 0, Installed = 1, Downloading = 2 };

  // `library_dir` is the source model's library folder, where verified packs are copied.
  ItemSourceDownloadItem(api::ResourceLibrary library, std::weak_ptr<ItemSourceModel> source,
                         std::wstring library_dir);
  // Stops a running worker's transfer and joins it.
  ~ItemSourceDownloadItem();
  ItemSourceDownloadItem(const ItemSourceDownloadItem&) = delete;
  ItemSourceDownloadItem& operator=(const ItemSourceDownloadItem&) = delete;

  // With the item locked by `lock`: from state 0, starts a worker (joining an earlier one first,
  // with the lock released meanwhile). Nothing when the source model is gone.
  void StartDownload(std::unique_lock<std::recursive_mutex>& lock);
  // With the item locked by `lock`: aborts a running download's transfer and waits for its worker
  // (with the lock released meanwhile); the state returns to 0.
  void Cancel(std::unique_lock<std::recursive_mutex>& lock);

  std::recursive_mutex lock;
  const api::ResourceLibrary library;
  ui::CairoImage banner;
  int state = Available;
  int progress = 0;
  const std::weak_ptr<ItemSourceModel> source;
  bool running = false;
  std::thread worker;

 private:
  void Download(const std::shared_ptr<HttpClient>& client);
  // Copies the verified download into the library folder; the pack's path there, empty when the
  // copy failed (logged).
  std::wstring CopyToLibrary(const std::wstring& downloaded);
  // Clears running, aborts the worker's transfer and joins the worker, with the lock released
  // meanwhile.
  void StopWorker(std::unique_lock<std::recursive_mutex>& held);

  const std::wstring library_dir_;
  std::shared_ptr<HttpClient> client_;
};

class ItemSourceDownloadModel {
 public:
  ItemSourceDownloadModel(wxWindow* panel, const std::shared_ptr<ItemSourceModel>& source, std::string url);
  ~ItemSourceDownloadModel();
  ItemSourceDownloadModel(const ItemSourceDownloadModel&) = delete;
  ItemSourceDownloadModel& operator=(const ItemSourceDownloadModel&) = delete;

  // Fetches the index and the banners (index thread); the index status, 0 once stopped. Throws
  // what reading the index throws.
  int Fetch();
  // Makes a running Fetch end at once: its transfer is aborted and it fetches nothing more. Any
  // thread.
  void Stop();
  // The source model's list changed (on the changing thread, its lock held).
  void OnGroupsChanged(const ItemSourceGroups& groups);
  // The items, for the GUI thread once Fetch returned.
  std::vector<std::shared_ptr<ItemSourceDownloadItem>> Items();

  // The panel; it outlives the model.
  wxWindow* const window;
  const std::weak_ptr<ItemSourceModel> source;
  const std::string url;

 private:
  struct Guard {
    std::mutex lock;
    ItemSourceDownloadModel* model = nullptr;
  };
  // A client for the index thread's next fetch; null once stopped.
  std::shared_ptr<HttpClient> NextClient();

  std::shared_ptr<Guard> guard_;
  std::wstring library_dir_;
  std::mutex fetch_lock_;
  bool stopped_ = false;
  std::shared_ptr<HttpClient> fetching_;
  std::mutex items_lock_;
  // The digests of the source model's library groups: only the hashes are kept, so that no
  // group is ever released here, on a thread that did not make it.
  std::set<std::string> installed_;
  std::vector<std::shared_ptr<ItemSourceDownloadItem>> items_;
  boost::signals2::connection connection_;
};

class ItemSourceDownloadPanel : public ui::ScrolledWindow {
 public:
  struct Item {
    std::shared_ptr<ItemSourceDownloadItem> item;
    std::wstring size;
    wxRect banner, button;  // DIP, content coordinates
  };

  explicit ItemSourceDownloadPanel(wxWindow* parent);
  ~ItemSourceDownloadPanel() override;

  void SetItems(const std::vector<std::shared_ptr<ItemSourceDownloadItem>>& items);
  void UpdateLayout();
  void DrawBackground(cairo_t* context, const wxSize& size) override;
  void DrawContents(cairo_t* context, const wxSize& contentSize) override;

  const std::vector<std::shared_ptr<Item>>& rows() const { return rows_; }
  bool timer_running() const { return timer_.IsRunning(); }

 private:
  // The row whose button holds the window point, or null.
  std::shared_ptr<Item> HitTest(const wxPoint& point) const;
  void OnSize(wxSizeEvent& event);
  void OnMouseDown(wxMouseEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnMouseLeave(wxMouseEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnScroll(wxScrollEvent& event) {}

  wxTimer timer_;
  std::vector<std::shared_ptr<Item>> rows_;
  std::shared_ptr<Item> hover_;
};

class ItemSourceDownloadDialog : public wxFrame {
 public:
  ItemSourceDownloadDialog(wxWindow* parent, const wxString& title, const std::shared_ptr<ItemSourceModel>& source,
                           const std::string& url);
  // Stops the index thread and waits for it; releasing the model stops every running download.
  ~ItemSourceDownloadDialog() override;

  void OnIndexLoaded();
  void OnIndexFailed();

  ItemSourceDownloadPanel* panel() const { return panel_; }
  wxStaticText* error() const { return error_; }
  wxActivityIndicator* indicator() const { return indicator_; }

 private:
  wxStaticText* label_ = nullptr;
  wxActivityIndicator* indicator_ = nullptr;
  ItemSourceDownloadPanel* panel_ = nullptr;
  wxStaticText* error_ = nullptr;
  std::shared_ptr<ItemSourceDownloadModel> model_;
  std::thread index_thread_;
};

}  // namespace yoreva::app
