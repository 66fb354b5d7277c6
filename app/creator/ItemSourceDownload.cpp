/*
 * Loads a list of packs on one background thread, shows them as clickable rows, and downloads a
 * clicked pack on a thread of its own. Control runs from the window's constructor through Fetch to
 * OnIndexLoaded, which gives the panel the same shared items that the model keeps. A click drives
 * an item between its three states, and the panel's timer repaints the progress that the worker
 * stores under the item's lock. A finished pack goes from Download through CopyToLibrary to
 * AddLibraryGroup on the GUI thread. Teardown has a fixed order: stop and join the index thread,
 * empty the panel, then release the model.
 */
#include "app/creator/ItemSourceDownload.h"

#include "app/Folders.h"
#include "app/Images.h"
#include "app/component/Colours.h"
#include "common/logger/Logger.h"
#include "common/util/Guid.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/ptree.hpp>
#include <wx/activityindicator.h>
#include <wx/app.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>

namespace yoreva::app {

namespace fs = boost::filesystem;

namespace {

// Row pitch and button edge in DIP. A row takes 60 but its button and banner only 50, so 10 stay
// empty below each; row 2 starts at 120 and its button ends at 169.
constexpr int kRowHeight = 60;
constexpr int kButton = 50;

std::string error_text(const boost::system::error_code& ec) { return ec.message(); }

// Accepts exactly 40 lower-case hex digits; upper case fails too. CopyToLibrary uses the text as a
// file name, and this check keeps separators and dots out of it, so the name stays a single
// component inside the library folder.
bool is_digest_text(const std::string& text) {
  return text.size() == 40 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// On the GUI thread: adds the group of a verified pack copied into the library to the source
// model, when there still is one; true when the model holds a group of the pack then.
bool AddLibraryGroup(const std::weak_ptr<ItemSourceModel>& source, const api::ResourceLibrary& library,
                     const std::wstring& pack) {
  const std::shared_ptr<ItemSourceModel> model = source.lock();
  if (!model) return false;
  // Held from reading the groups to saving them, so the presence check and the new list rest on
  // the same state.
  ItemSourceModel::Lock model_lock(*model);
  ItemSourceGroups groups = model->GetGroups(model_lock);
  const bool present = std::any_of(groups.begin(), groups.end(), [&library](const auto& group) {
    return group && group->kind == ItemSourceGroup::Library && group->hash == library.sha1;
  });
  // A group with the same hash counts as success, so a pack that got its group by another way is
  // not added twice and its row still becomes installed.
  if (present) return true;
  std::shared_ptr<ItemSourceGroup> group = model->CreateLibraryGroup(pack, library.name, library.sha1);
  if (!group) {
    LOG(log::Error, "File Import Error : %s", "the pack cannot be opened: " + library.sha1);
    boost::system::error_code ec;
    // Without a group the copied pack would stay in the library unused, so it is removed again;
    // the caller then makes the row available for another try.
    fs::remove(core::fs_path(pack), ec);
    return false;
  }
  groups.push_back(std::move(group));
  model->SetGroups(model_lock, groups);
  model->Save(model_lock);
  return true;
}

}  // namespace

std::string library_server(const boost::property_tree::ptree& settings) {
  // The dot separates levels in a property tree path: this reads "server" below "library", and
  // falls back to the second argument when the key is missing.
  return settings.get<std::string>("library.server", "https://library.yoreva.invalid");
}

std::wstring pack_size_label(std::int64_t filesize) {
  char text[64];
  // Bytes are scaled by a million, not by 1024 squared: 12345678 gives 12.345678 and the label
  // "12.3MB". A size of 0 gives "0.0MB".
  std::snprintf(text, sizeof text, "%.1fMB", filesize * 0.000001);
  return from_utf8(text);
}

// ---------------------------------------------------------------------------------------------
// Item and its worker

ItemSourceDownloadItem::ItemSourceDownloadItem(api::ResourceLibrary entry, std::weak_ptr<ItemSourceModel> model,
                                               std::wstring library_dir)
    : library(std::move(entry)), source(std::move(model)), library_dir_(std::move(library_dir)) {}

ItemSourceDownloadItem::~ItemSourceDownloadItem() {
  // StopWorker unlocks and relocks what it is given, so even the destructor has to come in with
  // the lock held. The join is needed because the worker uses this object until it returns, and
  // destroying a joinable std::thread ends the program.
  std::unique_lock<std::recursive_mutex> held(lock);
  StopWorker(held);
}

// The caller must hold the recursive lock exactly once. The unlock below releases one level only,
// and the worker takes this lock for each progress report and at its end, so a second level held
// here would make the join wait forever.
void ItemSourceDownloadItem::StopWorker(std::unique_lock<std::recursive_mutex>& held) {
  running = false;
  // The transfer ends at once, also while the server sends nothing.
  if (client_) client_->cancel();
  // The thread is moved out while the lock is still held, so that the member is already empty when
  // others can take the lock during the join.
  std::thread thread = std::move(worker);
  held.unlock();
  if (thread.joinable()) thread.join();
  held.lock();
  client_.reset();
}

void ItemSourceDownloadItem::StartDownload(std::unique_lock<std::recursive_mutex>& held) {
  if (source.expired() || state != Available) return;
  // Set before StopWorker releases the lock, so a list change arriving during the join finds the
  // row downloading and leaves its state alone.
  state = Downloading;
  progress = 0;
  StopWorker(held);
  // Must follow StopWorker, which clears the flag, and precede the thread, whose first progress
  // report would otherwise read false. The client is passed to the thread by value, so the worker
  // never reads client_, which StopWorker resets.
  running = true;
  client_ = http_client_factory ? http_client_factory() : nullptr;
  worker = std::thread([this, client = client_] { Download(client); });
}

void ItemSourceDownloadItem::Cancel(std::unique_lock<std::recursive_mutex>& held) {
  progress = 0;
  StopWorker(held);
  // A pack that was installed before the cancel was seen stays installed.
  if (state != Installed) state = Available;
}

// Worker thread body: transfer to a temporary file, copy into the library, delete the temporary,
// then hand over to the GUI thread. If no temporary name can be made, status stays 0 and the steps
// in between are skipped.
void ItemSourceDownloadItem::Download(const std::shared_ptr<HttpClient>& client) {
  std::wstring temporary;
  try {
    temporary = join_path(system_temp_dir(), from_utf8(make_guid_string()));
  } catch (const std::exception& e) {
    LOG(log::Error, "File Import Error : %s", e.what());
  }
  int status = 0;
  if (!temporary.empty()) {
    status = api::DownloadResourceLibrary(client, library, temporary, [this](int received, int) {
      std::lock_guard<std::recursive_mutex> held(lock);
      progress = received;
      return running;
    });
  }

  bool stopped;
  {
    // Read once under the lock and kept, so that the copy decision and the final state use the
    // same answer even when a cancel arrives during the copy.
    std::lock_guard<std::recursive_mutex> held(lock);
    stopped = !running;
  }
  // Whether the source model is still there is only asked: the worker holds no reference to it.
  const bool wanted = status == 200 && !stopped && !source.expired();
  const std::wstring pack = wanted ? CopyToLibrary(temporary) : std::wstring();

  // Runs for every outcome, since a cancelled or failed transfer may have left a part of the file
  // behind.
  if (!temporary.empty()) {
    boost::system::error_code ec;
    const fs::path file = core::fs_path(temporary);
    if (fs::exists(file, ec)) fs::remove(file, ec);
    if (ec) LOG(log::Error, "Failed to remove tempfile : %s", error_text(ec));
  }

  // The group is made on the GUI thread, also when the window has closed by then (the pack is
  // verified and in the library); the source model may be gone too.
  if (!pack.empty() && wxTheApp) {
    // The closure owns copies of the entry and the path and only weak references to the item and
    // the source model, because either may be destroyed before the GUI thread gets to it.
    wxTheApp->CallAfter([item = weak_from_this(), model = source, entry = library, pack] {
      // Takes and releases the model's lock before the item's lock is taken below. Holding the
      // item's lock across this call would reverse the order that a list change uses and could
      // deadlock.
      const bool installed = AddLibraryGroup(model, entry, pack);
      const std::shared_ptr<ItemSourceDownloadItem> alive = item.lock();
      if (!alive) return;
      std::lock_guard<std::recursive_mutex> held(alive->lock);
      // A cancel that came after the transfer had ended leaves the row as the list's change set it.
      if (alive->state == Downloading && alive->running) alive->state = installed ? Installed : Available;
    });
    return;
  }
  // Reached without an installed pack. With status 200 and a failed copy the row becomes available
  // again; with status 404 it stays downloading, and a click then goes through Cancel, which makes
  // it available.
  std::lock_guard<std::recursive_mutex> held(lock);
  // A cancel has set the state already; a failed or mismatching transfer keeps the row
  // downloading until it is clicked.
  if (status == 200 && !stopped && running) state = Available;
}

std::wstring ItemSourceDownloadItem::CopyToLibrary(const std::wstring& downloaded) {
  // A verified download's digest text is the index's sha1; it names the file in the library.
  if (!is_digest_text(library.sha1) || library_dir_.empty()) return std::wstring();
  boost::system::error_code ec;
  const fs::path folder = core::fs_path(library_dir_);
  fs::create_directories(folder, ec);
  if (ec) {
    LOG(log::Error, "File Import Error : %s", error_text(ec));
    return std::wstring();
  }
  const fs::path destination = folder / library.sha1;
  // Copied under a hidden name first, so that the library never shows a partial pack.
  fs::path partial;
  try {
    partial = folder / ("." + make_guid_string() + ".part");
  } catch (const std::exception& e) {
    LOG(log::Error, "File Import Error : %s", e.what());
    return std::wstring();
  }
  // Copied rather than moved because the temporary folder may be on another volume, where a rename
  // fails. The rename that follows stays inside one folder and replaces a file already there under
  // the same digest.
  fs::copy_file(core::fs_path(downloaded), partial, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(partial, destination, ec);
  if (ec) {
    LOG(log::Error, "File Import Error : %s", error_text(ec));
    boost::system::error_code ignored;
    fs::remove(partial, ignored);
    return std::wstring();
  }
  return core::wide_path(destination);
}

// ---------------------------------------------------------------------------------------------
// Model

ItemSourceDownloadModel::ItemSourceDownloadModel(wxWindow* panel, const std::shared_ptr<ItemSourceModel>& model,
                                                 std::string index_url)
    : window(panel), source(model), url(std::move(index_url)), guard_(std::make_shared<Guard>()) {
  // Set before the early return and before the slot is connected; the slot does nothing while this
  // pointer is null.
  guard_->model = this;
  if (!model) return;
  library_dir_ = model->GetLibraryDir();
  // Stays locked until the slot is connected at the end of the constructor, so a change made under
  // this lock cannot fall between reading the groups and listening for new ones.
  ItemSourceModel::Lock model_lock(*model);
  for (const auto& group : model->GetGroups(model_lock)) {
    if (group && group->kind == ItemSourceGroup::Library) installed_.insert(group->hash);
  }
  // The slot reaches the model only through the guard, which the destructor clears, so a change
  // made on another thread while the window closes never calls into a model that is going.
  std::shared_ptr<Guard> guard = guard_;
  connection_ = model->ConnectGroupsChanged([guard](const ItemSourceGroups& groups) {
    std::lock_guard<std::mutex> held(guard->lock);
    if (guard->model) guard->model->OnGroupsChanged(groups);
  });
}

ItemSourceDownloadModel::~ItemSourceDownloadModel() {
  connection_.disconnect();
  // Waits for a slot call that is already running, since the slot holds this lock for its whole
  // run. Disconnecting alone does not wait for it.
  std::lock_guard<std::mutex> held(guard_->lock);
  guard_->model = nullptr;
}

// Testing stopped_ and storing the client happen under one lock. Stop therefore either finds the
// client and cancels it, or has set the flag first and this returns null. An unset factory gives
// null as well, which Fetch reports as 0.
std::shared_ptr<HttpClient> ItemSourceDownloadModel::NextClient() {
  std::lock_guard<std::mutex> held(fetch_lock_);
  fetching_ = !stopped_ && http_client_factory ? http_client_factory() : nullptr;
  return fetching_;
}

void ItemSourceDownloadModel::Stop() {
  std::lock_guard<std::mutex> held(fetch_lock_);
  stopped_ = true;
  if (fetching_) fetching_->cancel();
}

// Builds the items in a local list and publishes them in one step at the end, so a stop or a
// failed index leaves items_ as it was. A banner that fails to load costs only the picture: its
// row is still made.
int ItemSourceDownloadModel::Fetch() {
  std::shared_ptr<HttpClient> client = NextClient();
  if (!client) return 0;
  std::vector<api::ResourceLibrary> entries;
  const int status = api::GetResourceLibraries(client, url, entries);
  if (status != 200) return status;
  std::vector<std::shared_ptr<ItemSourceDownloadItem>> made;
  for (const api::ResourceLibrary& entry : entries) {
    auto item = std::make_shared<ItemSourceDownloadItem>(entry, source, library_dir_);
    cv::Mat4b picture;
    if (!entry.banner_url.empty()) {
      client = NextClient();
      if (!client) return 0;  // stopped
      if (api::GetResourceImage(client, entry.banner_url, picture) == 200 && !picture.empty()) {
        ui::update_cairo_surface(item->banner, picture, 1.0);
      }
    }
    made.push_back(std::move(item));
  }
  // States are computed and the list is published under one hold of items_lock_. A concurrent
  // group change thus either updated installed_ before, or finds the new items in items_ after; no
  // row can miss it.
  std::lock_guard<std::mutex> held(items_lock_);
  for (const auto& item : made) {
    std::lock_guard<std::recursive_mutex> item_held(item->lock);
    item->state = installed_.count(item->library.sha1) ? ItemSourceDownloadItem::Installed
                                                       : ItemSourceDownloadItem::Available;
  }
  items_ = std::move(made);
  return 200;
}

// Rebuilds the digest set and derives each row's state from it, so a pack whose group was removed
// becomes available again.
void ItemSourceDownloadModel::OnGroupsChanged(const ItemSourceGroups& groups) {
  {
    std::lock_guard<std::mutex> held(items_lock_);
    installed_.clear();
    for (const auto& group : groups) {
      if (group && group->kind == ItemSourceGroup::Library) installed_.insert(group->hash);
    }
    for (const auto& item : items_) {
      std::lock_guard<std::recursive_mutex> item_held(item->lock);
      // The worker, its queued closure or a cancel decides how a download ends. Overwriting the
      // state here would, for example, turn a running row into an available one that a click
      // starts again.
      if (item->state == ItemSourceDownloadItem::Downloading) continue;
      item->state = installed_.count(item->library.sha1) ? ItemSourceDownloadItem::Installed
                                                         : ItemSourceDownloadItem::Available;
    }
  }
  // The panel outlives the model (the window releases the model first).
  if (window) {
    wxWindow* panel = window;
    // The change may come from any thread, and windows may be touched on the GUI thread only. The
    // closure takes the panel and not this, so it stays valid after the model is gone.
    panel->CallAfter([panel] { panel->Refresh(); });
  }
}

std::vector<std::shared_ptr<ItemSourceDownloadItem>> ItemSourceDownloadModel::Items() {
  std::lock_guard<std::mutex> held(items_lock_);
  return items_;
}

// ---------------------------------------------------------------------------------------------
// Panel

ItemSourceDownloadPanel::ItemSourceDownloadPanel(wxWindow* parent)
    : ui::ScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"), timer_(this, wxID_ANY) {
  SetBackgroundColour(parent->GetBackgroundColour());
  SetThumbColour(wxColour(47, 46, 46));
  SetActiveThumbColour(wxColour(63, 62, 62));
  Bind(wxEVT_SIZE, &ItemSourceDownloadPanel::OnSize, this);
  Bind(wxEVT_LEFT_DOWN, &ItemSourceDownloadPanel::OnMouseDown, this);
  // The toolkit turns the second of two quick presses into a double click: it is a press too.
  Bind(wxEVT_LEFT_DCLICK, &ItemSourceDownloadPanel::OnMouseDown, this);
  Bind(wxEVT_MOTION, &ItemSourceDownloadPanel::OnMouseMove, this);
  Bind(wxEVT_LEAVE_WINDOW, &ItemSourceDownloadPanel::OnMouseLeave, this);
  Bind(wxEVT_TIMER, &ItemSourceDownloadPanel::OnTimer, this, timer_.GetId());
  // OnScroll is empty and does not skip, so these scroll events are consumed here instead of
  // propagating to the parent window.
  for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                           wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                           wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
    Bind(type, &ItemSourceDownloadPanel::OnScroll, this);
  }
}

ItemSourceDownloadPanel::~ItemSourceDownloadPanel() { timer_.Stop(); }

// Replaces all rows, so the hovered row is dropped too; otherwise hover_ would keep an old item
// alive, and the window's destructor relies on an empty list letting go of every item.
void ItemSourceDownloadPanel::SetItems(const std::vector<std::shared_ptr<ItemSourceDownloadItem>>& items) {
  std::vector<std::shared_ptr<Item>> rows;
  for (const auto& item : items) {
    auto row = std::make_shared<Item>();
    row->item = item;
    row->size = pack_size_label(item->library.filesize);
    rows.push_back(std::move(row));
  }
  rows_ = std::move(rows);
  hover_.reset();
  UpdateLayout();
}

void ItemSourceDownloadPanel::UpdateLayout() {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const int top = kRowHeight * static_cast<int>(i);
    rows_[i]->button = wxRect(0, top, kButton, kButton);
    rows_[i]->banner = wxRect(57, top, 200, 50);
  }
  SetContentSize(wxSize(view().width, FromDIP(kRowHeight * static_cast<int>(rows_.size()))));
  DoSetScroll(GetScrollPosition());
  Refresh();
}

