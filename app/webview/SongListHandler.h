#pragma once
// The Home page's song library: the requests of the page that begin with "song_list/".
//
//   song_list/query_song_list                the built-in songs, then the songs of the library
//                                            server's index (or, without the server, those of
//                                            its cached copy whose file is present), as JSON
//   song_list/download_song:<id>             starts a download ("true") of at most the song's
//                                            size in the index (SongDownloadBound); the file is
//                                            kept as songs folder / sha1 once its SHA-1 matched
//   song_list/query_download_progress:<id>   {"progress":P}, then {"done":true} or {"failed":true}
//   song_list/open_song:<id>                 closes the page and opens the song read-only in the
//                                            timeline view, playing ("ok"), or "cancel"
//   song_list/delete_song:<id>               removes a downloaded song's file ("true")
//
// An id that no listed song has, and a downloaded song whose file cannot be removed, answer
// Failure(0, "").
//
// How a page window registers it: its query handler (the CefMessageRouterBrowserSide::Handler
// that the window sets as its client handler's `query_handler` before `CreateBrowser`) owns one
// SongListHandler, made with the window and the main frame, and hands it every request:
//
//   bool OnQuery(browser, frame, query_id, request, persistent, callback) override {
//     const std::string text = request.ToString();
//     if (text.rfind("song_list/", 0) == 0) return songs_.OnQuery(browser, frame, text, persistent, callback);
//     ...
//   }
//
// Threads: every operation runs on the runtime's thread, where the router calls its handlers, and
// so do the requests' callbacks. Opening a song runs on the GUI thread, through the main frame's
// queue. What the requests still need after the handler is gone is shared with them, so the
// handler may be destroyed while a request is under way, on the GUI thread with its window or on
// the runtime's thread: it holds no reference to a window that would be touched there.
#include "app/YorevaFrame.h"
#include "app/webview/SongListEntry.h"
#include "platform/cef/CefMessageRouter.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::app {

// The song index on the library server of the settings (library/server).
std::string song_index_url(const boost::property_tree::ptree& settings);

class SongListHandler {
 public:
  using Browser = platform::cef::CefRefPtr<platform::cef::CefBrowser>;
  using Callback = platform::cef::CefRefPtr<platform::cef::CefMessageRouterBrowserSide::Callback>;

  // The folders of the application's configuration and its library server (setting
  // library/server) + "/libraries/26/songs.json". The home page's window is not kept.
  SongListHandler(wxWindow* home, YorevaFrame* frame);
  SongListHandler(wxWindow* home, YorevaFrame* frame, SongListFolders folders, std::string index_url);
  ~SongListHandler();
  SongListHandler(const SongListHandler&) = delete;
  SongListHandler& operator=(const SongListHandler&) = delete;

  // Whether the request is one of the five above and is taken; the frame and the persistent
  // flag are not used.
  bool OnQuery(Browser browser, platform::cef::CefRefPtr<platform::cef::CefFrame> frame, const std::string& request,
               bool persistent, Callback callback);

  bool OnQuerySongList(Browser browser, Callback callback);
  bool OnDownloadSong(Browser browser, Callback callback, const std::string& id);
  // Not taken (false) for an id that was never downloaded.
  bool OnQueryDownloadProgress(Browser browser, Callback callback, const std::string& id);
  // Not taken (false) once the main frame is gone.
  bool OnOpenSong(Browser browser, Callback callback, const std::string& id);
  bool OnDeleteSong(Browser browser, Callback callback, const std::string& id);

 private:
  struct Library;

  // The main frame, reached from the browser runtime's thread only through its link, which the
  // frame cuts when it goes.
  YorevaFrame* frame_;
  std::shared_ptr<WindowLink> main_;
  std::shared_ptr<Library> library_;
};

}  // namespace yoreva::app
