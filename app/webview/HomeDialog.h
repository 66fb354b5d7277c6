#pragma once
// The Home page's window, "HOME", 800 by 600, the page "home/" of the web-interface archive.
// Its queries (plain text) arrive on the browser runtime's thread:
//   "new_song", "open_song"    close Home, then a new song or one the user picks, in the scene
//                              view; "ok", or "cancel" when nothing was made or opened
//   "open_song:" + {"name", "path", "readonly"}   closes Home and opens that file ("ok"/"cancel")
//   "recent_files"             the creator's recent songs: [{"name","path","readonly"}, ...]
//   "tutorial", "ui_guide"     open the product site's page in the default browser; "ok"
//   "song_list/..."            the song library (SongListHandler)
// Anything else, and an "open_song:" without a JSON object, is declined; so is every command
// once the main window is gone. Work that touches the main window runs queued on it, on the GUI
// thread, and answers from there. Escape closes the window.
#include "app/webview/SongListHandler.h"
#include "app/webview/WebViewDialog.h"
#include "app/webview/WindowLink.h"

#include <memory>
#include <string>

namespace yoreva::app {

class YorevaFrame;

class HomeDialog : public WebViewDialog {
 public:
  using Browser = platform::cef::CefRefPtr<platform::cef::CefBrowser>;
  using Callback = platform::cef::CefRefPtr<platform::cef::CefMessageRouterBrowserSide::Callback>;

  class MessageHandler : public platform::cef::CefMessageRouterBrowserSide::Handler {
   public:
    // `frame` is only used by work queued on it and by the song library; `window` is the Home
    // window. On the GUI thread.
    MessageHandler(std::shared_ptr<WindowLink> home, std::shared_ptr<WindowLink> main, wxWindow* window,
                   YorevaFrame* frame);

    bool OnQuery(Browser browser, platform::cef::CefRefPtr<platform::cef::CefFrame> frame, std::int64_t query_id,
                 const platform::cef::CefString& request, bool persistent, Callback callback) override;

    bool OnNewSong(Browser browser, Callback callback);
    bool OnOpenSong(Browser browser, Callback callback);
    bool OnOpenSongFile(Browser browser, Callback callback, const std::string& json);
    bool OnRecentFiles(Callback callback);
    // `path` below the product site, e.g. "/redirect/?to=tutorial".
    bool OnOpenUrl(Callback callback, const std::string& path);

    std::shared_ptr<WindowLink> home_window;
    std::shared_ptr<WindowLink> main_window;
    SongListHandler song_list;

   private:
    // Queues `open` on the main window: it closes the page's browser, then runs `open` and
    // answers "ok" when that returned true, "cancel" otherwise.
    bool CloseAndOpen(Browser browser, Callback callback, std::function<bool(YorevaFrame&)> open);
    YorevaFrame* frame_;
  };

  explicit HomeDialog(YorevaFrame* frame);
  ~HomeDialog() override;

  std::shared_ptr<MessageHandler> query_handler;

 private:
  std::shared_ptr<WindowLink> link_;
};

}  // namespace yoreva::app