void ItemSourceDownloadPanel::OnSize(wxSizeEvent& event) {
  const wxSize size = ToDIP(event.GetSize());
  // The view ends 22 short of the right edge and the track takes the last 9: at a width of 300 the
  // content is 278 wide and the track starts at 291, leaving a gap of 13.
  SetView(wxRect(wxPoint(0, 0), FromDIP(wxSize(size.x - 22, size.y))));
  SetTrack(wxRect(FromDIP(wxPoint(size.x - 9, 0)), FromDIP(wxSize(9, size.y))));
  UpdateLayout();
  event.Skip();
}

void ItemSourceDownloadPanel::DrawBackground(cairo_t* cr, const wxSize& size) {
  ui::SetSourceColour(cr, GetBackgroundColour());
  cairo_rectangle(cr, 0, 0, size.x, size.y);
  cairo_fill(cr);
}

void ItemSourceDownloadPanel::DrawContents(cairo_t* cr, const wxSize& contentSize) {
  ui::SetSourceColour(cr, GetBackgroundColour());
  cairo_rectangle(cr, 0, 0, contentSize.x, contentSize.y);
  cairo_fill(cr);
  const wxRect visible = GetVisibleRect();
  for (const auto& row : rows_) {
    // Rows are ordered from top to bottom, so those above the visible part are skipped and the
    // first one below it ends the loop.
    if (row->banner.GetBottom() < visible.y) continue;
    if (row->banner.y > visible.GetBottom()) break;
    // Held while the row is painted, so state and progress belong together; the worker's progress
    // report waits meanwhile.
    std::unique_lock<std::recursive_mutex> held(row->item->lock);
    const ItemSourceDownloadItem& item = *row->item;
    item.banner.Paint(cr, row->banner, wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 1.0f);
    const wxColour button = row == hover_ ? wxColour(147, 147, 153) : GetBackgroundColour();
    const wxRect& b = row->button;
    if (item.state == ItemSourceDownloadItem::Downloading) {
      ui::SetSourceColour(cr, button);
      cairo_rectangle(cr, b.x, b.y, b.width, b.height);
      cairo_fill(cr);
      cairo_save(cr);
      cairo_translate(cr, b.x + (kButton - 25) / 2.0, b.y + 12);
      cairo_scale(cr, 25.0 / 126, 25.0 / 126);
      res::drawCancel(cr);
      cairo_restore(cr);
      ui::SetSourceColour(cr, wxColour(26, 25, 25));
      cairo_rectangle(cr, b.x, b.y + 45, kButton, 5);
      cairo_fill(cr);
      // Guards the division. With 5,000,000 of 20,000,000 bytes t is 0.25 and the bar is 12.5 of
      // 50 wide; the clamp keeps it inside the button when more arrives than the index announced.
      if (item.library.filesize != 0) {
        const double t = std::clamp(static_cast<double>(item.progress) / item.library.filesize, 0.0, 1.0);
        ui::SetSourceColour(cr, wxColour(39, 179, 238));
        cairo_rectangle(cr, b.x, b.y + 45, kButton * t, 5);
        cairo_fill(cr);
      }
    } else if (item.state == ItemSourceDownloadItem::Installed) {
      // Installed rows get a cover of about 75% opacity over the banner and no button, and
      // OnMouseDown ignores them.
      cairo_set_source_rgba(cr, 25 / 255.0, 25 / 255.0, 26 / 255.0, 191 / 255.0);
      cairo_rectangle(cr, row->banner.x, row->banner.y, row->banner.width, row->banner.height);
      cairo_fill(cr);
    } else {
      ui::SetSourceColour(cr, button);
      cairo_rectangle(cr, b.x, b.y, b.width, b.height);
      cairo_fill(cr);
      const std::string label = to_utf8(row->size);
      cairo_set_font_size(cr, 10);
      cairo_text_extents_t extents;
      cairo_text_extents(cr, label.c_str(), &extents);
      cairo_set_source_rgb(cr, 1, 1, 1);
      // Centres the visible ink, not the text origin: with a width of 30 and a bearing of 1 the
      // text starts at b.x + 10 - 1, that is 9 from the button's left edge.
      cairo_move_to(cr, b.x + (b.width - extents.width) / 2 - extents.x_bearing, b.GetBottom() - 2);
      cairo_show_text(cr, label.c_str());
      cairo_save(cr);
      cairo_translate(cr, b.x + (kButton - 30) / 2.0, b.y + 8);
      cairo_scale(cr, 30.0 / 126, 30.0 / 126);
      res::drawDownload(cr);
      cairo_restore(cr);
    }
  }
}

