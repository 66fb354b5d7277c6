#pragma once
// The client of one song download: it writes the received bytes to a temporary file of its own
// (the temporary folder joined with a new GUID), feeds the same bytes to a running SHA-1, keeps
// the last progress counts and, at the end, closes the file, finishes the digest and asks its
// completion function whether the download is done (true) or failed (false). Runtime thread
// only; the completion is set right after the request starts, in the same task, and is released
// once called.
//
// A download is bounded: a response that announces or brings more than its bound stops the
// request there, no more is written, and the download completes as one not written whole.
//
// A download that has not ended when the program ends never completes (the runtime has stopped):
// RemoveUnfinishedDownloads removes its temporary file then.
#include "platform/cef/CefURLRequest.h"

#include <boost/filesystem/fstream.hpp>
#include <cryptopp/sha.h>

#include <cstdint>
#include <functional>
#include <string>

namespace yoreva::app {

class FileDownloadClient : public platform::cef::CefURLRequestClient {
 public:
  using Completion = std::function<bool(platform::cef::cef_urlrequest_status_t)>;

  // A song file holds its set and its media, every one decoded when the song opens; no song that
  // a performance can hold comes near 1 GiB.
  static constexpr std::int64_t kMaxSongBytes = std::int64_t(1) << 30;

  // Opens the temporary file in `temp_dir` for writing; at most `max_bytes` will be taken. A file
  // that cannot be made leaves the client unable to write: the download still runs, and
  // `written_whole` stays false.
  explicit FileDownloadClient(const std::wstring& temp_dir, std::int64_t max_bytes = kMaxSongBytes);

  void OnRequestComplete(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) override;
  void OnUploadProgress(platform::cef::CefRefPtr<platform::cef::CefURLRequest>, std::int64_t, std::int64_t) override {}
  void OnDownloadProgress(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request, std::int64_t current,
                          std::int64_t total) override;
  void OnDownloadData(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request, const void* data,
                      std::size_t data_length) override;

  Completion completion;

  // The temporary file (empty when no name could be made).
  const std::wstring& temp_path() const { return temp_path_; }
  // Every received byte reached the temporary file, it was closed cleanly and the body stayed
  // within the bound.
  bool written_whole() const { return !write_failed_ && !too_large_; }
  // 40 lowercase hexadecimal digits once the request completed; empty before.
  const std::string& digest() const { return digest_; }
  std::int64_t current() const { return current_; }
  std::int64_t total() const { return total_; }
  bool done() const { return done_; }
  bool failed() const { return failed_; }
  // Ends the download failed without a completion (the request could not start).
  void Fail();

 private:
  // Stops the request and the writing: the body went past the bound.
  void Refuse(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request);

  std::wstring temp_path_;
  boost::filesystem::ofstream out_;
  const std::int64_t max_bytes_;
  std::int64_t received_ = 0;
  bool too_large_ = false;
  bool write_failed_ = false;
  std::int64_t current_ = 0;
  std::int64_t total_ = 0;
  CryptoPP::SHA1 sha1_;
  std::string digest_;
  bool done_ = false;
  bool failed_ = false;
  IMPLEMENT_REFCOUNTING(FileDownloadClient);
};

// Removes the temporary files of the song downloads that have not completed; at shut-down, once
// the runtime has stopped.
void RemoveUnfinishedDownloads();

}  // namespace yoreva::app
