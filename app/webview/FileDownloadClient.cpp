/*
 * Streams one song download into a temporary file while hashing the same bytes, and keeps a
 * process-wide set of temporary files still in use. The constructor registers and opens the file,
 * the data and progress callbacks apply the size bound, and OnRequestComplete settles the file and
 * the digest before the completion gives its verdict. After that verdict, or on Fail, the name
 * leaves the set; names still there at shut-down are what RemoveUnfinishedDownloads deletes.
 */
#include "app/webview/FileDownloadClient.h"

#include "common/logger/Logger.h"
#include "common/util/Digest.h"
#include "common/util/Guid.h"
#include "common/util/HttpClient.h"
#include "common/util/Utf.h"
#include "core/io/EntryNames.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem/operations.hpp>

#include <exception>
#include <mutex>
#include <set>

namespace yoreva::app {

namespace {

// The temporary files of the downloads that have not completed.
std::mutex g_unfinished_lock;
std::set<std::wstring> g_unfinished;

void set_unfinished(const std::wstring& path, bool unfinished) {
  if (path.empty()) return;
  std::lock_guard<std::mutex> held(g_unfinished_lock);
  if (unfinished) {
    g_unfinished.insert(path);
  } else {
    g_unfinished.erase(path);
  }
}

}  // namespace

void RemoveUnfinishedDownloads() {
  std::set<std::wstring> files;
  {
    std::lock_guard<std::mutex> held(g_unfinished_lock);
    // The swap empties the set under the lock, so the deletions run without holding it and a
    // second call finds nothing to do.
    files.swap(g_unfinished);
  }
  for (const std::wstring& file : files) {
    boost::system::error_code ec;
    // A registered name whose file was never created is no error: remove then leaves `ec` clear.
    boost::filesystem::remove(core::fs_path(file), ec);
    if (ec) LOG(log::Error, "Failed to remove file : %s", ec.message());
  }
}

FileDownloadClient::FileDownloadClient(const std::wstring& temp_dir, std::int64_t max_bytes) : max_bytes_(max_bytes) {
  try {
    temp_path_ = core::join_path(temp_dir, from_utf8(make_guid_string()));
  } catch (const std::exception& e) {
    LOG(log::Error, "[song_list] no temporary name: %s", e.what());
  }
  if (!temp_path_.empty()) {
    // Registered before the open, so that the file never lies on disk without its name in the set.
    set_unfinished(temp_path_, true);
    out_.open(core::fs_path(temp_path_), std::ios::binary | std::ios::out | std::ios::trunc);
  }
  write_failed_ = !out_.is_open();
}

void FileDownloadClient::OnDownloadProgress(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request,
                                            std::int64_t current, std::int64_t total) {
  current_ = current;
  total_ = total;
  if (!too_large_ && !body_within(current, total, max_bytes_)) Refuse(request);
}

void FileDownloadClient::OnDownloadData(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request,
                                        const void* data, std::size_t data_length) {
  if (too_large_) return;
  // Counted here too, since the total may be unknown (-1). With a bound of 1000 and 600 bytes
  // taken, a block of 500 makes 1100 and is refused whole, neither written nor hashed.
  received_ += static_cast<std::int64_t>(data_length);
  if (!body_within(received_, -1, max_bytes_)) {
    Refuse(request);
    return;
  }
  if (out_.is_open()) {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(data_length));
    if (!out_) write_failed_ = true;
  }
  // The digest covers every received byte, also those that could not be written.
  sha1_.Update(static_cast<const CryptoPP::byte*>(data), data_length);
}

void FileDownloadClient::OnRequestComplete(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) {
  const platform::cef::cef_urlrequest_status_t status = request->GetRequestStatus();
  if (out_.is_open()) {
    // Closing flushes buffered bytes, so a full disk may show only now; `write_failed_` has to be
    // settled before the completion runs.
    out_.close();
    if (out_.fail()) write_failed_ = true;
  }
  Sha1Digest digest{};
  sha1_.Final(digest.data());
  digest_ = to_utf8(sha1_to_hex(digest));
  Completion finish = std::move(completion);
  completion = nullptr;
  if (!finish) return;
  if (finish(status)) {
    done_ = true;
  } else {
    failed_ = true;
  }
  // The completion has taken the temporary file away.
  set_unfinished(temp_path_, false);
}

void FileDownloadClient::Refuse(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) {
  LOG(log::Error, "[song_list] The song is larger than %d bytes", max_bytes_);
  // Set before the cancel, so that any data still delivered is dropped at the top of
  // OnDownloadData.
  too_large_ = true;
  if (out_.is_open()) out_.close();
  if (request) request->Cancel();
}

void FileDownloadClient::Fail() {
  if (out_.is_open()) out_.close();
  completion = nullptr;
  failed_ = true;
  set_unfinished(temp_path_, false);
}

}  // namespace yoreva::app