std::shared_ptr<ItemSourceDownloadPanel::Item> ItemSourceDownloadPanel::HitTest(const wxPoint& point) const {
  const wxPoint content = ToContentPoint(point);
  if (content.x < 0) return nullptr;
  const wxPoint dip = ToDIP(content);
  // Binary search for the first button that ends at or below the point; it relies on the rows
  // being in vertical order. At y 55 row 0 ends at 49, so row 1 is found, but its button starts at
  // 60 and Contains rejects the gap.
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), dip.y,
                                   [](const std::shared_ptr<Item>& row, int y) { return row->button.GetBottom() < y; });
  if (it == rows_.end() || !(*it)->button.Contains(dip)) return nullptr;
  return *it;
}

void ItemSourceDownloadPanel::OnMouseDown(wxMouseEvent& event) {
  event.Skip();
  const std::shared_ptr<Item> row = HitTest(event.GetPosition());
  if (!row) return;
  std::unique_lock<std::recursive_mutex> held(row->item->lock);
  if (row->item->state == ItemSourceDownloadItem::Downloading) {
    // Cancel waits for the worker and comes back with the lock held again, which is why it is
    // released explicitly before the repaint.
    row->item->Cancel(held);
    held.unlock();
    Refresh();
  } else if (row->item->state == ItemSourceDownloadItem::Available) {
    row->item->StartDownload(held);
    held.unlock();
    // The worker never repaints anything itself; this timer shows its progress ten times a second
    // until OnTimer finds no row downloading.
    timer_.Start(100);
    Refresh();
  }
}

