#include "app/webview/SongListHandler.h"

#include "app/App.h"
#include "app/creator/ItemSourceDownload.h"
#include "app/webview/MyRequestClient.h"
#include "app/webview/WindowLink.h"
#include "common/logger/Logger.h"
#include "common/util/Guid.h"
#include "common/util/Utf.h"
#include "core/io/EntryNames.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>

namespace yoreva::app {

namespace fs = boost::filesystem;
using namespace platform::cef;

namespace {

std::string read_text(const std::wstring& path) {
  fs::ifstream in(core::fs_path(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void remove_quietly(const fs::path& path) {
  boost::system::error_code ignored;
  fs::remove(path, ignored);
}

// Puts the verified download into the songs folder under its digest: copied under a temporary
// name there first, then linked to its name, which fails when a file of that name exists, so a
// song never replaces another and never shows half copied. The temporary download stays.
bool install_song(const SongListFolders& folders, const std::wstring& downloaded, const std::string& digest) {
  boost::system::error_code ec;
  const fs::path songs = core::fs_path(folders.songs_dir());
  fs::create_directories(songs, ec);
  if (ec) {
    LOG(log::Error, "[song_list] the songs folder cannot be made: %s", ec.message());
    return false;
  }
  fs::path partial;
  try {
    partial = songs / ("." + make_guid_string() + ".part");
  } catch (const std::exception& e) {
    LOG(log::Error, "[song_list] no temporary name: %s", e.what());
    return false;
  }
  fs::copy_file(core::fs_path(downloaded), partial, fs::copy_options::none, ec);
  if (ec) {
    LOG(log::Error, "[song_list] the song cannot be copied: %s", ec.message());
    remove_quietly(partial);
    return false;
  }
  const fs::path target = songs / digest;
  const bool linked = ::link(partial.c_str(), target.c_str()) == 0;
  const int error = errno;
  remove_quietly(partial);
  if (!linked) LOG(log::Error, "[song_list] the song cannot be kept: %s", std::strerror(error));
  return linked;
}

// The end of a download: done only when the whole body reached the temporary file and its digest
// is the index's sha1 (byte for byte, so lowercase), and the song is in the songs folder. The
// temporary file goes in every case.
bool finish_download(const SongListFolders& folders, const std::string& sha1, const FileDownloadClient& client) {
  LOG(log::Debug, "[song_list] on_request_complete \"%s\"", to_utf8(client.temp_path()));
  const bool verified = client.written_whole() && !client.digest().empty() && client.digest() == sha1;
  const bool installed = verified && install_song(folders, client.temp_path(), client.digest());
  if (!client.temp_path().empty()) {
    boost::system::error_code ec;
    fs::remove(core::fs_path(client.temp_path()), ec);
    if (ec) LOG(log::Error, "Failed to remove file : %s", ec.message());
  }
  return installed;
}

}  // namespace

struct SongListHandler::Library {
  SongListFolders folders;
  std::string index_url;
  // Every answered song-list query appends its entries; look-ups take the first match.
  std::vector<SongListEntry> songs;
  // The last download of each id.
  std::map<std::string, SongListEntry> downloads;

  void OnSongListLoaded(cef_urlrequest_status_t status, const std::string& body, const Callback& callback) {
    LOG(log::Debug, "[song_list] on_request_complete");
    LOG(log::Debug, "[song_list] %s", body);
    const bool fetched = status == UR_SUCCESS;
    std::string text;
    if (fetched) {
      text = body;
    } else {
      boost::system::error_code ec;
      if (fs::exists(core::fs_path(folders.cache_file()), ec)) text = read_text(folders.cache_file());
    }
    SongList list = ReadSongList(text, fetched, folders);
    if (fetched && list.is_object) {
      // A failed write leaves the earlier cache whole.
      core::replace_file_with(
          core::fs_path(folders.cache_file()),
          [&body](const core::ByteSink& sink) { return sink(body.data(), body.size()); }, false);
    }
    songs.insert(songs.end(), std::make_move_iterator(list.entries.begin()),
                 std::make_move_iterator(list.entries.end()));
    callback->Success(list.reply);
  }
};

std::string song_index_url(const boost::property_tree::ptree& settings) {
  return library_server(settings) + kSongIndexPath;
}

SongListHandler::SongListHandler(wxWindow* home, YorevaFrame* frame)
    : SongListHandler(home, frame,
                      SongListFolders{GetApp().config.app_data_dir, GetApp().config.temp_dir, GetApp().config.bundle_dir},
                      song_index_url(GetApp().config.tree)) {}

SongListHandler::SongListHandler(wxWindow*, YorevaFrame* frame, SongListFolders folders, std::string index_url)
    : frame_(frame), main_(frame ? frame->link : nullptr), library_(std::make_shared<Library>()) {
  library_->folders = std::move(folders);
  library_->index_url = std::move(index_url);
}

SongListHandler::~SongListHandler() = default;

bool SongListHandler::OnQuery(Browser browser, CefRefPtr<CefFrame>, const std::string& request, bool,
                              Callback callback) {
  std::string id;
  switch (ParseSongListRequest(request, id)) {
    case SongListOperation::QuerySongList:
      return OnQuerySongList(browser, callback);
    case SongListOperation::DownloadSong:
      return OnDownloadSong(browser, callback, id);
    case SongListOperation::QueryDownloadProgress:
      return OnQueryDownloadProgress(browser, callback, id);
    case SongListOperation::OpenSong:
      return OnOpenSong(browser, callback, id);
    case SongListOperation::DeleteSong:
      return OnDeleteSong(browser, callback, id);
    case SongListOperation::None:
      break;
  }
  return false;
}

bool SongListHandler::OnQuerySongList(Browser, Callback callback) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(library_->index_url);
  request->SetMethod("GET");
  CefRefPtr<MyRequestClient> client = new MyRequestClient;
  CefRefPtr<CefURLRequest> url_request = CefURLRequest::Create(request, client.get(), nullptr);
  std::shared_ptr<Library> library = library_;
  if (!url_request) {
    // The runtime is not running: as without a network.
    library->OnSongListLoaded(UR_FAILED, std::string(), callback);
    return true;
  }
  MyRequestClient* raw = client.get();
  client->completion = [library, raw, callback](cef_urlrequest_status_t status) {
    library->OnSongListLoaded(status, raw->body, callback);
  };
  return true;
}

bool SongListHandler::OnDownloadSong(Browser, Callback callback, const std::string& id) {
  LOG(log::Debug, "[song_list] download: %s", id);
  const SongListEntry* entry = FindSongListEntry(library_->songs, id);
  if (!entry || entry->url.empty()) {
    callback->Failure(0, "");
    return true;
  }
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(entry->url);
  request->SetMethod("GET");
  CefRefPtr<FileDownloadClient> client = new FileDownloadClient(library_->folders.temp_dir, SongDownloadBound(*entry));
  SongListEntry record;
  record.client = client;
  record.sha1 = entry->sha1;
  CefRefPtr<CefURLRequest> url_request = CefURLRequest::Create(request, client.get(), nullptr);
  if (url_request) {
    const SongListFolders folders = library_->folders;
    const std::string sha1 = record.sha1;
    FileDownloadClient* raw = client.get();
    client->completion = [folders, sha1, raw](cef_urlrequest_status_t) { return finish_download(folders, sha1, *raw); };
  } else {
    client->Fail();
    if (!client->temp_path().empty()) remove_quietly(core::fs_path(client->temp_path()));
  }
  library_->downloads[id] = record;
  callback->Success("true");
  return true;
}

bool SongListHandler::OnQueryDownloadProgress(Browser, Callback callback, const std::string& id) {
  const auto it = library_->downloads.find(id);
  if (it == library_->downloads.end()) return false;
  const FileDownloadClient& client = *it->second.client;
  callback->Success(SongDownloadProgressReply(client.done(), client.failed(), client.current(), client.total()));
  return true;
}

bool SongListHandler::OnOpenSong(Browser browser, Callback callback, const std::string& id) {
  const SongListEntry* entry = FindSongListEntry(library_->songs, id);
  if (!entry) {
    callback->Failure(0, "");
    return true;
  }
  if (!main_) return false;
  YorevaFrame* const frame = frame_;
  // Queued on the frame itself, and only while it is there: a frame that is destroyed first drops
  // the call with its queue.
  return main_->Post([frame, browser, callback, title = from_utf8(entry->title), path = entry->path] {
    if (browser) browser->GetHost()->CloseBrowser(false);
    if (frame->OpenFile(title, std::wstring(), path, 1, true)) {
      frame->StartPerformance();
      callback->Success("ok");
    } else {
      callback->Success("cancel");
    }
  });
}

bool SongListHandler::OnDeleteSong(Browser, Callback callback, const std::string& id) {
  const SongListEntry* entry = FindSongListEntry(library_->songs, id);
  if (!entry) {
    callback->Failure(0, "");
    return true;
  }
  // A built-in song has no digest: its path is the songs folder itself, which goes only when it
  // is empty, and the answer is "true" either way.
  const fs::path path = core::fs_path(core::join_path(library_->folders.songs_dir(), from_utf8(entry->sha1)));
  boost::system::error_code ec, status;
  if (fs::exists(path, status)) fs::remove(path, ec);
  if (ec && entry->downloadable) {
    LOG(log::Error, "[song_list] the song cannot be deleted: %s", ec.message());
    callback->Failure(0, "");
    return true;
  }
  callback->Success("true");
  return true;
}

}  // namespace yoreva::app
