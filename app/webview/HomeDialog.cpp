/*
 * Runs the Home window and answers the text queries its page sends. OnQuery picks the command on
 * the browser runtime's thread; commands that need the main window are posted to it through its
 * WindowLink and answer from the queued task, while the recent files are answered on the spot. A
 * false return anywhere along that path, including a failed post, declines the query. The dialog
 * and its handler share the Home window's link, which the destructor cuts.
 */
#include "app/webview/HomeDialog.h"

#include "app/App.h"
#include "app/RecentFiles.h"
#include "app/YorevaFrame.h"
#include "app/creator/ItemSourceDownload.h"
#include "common/util/Json.h"

#include <picojson.h>

#include <wx/intl.h>
#include <wx/utils.h>

namespace yoreva::app {

using namespace platform::cef;

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void CloseBrowserOf(const HomeDialog::Browser& browser) {
  if (browser) browser->GetHost()->CloseBrowser(false);
}

}  // namespace

// The initialisers read the `frame` parameter and not `frame_`, because `frame_` is declared after
// `song_list` and has no value yet while `song_list` is built.
HomeDialog::MessageHandler::MessageHandler(std::shared_ptr<WindowLink> home, std::shared_ptr<WindowLink> main,
                                           wxWindow* window, YorevaFrame* frame)
    : home_window(std::move(home)),
      main_window(std::move(main)),
      song_list(window, frame, SongListFolders{frame->settings->app_data_dir, frame->settings->temp_dir,
                                               frame->settings->bundle_dir},
                library_server(frame->settings->tree) + kSongIndexPath),
      frame_(frame) {}

bool HomeDialog::MessageHandler::OnQuery(Browser browser, CefRefPtr<CefFrame> frame, std::int64_t,
                                         const CefString& request, bool persistent, Callback callback) {
  const std::string text = request.ToString();
  if (text == "new_song") return OnNewSong(browser, callback);
  if (text == "open_song") return OnOpenSong(browser, callback);
  // The prefix is 10 characters long, so substr(10) leaves just the JSON text. The bare
  // "open_song" was matched above and never gets here.
  if (StartsWith(text, "open_song:")) return OnOpenSongFile(browser, callback, text.substr(10));
  if (text == "recent_files") return OnRecentFiles(callback);
  if (text == "tutorial") return OnOpenUrl(callback, "/redirect/?to=tutorial");
  if (text == "ui_guide") return OnOpenUrl(callback, "/redirect/?to=uiguide");
  // The text goes on with its prefix, since ParseSongListRequest matches the full "song_list/..."
  // form.
  if (StartsWith(text, "song_list/")) return song_list.OnQuery(browser, frame, text, persistent, callback);
  return false;
}

bool HomeDialog::MessageHandler::CloseAndOpen(Browser browser, Callback callback,
                                              std::function<bool(YorevaFrame&)> open) {
  if (!main_window) return false;
  // The pointer is copied to a local so that the task does not capture `this`: the handler belongs
  // to the Home window, which may be gone when the task runs or once its browser closes. The
  // browser, the callback and `open` are held by value for the same reason.
  YorevaFrame* frame = frame_;
  return main_window->Post([frame, browser, callback, open] {
    CloseBrowserOf(browser);
    callback->Success(open(*frame) ? "ok" : "cancel");
  });
}

bool HomeDialog::MessageHandler::OnNewSong(Browser browser, Callback callback) {
  return CloseAndOpen(browser, callback, [](YorevaFrame& frame) { return frame.NewProject(frame.current_handler, 0); });
}

bool HomeDialog::MessageHandler::OnOpenSong(Browser browser, Callback callback) {
  return CloseAndOpen(browser, callback, [](YorevaFrame& frame) { return frame.OpenProject(frame.current_handler, 0); });
}

bool HomeDialog::MessageHandler::OnOpenSongFile(Browser browser, Callback callback, const std::string& json) {
  picojson::value value;
  const std::string error = picojson::parse(value, json);
  // Parsed before anything is queued, so a malformed request is declined while Home stays open.
  if (!error.empty() || !value.is<picojson::object>()) return false;
  const picojson::object& object = value.get<picojson::object>();
  std::wstring name;
  std::wstring path;
  bool readonly = false;
  JsonGetWString(object, name, "name");
  JsonGetWString(object, path, "path");
  JsonGetReadonly(object, readonly);
  // The strings are captured by value, as this function has returned by the time the main window
  // runs the task.
  return CloseAndOpen(browser, callback, [name, path, readonly](YorevaFrame& frame) {
    return frame.OpenFile(name, std::wstring(), path, 0, readonly);
  });
}

bool HomeDialog::MessageHandler::OnRecentFiles(Callback callback) {
  const picojson::object list = RecentFiles::ToJson(creator_recent_files.files_copy());
  // Sends just the array under "recent_files", without the object around it.
  callback->Success(list.at("recent_files").serialize());
  return true;
}

bool HomeDialog::MessageHandler::OnOpenUrl(Callback callback, const std::string& path) {
  if (!main_window) return false;
  return main_window->Post([callback, path] {
    App& app = GetApp();
    const wxString address = wxString::FromUTF8(web_site(app.config.tree) + path);
    {
      // The inner scope restores the cursor before the page gets its answer.
      wxBusyCursor busy;
      if (app.browser_function) app.browser_function(address);
    }
    callback->Success("ok");
  });
}

HomeDialog::HomeDialog(YorevaFrame* frame)
    : WebViewDialog(_("HOME"), frame->settings->system_dir, frame->settings->bundle_dir),
      link_(std::make_shared<WindowLink>(this)) {
  SetPageSize(wxSize(800, 600));
  CloseOnEscape();
  query_handler = std::make_shared<MessageHandler>(link_, frame->link, this, frame);
  // Must be set before CreateBrowser: the client handler adds it to the query router when the
  // browser has been created, so a later assignment would miss that moment.
  client_handler().query_handler = query_handler;
  CreateBrowser(std::string(kInternalOrigin) + "/ui.bin/home/index.html");
}

// The message handler shares this link and can outlive the window, so the link is cut here, while
// the window still exists.
HomeDialog::~HomeDialog() { link_->Cut(); }

}  // namespace yoreva::app