void ItemSourceDownloadPanel::OnMouseMove(wxMouseEvent& event) {
  event.Skip();
  std::shared_ptr<Item> row = HitTest(event.GetPosition());
  // Repaints only when the pointer enters or leaves a button, not on each motion event.
  if (row != hover_) {
    hover_ = std::move(row);
    Refresh();
  }
}

void ItemSourceDownloadPanel::OnMouseLeave(wxMouseEvent& event) {
  event.Skip();
  hover_.reset();
  Refresh();
}

void ItemSourceDownloadPanel::OnTimer(wxTimerEvent&) {
  const bool downloading = std::any_of(rows_.begin(), rows_.end(), [](const std::shared_ptr<Item>& row) {
    std::lock_guard<std::recursive_mutex> held(row->item->lock);
    return row->item->state == ItemSourceDownloadItem::Downloading;
  });
  // The repaint below also runs on the tick that stops the timer, so the final state of the last
  // download gets drawn.
  if (!downloading) timer_.Stop();
  Refresh();
}

// ---------------------------------------------------------------------------------------------
// Window

ItemSourceDownloadDialog::ItemSourceDownloadDialog(wxWindow* parent, const wxString& title,
                                                   const std::shared_ptr<ItemSourceModel>& source,
                                                   const std::string& url)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "frame") {
  SetBackgroundColour(colours::kPanelGrey);
  label_ = new wxStaticText(this, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, 0, "staticText");
  label_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  label_->SetForegroundColour(*wxWHITE);
  indicator_ = new wxActivityIndicator(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(28, 28)), 0,
                                       "activityindicator");
  indicator_->Start();
  panel_ = new ItemSourceDownloadPanel(this);
  panel_->Hide();
  error_ = new wxStaticText(this, wxID_ANY, _("Network error.\nCheck your network connection and try again."));
  error_->SetForegroundColour(*wxWHITE);
  error_->Hide();

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(FromDIP(20));
  sizer->Add(label_, 0, wxLEFT | wxEXPAND, FromDIP(13));
  sizer->AddStretchSpacer();
  sizer->Add(indicator_, 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->Add(error_, 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddStretchSpacer();
  SetSizer(sizer);
  SetClientSize(FromDIP(wxSize(305, 600)));
  // Minimum and maximum share the width made from 305, so only the height can be changed: from 300
  // upwards, with -1 for no upper limit.
  SetMinSize(ClientToWindowSize(FromDIP(wxSize(305, 300))));
  SetMaxSize(wxSize(ClientToWindowSize(FromDIP(wxSize(305, 300))).x, -1));

  model_ = std::make_shared<ItemSourceDownloadModel>(panel_, source, url);
  std::shared_ptr<ItemSourceDownloadModel> model = model_;
  // The thread uses this only to post its result, which the destructor's join keeps valid, and it
  // holds its own reference to the model. Fetch has published the items before OnIndexLoaded is
  // posted.
  index_thread_ = std::thread([this, model] {
    int status = 0;
    try {
      status = model->Fetch();
    } catch (const std::exception& e) {
      // A malformed index entry counts as a failed fetch.
      LOG(log::Error, "[api] index error: %s", e.what());
      status = 0;
    }
    if (status == 200) {
      CallAfter(&ItemSourceDownloadDialog::OnIndexLoaded);
    } else {
      CallAfter(&ItemSourceDownloadDialog::OnIndexFailed);
    }
  });
}

ItemSourceDownloadDialog::~ItemSourceDownloadDialog() {
  // Has to come before the join, which would otherwise last until the running transfer ends by
  // itself.
  model_->Stop();
  if (index_thread_.joinable()) index_thread_.join();
  // Drops the panel's references first, so that releasing the model destroys the items and joins
  // their workers while the panel still exists.
  panel_->SetItems({});
  model_.reset();
}

void ItemSourceDownloadDialog::OnIndexLoaded() {
  panel_->SetItems(model_->Items());
  // The old sizer lets go of the label first.
  SetSizer(nullptr, true);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(FromDIP(20));
  sizer->Add(label_, 0, wxLEFT | wxEXPAND, FromDIP(13));
  sizer->AddSpacer(FromDIP(20));
  sizer->Add(panel_, 1, wxLEFT | wxRIGHT | wxEXPAND, FromDIP(13));
  sizer->AddSpacer(FromDIP(20));
  SetSizer(sizer);
  indicator_->Stop();
  indicator_->Hide();
  panel_->Show();
  Layout();
}

void ItemSourceDownloadDialog::OnIndexFailed() {
  indicator_->Stop();
  indicator_->Hide();
  error_->Show();
  Layout();
}

}  // namespace yoreva::app
