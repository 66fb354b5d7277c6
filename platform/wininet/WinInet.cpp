/*
 * Answers a small set of wininet calls with libcurl transfers. A session handle leads to a
 * connection, a connection to a request; each call looks its handle up in one locked table and
 * holds a shared reference to the object while it works. A transfer has no thread of its own: it
 * moves only while HttpSendRequestA or InternetReadFile drives it, with callbacks collecting
 * headers and body in the request. A request is sent once, then queried and read, and each handle
 * is closed on its own. Failures leave their code in a per-thread variable, and a request can be
 * cancelled from another thread.
 */
#include "platform/wininet/WinInet.h"

#include <boost/locale/encoding_utf.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::wininet {
namespace {

// One value per thread, so calls on different threads do not overwrite each other's error. Success
// does not reset it; it has meaning only right after a call that failed.
thread_local DWORD t_last_error = ERROR_SUCCESS;

// Returns false so that a caller can record the error and leave in one statement.
bool fail(DWORD error) {
  t_last_error = error;
  return false;
}

HINTERNET fail_handle(DWORD error) {
  t_last_error = error;
  return nullptr;
}

// --- test interface state -------------------------------------------------------------------

std::mutex g_test_mutex;
// How many more times each named call is to fail. Guarded by g_test_mutex, as is the CA file path.
std::map<std::string, int> g_failures;
std::string g_ca_file;

// Uses up one planned failure per call: a count of 2 fails the next two calls and lets the third
// through. A count of zero or less fails nothing.
bool injected_failure(const char* call) {
  std::lock_guard<std::mutex> lock(g_test_mutex);
  auto it = g_failures.find(call);
  if (it == g_failures.end() || it->second <= 0) return false;
  --it->second;
  t_last_error = ERROR_INTERNET_INTERNAL_ERROR;
  return true;
}

// Returns a copy, so the caller does not read the string while a test changes it.
std::string ca_file() {
  std::lock_guard<std::mutex> lock(g_test_mutex);
  return g_ca_file;
}

// --- handles ----------------------------------------------------------------------------------

struct Object {
  // The virtual destructor lets the handle table own every kind through this base, and makes the
  // type check in find_handle possible.
  virtual ~Object() = default;
};

struct Session : Object {
  std::string agent;
};

// Copies the agent from the session instead of pointing to it, so closing the session does not
// affect its connections.
struct Connection : Object {
  std::string agent;
  std::string host;
  INTERNET_PORT port = 0;
};

// A request and its transfer. The body arrives into `pending`; when more than kPendingLimit
// bytes wait unread, the transfer is paused until the reader has taken them. `cancelled` is the
// one field another thread touches (InternetCancelRequest).
struct Request : Object {
  // Checked before a chunk is stored, so it is a threshold and not a hard cap: with slightly less
  // waiting, one more chunk is still taken whole.
  static constexpr std::size_t kPendingLimit = 64 * 1024;

  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  // libcurl keeps a pointer to this list and no copy, so it has to live as long as the transfer
  // may use it.
  curl_slist* header_list = nullptr;
  bool post = false;
  bool reload = false;
  bool sent = false;
  // Set when the transfer has ended, well or badly, with the outcome in `result`. It is not
  // cleared again, and pump does nothing more once it is set.
  bool done = false;
  bool paused = false;
  std::atomic<bool> cancelled{false};
  CURLcode result = CURLE_OK;
  std::string pending;
  // Start of the unread part of `pending`; it never exceeds the size of that string.
  std::size_t read_pos = 0;
  bool body_started = false;
  // The header lines of the latest response (a redirect's are replaced by the next one's).
  std::vector<std::pair<std::string, std::string>> response_headers;

  // Also runs for a request that was only half set up, hence the null checks. The easy handle
  // leaves the multi handle before either is destroyed, as libcurl demands, and the header list
  // goes last because the easy handle refers to it.
  ~Request() override {
    if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    curl_slist_free_all(header_list);
  }

  std::size_t available() const { return pending.size() - read_pos; }
};

std::mutex g_handle_mutex;
// The key is the object's own address, which stays unique as long as the table keeps the object
// alive.
std::unordered_map<HINTERNET, std::shared_ptr<Object>> g_handles;

HINTERNET add_handle(std::shared_ptr<Object> object) {
  // Taken before the pointer is moved into the table; afterwards `object` is empty.
  HINTERNET handle = object.get();
  std::lock_guard<std::mutex> lock(g_handle_mutex);
  g_handles.emplace(handle, std::move(object));
  return handle;
}

// Gives null both for an unknown handle and for one of another kind, so a connection handle passed
// as a request is refused. The shared reference keeps the object alive for the length of the call,
// even if another thread closes the handle meanwhile.
template <class T>
std::shared_ptr<T> find_handle(HINTERNET handle) {
  std::lock_guard<std::mutex> lock(g_handle_mutex);
  auto it = g_handles.find(handle);
  if (it == g_handles.end()) return nullptr;
  return std::dynamic_pointer_cast<T>(it->second);
}

// libcurl's global set-up has to happen before other use of it; threads that arrive together wait
// until the first one has finished.
void init_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Applied to text that ends up in header lines, where a line break would start a new header. The
// cast matters: with a signed char, UTF-8 bytes from 0x80 up would be negative and count as
// control characters.
bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The result points into the caller's text and is valid only as long as that text.
std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Header names are compared without regard to case. The casts are needed because tolower is
// undefined for negative values.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// --- URL parts ----------------------------------------------------------------------------

struct UrlHandle {
  // May be null when memory runs out; the user of the struct has to check before setting a URL.
  CURLU* url = curl_url();
  ~UrlHandle() { curl_url_cleanup(url); }
  // The part, or "" when the URL has none.
  bool get(CURLUPart part, std::string& out, unsigned flags = 0) const {
    // False means only that memory ran out. A part the URL does not have is a success with an
    // empty string, so callers need no separate case for it.
    char* text = nullptr;
    const CURLUcode rc = curl_url_get(url, part, &text, flags);
    if (rc == CURLUE_OK) {
      out = text;
      // The string belongs to libcurl and has to be released with its own function.
      curl_free(text);
      return true;
    }
    out.clear();
    return rc != CURLUE_OUT_OF_MEMORY;
  }
};

INTERNET_SCHEME scheme_number(const std::string& scheme) {
  if (scheme == "http") return INTERNET_SCHEME_HTTP;
  if (scheme == "https") return INTERNET_SCHEME_HTTPS;
  if (scheme == "ftp") return INTERNET_SCHEME_FTP;
  if (scheme == "file") return INTERNET_SCHEME_FILE;
  return INTERNET_SCHEME_UNKNOWN;
}

// Copies a part into the caller's buffer, when it was asked for.
bool copy_part(const std::string& text, char* buffer, DWORD& size) {
  // A null buffer with size 0 means that the part was not asked for; a null buffer with another
  // size is an error.
  if (buffer == nullptr) return size == 0 || fail(ERROR_INVALID_PARAMETER);
  // `size` comes in as room including the terminator and goes out as length without it: "http"
  // needs a size of at least 5 and sets it to 4. When the room is too small, nothing is copied and
  // the size stays.
  if (text.size() >= size) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  size = static_cast<DWORD>(text.size());
  return true;
}

// --- transfers ------------------------------------------------------------------------------

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* request = static_cast<Request*>(user);
  const std::size_t bytes = size * count;
  if (request->available() >= Request::kPendingLimit) {
    // Nothing of this chunk is stored: libcurl keeps it and delivers it again once the transfer is
    // resumed in InternetReadFile.
    request->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // When everything has been read, the string starts over, so it does not grow with the size of
  // the whole download. Both values must be reset together, or available() would be wrong.
  if (request->read_pos == request->pending.size()) {
    request->pending.clear();
    request->read_pos = 0;
  }
  request->pending.append(data, bytes);
  request->body_started = true;
  return bytes;
}

// Called by libcurl once per complete header line, with no terminating zero.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* request = static_cast<Request*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.compare(0, 5, "HTTP/") == 0) {
    // A status line opens a new response, so what an earlier response of the same transfer left is
    // dropped.
    request->response_headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    // Split at the first colon only, so a value such as "12:30" stays whole. Lines without a
    // colon, like the empty one that ends the headers, are ignored.
    request->response_headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                           std::string(trim(line.substr(colon + 1))));
  }
  return bytes;
}

// The transfer's progress callback, called by libcurl all through a transfer, also while it waits
// for the server: a cancelled request's transfer ends here.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A result other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
  // error_of turns into the "cancelled" error.
  return static_cast<Request*>(user)->cancelled ? 1 : 0;
}

// Maps the outcome of a transfer to the error codes of this interface. Anything not listed counts
// as an aborted connection, including the CURLE_FAILED_INIT that pump sets when libcurl's multi
// interface fails.
DWORD error_of(CURLcode code) {
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_SECURE_FAILURE;
    // Request URLs are built with http or https only, so an unsupported protocol can come only
    // from the target of a redirect.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    default:
      return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

// Drives the transfer until `ready` holds or it has ended.
template <class Ready>
void pump(Request& request, Ready ready) {
  // The condition is tested first, so a reader whose bytes are already waiting causes no network
  // work. A paused transfer does not stall here, since it has unread bytes and both conditions in
  // use then hold.
  while (!ready() && !request.done) {
    int running = 0;
    if (curl_multi_perform(request.multi, &running) != CURLM_OK) {
      request.done = true;
      request.result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    // The end of a transfer is reported only through this message queue; the queue is emptied so
    // that no message stays for a later call.
    while (CURLMsg* message = curl_multi_info_read(request.multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        request.done = true;
        request.result = message->data.result;
      }
    }
    // Tested again before waiting; otherwise data that has just arrived could sit for up to a
    // second.
    if (ready() || request.done) break;
    // Sleeps until a socket is ready, libcurl has a timeout due, curl_multi_wakeup is called or
    // 1000 ms have passed.
    if (curl_multi_poll(request.multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      request.done = true;
      request.result = CURLE_FAILED_INIT;
    }
  }
}

// Header lines of the caller, one per line break; "Name:" with an empty value is sent empty.
bool add_header_lines(Request& request, std::string_view block) {
  // Splits at every CR and LF, so a CRLF pair yields an empty line in between, which is skipped.
  // For "A: 1\r\nB: 2" the pieces are "A: 1", an empty one and "B: 2". A failure in the middle
  // leaves the lines added so far in the list.
  std::size_t start = 0;
  // After the last piece `start` is size + 1, which ends the loop; a start equal to the size gives
  // one more empty piece.
  while (start <= block.size()) {
    std::size_t end = block.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = trim(block.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    // The entry is passed on as a C string, so a zero byte would silently cut it short.
    if (line.find('\0') != std::string_view::npos) return fail(ERROR_INVALID_PARAMETER);
    std::string entry(line);
    // libcurl reads "Name:" as an order to remove the header and "Name;" as a header to be sent
    // with no value.
    if (entry.back() == ':') entry.back() = ';';  // the transport's form of an empty header
    curl_slist* grown = curl_slist_append(request.header_list, entry.c_str());
    // A failed append leaves the old list intact, so the old head is kept until the new one is
    // known to be good.
    if (grown == nullptr) return fail(ERROR_INTERNET_INTERNAL_ERROR);
    request.header_list = grown;
  }
  return true;
}

bool has_header(const Request& request, std::string_view name) {
  for (const curl_slist* item = request.header_list; item != nullptr; item = item->next) {
    const std::string_view line(item->data);
    // A header given with an empty value is stored as "Name;", so both characters end the name.
    const std::size_t end = line.find_first_of(":;");
    if (end != std::string_view::npos && same_name(trim(line.substr(0, end)), name)) return true;
  }
  return false;
}

// Adds a header of the layer's own unless the caller gave one of that name; a value of ""
// removes the transport's default header.
bool add_default_header(Request& request, const char* name, const char* value) {
  // The caller's headers must be in the list before this runs, or both would be sent.
  if (has_header(request, name)) return true;
  const std::string entry = std::string(name) + ":" + (*value != '\0' ? std::string(" ") + value : std::string());
  curl_slist* grown = curl_slist_append(request.header_list, entry.c_str());
  if (grown == nullptr) return fail(ERROR_INTERNET_INTERNAL_ERROR);
  request.header_list = grown;
  return true;
}

}  // namespace

DWORD GetLastError() { return t_last_error; }

HINTERNET InternetOpenW(const wchar_t* agent, DWORD access_type, const wchar_t* proxy, const wchar_t* proxy_bypass,
                        DWORD flags) {
  if (injected_failure("InternetOpenW")) return nullptr;
  // Only the preconfigured access type without an explicit proxy, bypass list or flags is
  // accepted; anything else is refused and not ignored.
  if (access_type != INTERNET_OPEN_TYPE_PRECONFIG || (proxy != nullptr && *proxy != 0) ||
      (proxy_bypass != nullptr && *proxy_bypass != 0) || flags != 0) {
    return fail_handle(ERROR_INVALID_PARAMETER);
  }
  auto session = std::make_shared<Session>();
  if (agent != nullptr) session->agent = boost::locale::conv::utf_to_utf<char>(std::wstring(agent));
  // Checked after the conversion to UTF-8, on the bytes that will go into the header.
  if (has_control_character(session->agent)) return fail_handle(ERROR_INVALID_PARAMETER);
  init_curl();
  return add_handle(std::move(session));
}

bool InternetCrackUrlA(const char* url, DWORD length, DWORD flags, URL_COMPONENTSA* components) {
  if (injected_failure("InternetCrackUrlA")) return false;
  // The caller must set dwStructSize, which proves that both sides mean the same structure.
  if (url == nullptr || components == nullptr || components->dwStructSize != sizeof(URL_COMPONENTSA) || flags != 0) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  // A length of 0 means that the URL ends at its terminating zero; otherwise exactly `length`
  // characters are taken.
  const std::string text = length == 0 ? std::string(url) : std::string(url, length);
  if (text.find('\0') != std::string::npos) return fail(ERROR_INTERNET_INVALID_URL);

  init_curl();
  UrlHandle parsed;
  if (parsed.url == nullptr) return fail(ERROR_INTERNET_INTERNAL_ERROR);
  // The flag lets URLs with schemes that libcurl cannot transfer be parsed too; they come out as
  // INTERNET_SCHEME_UNKNOWN.
  if (curl_url_set(parsed.url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return fail(ERROR_INTERNET_INVALID_URL);
  }
  std::string scheme, host, port, user, password, path, query, fragment;
  // With the default-port flag, an https URL that names no port still yields 443.
  if (!parsed.get(CURLUPART_SCHEME, scheme) || !parsed.get(CURLUPART_HOST, host) ||
      !parsed.get(CURLUPART_PORT, port, CURLU_DEFAULT_PORT) || !parsed.get(CURLUPART_USER, user) ||
      !parsed.get(CURLUPART_PASSWORD, password) || !parsed.get(CURLUPART_PATH, path) ||
      !parsed.get(CURLUPART_QUERY, query) || !parsed.get(CURLUPART_FRAGMENT, fragment)) {
    return fail(ERROR_INTERNET_INTERNAL_ERROR);
  }
  // libcurl returns an IPv6 host in brackets. They are taken off here, and HttpOpenRequestA puts
  // them back when it builds its URL.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string extra;
  if (!query.empty()) extra += "?" + query;
  if (!fragment.empty()) extra += "#" + fragment;
  // Asked for when either the buffer or its size is set. "/a?x=1#f" then splits into the path "/a"
  // and the extra "?x=1#f"; otherwise the path receives the whole text.
  const bool extra_asked = components->lpszExtraInfo != nullptr || components->dwExtraInfoLength != 0;
  if (!extra_asked) path += extra;

  // Sizes and numbers are changed in a copy and stored only after all parts have fitted, so a
  // failed call leaves the caller's structure as it was. The text buffers it points to may already
  // be partly written by then.
  URL_COMPONENTSA result = *components;
  result.nScheme = scheme_number(scheme);
  // The text is empty when the URL names no port and its scheme has no default one.
  result.nPort = port.empty() ? INTERNET_INVALID_PORT_NUMBER : static_cast<INTERNET_PORT>(std::stoul(port));
  if (!copy_part(scheme, result.lpszScheme, result.dwSchemeLength) ||
      !copy_part(host, result.lpszHostName, result.dwHostNameLength) ||
      !copy_part(user, result.lpszUserName, result.dwUserNameLength) ||
      !copy_part(password, result.lpszPassword, result.dwPasswordLength) ||
      !copy_part(path, result.lpszUrlPath, result.dwUrlPathLength) ||
      (extra_asked && !copy_part(extra, result.lpszExtraInfo, result.dwExtraInfoLength))) {
    return false;
  }
  *components = result;
  return true;
}

// Records the target only; no connection is made until a request is sent. User name and password
// must be null, and HTTP is the one service accepted.
HINTERNET InternetConnectA(HINTERNET session_handle, const char* host, INTERNET_PORT port, const char* user,
                           const char* password, DWORD service, DWORD flags, std::uintptr_t context) {
  if (injected_failure("InternetConnectA")) return nullptr;
  const auto session = find_handle<Session>(session_handle);
  if (!session) return fail_handle(ERROR_INVALID_HANDLE);
  if (host == nullptr || *host == '\0' || has_control_character(host) || user != nullptr || password != nullptr ||
      service != INTERNET_SERVICE_HTTP || flags != 0) {
    return fail_handle(ERROR_INVALID_PARAMETER);
  }
  auto connection = std::make_shared<Connection>();
  connection->agent = session->agent;
  connection->host = host;
  connection->port = port;
  return add_handle(std::move(connection));
}

HINTERNET HttpOpenRequestA(HINTERNET connection_handle, const char* verb, const char* object, const char* version,
                           const char* referrer, const char* const* accept_types, DWORD flags,
                           std::uintptr_t context) {
  if (injected_failure("HttpOpenRequestA")) return nullptr;
  const auto connection = find_handle<Connection>(connection_handle);
  if (!connection) return fail_handle(ERROR_INVALID_HANDLE);
  // No verb means GET. The comparison is exact, so "get" is refused.
  const std::string method = verb == nullptr ? "GET" : verb;
  if ((method != "GET" && method != "POST") || (version != nullptr && std::strcmp(version, "HTTP/1.1") != 0) ||
      referrer != nullptr || (accept_types != nullptr && *accept_types != nullptr)) {
    return fail_handle(ERROR_INVALID_PARAMETER);
  }

  // The URL is put together from the connection's host and port and the object; an object is
  // always a path below that host.
  const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  // The port left open at connect time is settled here, because only the request knows whether it
  // uses TLS.
  const INTERNET_PORT port = connection->port != INTERNET_INVALID_PORT_NUMBER
                                 ? connection->port
                                 : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  std::string path = object == nullptr ? std::string() : std::string(object);
  // "b?x=1" becomes "/b?x=1". Without the slash the object would run on directly from the port
  // number.
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  // A colon in the host marks a literal IPv6 address, whose brackets keep its colons apart from
  // the one before the port.
  const bool literal_v6 = connection->host.find(':') != std::string::npos;
  const std::string url = std::string(secure ? "https://" : "http://") + (literal_v6 ? "[" : "") + connection->host +
                          (literal_v6 ? "]" : "") + ":" + std::to_string(port) + path;

  // Each early return below frees what has been created so far through the destructor.
  auto request = std::make_shared<Request>();
  request->post = method == "POST";
  request->easy = curl_easy_init();
  request->multi = curl_multi_init();
  if (request->easy == nullptr || request->multi == nullptr) return fail_handle(ERROR_INTERNET_INTERNAL_ERROR);

  CURL* easy = request->easy;
  // The first option that fails skips all the later ones, and one check after the chain covers
  // them all.
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  // Redirects are followed automatically, so they are limited as well: a server cannot send the
  // transfer on to a local file or to FTP.
  ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects)) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  // The value 2 requires the certificate to match the host name, in addition to the check of its
  // chain above.
  ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  const std::string trusted = ca_file();
  if (!trusted.empty()) {
    ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, trusted.c_str()) == CURLE_OK;
    // Clears the default certificate directory, so that only the given file decides which
    // authorities are accepted.
    ok = ok && curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  ok = ok && curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, connection->agent.c_str()) == CURLE_OK;
  // Keeps libcurl from using signals for its timeouts, which would disturb other threads of the
  // process.
  ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds) == CURLE_OK;
  // Together with the next option this ends a transfer that stays below 1 byte per second for
  // kTimeoutSeconds. There is no limit on the total time, so a long download that keeps moving
  // goes on.
  ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
  // A plain pointer is enough: the request owns the easy handle, so the callbacks cannot run after
  // it is gone.
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request.get()) == CURLE_OK;
  // Progress calls are off by default in libcurl; without this line on_progress would not run and
  // a cancel would have no effect on the transfer.
  ok = ok && curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  if (!ok) return fail_handle(ERROR_INTERNET_INTERNAL_ERROR);

  // Only remembered here; the headers it stands for are added when the request is sent, after the
  // caller's own.
  request->reload = (flags & INTERNET_FLAG_RELOAD) != 0;
  return add_handle(std::move(request));
}

// Starts the transfer and returns as soon as the first body bytes are here or it has ended. Rest
// of the body is fetched by later reads.
bool HttpSendRequestA(HINTERNET request_handle, const char* headers, DWORD headers_length, const void* optional,
                      DWORD optional_length) {
  if (injected_failure("HttpSendRequestA")) return false;
  const auto request = find_handle<Request>(request_handle);
  if (!request) return fail(ERROR_INVALID_HANDLE);
  // A request is sent once, even when its transfer failed; another attempt needs a new request.
  if (request->sent) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (request->cancelled) return fail(ERROR_INTERNET_OPERATION_CANCELLED);
  // Body bytes are accepted for POST only, and a length without a pointer is refused.
  if ((optional == nullptr && optional_length != 0) || (!request->post && optional_length != 0)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  // A call that failed before the transfer began may be repeated; without this its headers would
  // be in the list twice.
  curl_slist_free_all(request->header_list);
  request->header_list = nullptr;
  if (headers != nullptr) {
    const std::string_view block =
        headers_length == 0xFFFFFFFFu ? std::string_view(headers) : std::string_view(headers, headers_length);
    if (!add_header_lines(*request, block)) return false;
  }
  // There is no cache here; caches on the way are asked to fetch from the origin.
  if (request->reload &&
      (!add_default_header(*request, "Cache-Control", "no-cache") || !add_default_header(*request, "Pragma", "no-cache"))) {
    return false;
  }

  CURL* easy = request->easy;
  bool ok = true;
  if (request->post) {
    // The body is sent as it is: no content type or expectation is added for it.
    if (!add_default_header(*request, "Content-Type", "") || !add_default_header(*request, "Expect", "")) return false;
    ok = ok && curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
    // Has to come before the body itself: libcurl copies as many bytes as this says, and without
    // it would stop at the first zero byte.
    ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(optional_length)) == CURLE_OK;
    // Copied because the transfer can go on after this call has returned, when the caller's buffer
    // may be gone.
    ok = ok && curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, optional_length != 0 ? optional : "") == CURLE_OK;
  }
  ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->header_list) == CURLE_OK;
  if (!ok) return fail(ERROR_INTERNET_INTERNAL_ERROR);
  if (curl_multi_add_handle(request->multi, easy) != CURLM_OK) return fail(ERROR_INTERNET_INTERNAL_ERROR);
  // Set before the transfer is driven, so that a failure below also counts as sent.
  request->sent = true;

  pump(*request, [&] { return request->body_started; });
  // A response without a body ends with body_started false and a good result, which is a success.
  // A failure after the first body bytes is not reported here but by the read that runs out of
  // data.
  if (!request->body_started && request->result != CURLE_OK) return fail(error_of(request->result));
  return true;
}

bool HttpQueryInfoW(HINTERNET request_handle, DWORD info_level, void* buffer, DWORD* buffer_length, DWORD* index) {
  if (injected_failure("HttpQueryInfoW")) return false;
  const auto request = find_handle<Request>(request_handle);
  if (!request) return fail(ERROR_INVALID_HANDLE);
  if (!request->sent) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // Only numeric answers are given, and no header index is accepted.
  if ((info_level & HTTP_QUERY_FLAG_NUMBER) == 0 || index != nullptr || buffer_length == nullptr) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  // Tells the caller the size needed, so it can ask again with a proper buffer.
  if (buffer == nullptr || *buffer_length < sizeof(DWORD)) {
    *buffer_length = sizeof(DWORD);
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  DWORD value = 0;
  switch (info_level & ~HTTP_QUERY_FLAG_NUMBER) {
    case HTTP_QUERY_STATUS_CODE: {
      long code = 0;
      // The code is 0 as long as no status line has come in.
      if (curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code <= 0) {
        return fail(ERROR_HTTP_HEADER_NOT_FOUND);
      }
      value = static_cast<DWORD>(code);
      break;
    }
    case HTTP_QUERY_CONTENT_LENGTH: {
      const auto it = std::find_if(request->response_headers.begin(), request->response_headers.end(),
                                   [](const auto& h) { return same_name(h.first, "Content-Length"); });
      // Common for chunked responses, which do not state their length in advance.
      if (it == request->response_headers.end()) return fail(ERROR_HTTP_HEADER_NOT_FOUND);
      const std::string& text = it->second;
      // The largest DWORD, 4294967295, has ten digits. Longer text is refused before the
      // conversion, which could otherwise throw; ten digits can still be too large, as 9999999999
      // is, hence the second check.
      if (text.empty() || text.size() > 10 ||
          !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return fail(ERROR_HTTP_INVALID_HEADER);
      }
      const unsigned long long number = std::stoull(text);
      if (number > 0xFFFFFFFFull) return fail(ERROR_HTTP_INVALID_HEADER);
      value = static_cast<DWORD>(number);
      break;
    }
    default:
      return fail(ERROR_INVALID_PARAMETER);
  }
  // Copied as bytes, since the caller's buffer need not be aligned for a DWORD.
  std::memcpy(buffer, &value, sizeof value);
  *buffer_length = sizeof value;
  return true;
}

// Hands out body bytes, driving the transfer only when none are waiting. It can give fewer bytes
// than asked: with 100 waiting and 4096 wanted it returns 100. Success with a count of 0 for a
// non-zero request is the end of the body.
bool InternetReadFile(HINTERNET handle, void* buffer, DWORD to_read, DWORD* read) {
  if (injected_failure("InternetReadFile")) return false;
  const auto request = find_handle<Request>(handle);
  if (!request) return fail(ERROR_INVALID_HANDLE);
  if (read == nullptr || (buffer == nullptr && to_read != 0)) return fail(ERROR_INVALID_PARAMETER);
  if (!request->sent) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // A cancelled request gives no more data, even if bytes are still waiting.
  if (request->cancelled) return fail(ERROR_INTERNET_OPERATION_CANCELLED);
  *read = 0;
  if (to_read == 0) return true;
  if (request->available() == 0 && request->paused) {
    // Cleared before the transfer is resumed, because curl_easy_pause may call on_body at once and
    // that may pause it again.
    request->paused = false;
    curl_easy_pause(request->easy, CURLPAUSE_CONT);
  }
  pump(*request, [&] { return request->available() > 0; });
  // Nothing came and the transfer is over, so its result decides between the end of the body and
  // an error. Bytes received before a failure are thus handed out first.
  if (request->available() == 0) {
    return request->result == CURLE_OK || fail(error_of(request->result));
  }
  const std::size_t count = std::min<std::size_t>(to_read, request->available());
  std::memcpy(buffer, request->pending.data() + request->read_pos, count);
  request->read_pos += count;
  *read = static_cast<DWORD>(count);
  return true;
}

bool InternetCloseHandle(HINTERNET handle) {
  std::shared_ptr<Object> object;
  {
    std::lock_guard<std::mutex> lock(g_handle_mutex);
    auto it = g_handles.find(handle);
    if (it == g_handles.end()) return fail(ERROR_INVALID_HANDLE);
    // Moved out so that the destructor, with its libcurl clean-up, runs after the table's lock is
    // released. If another thread is inside a call on this object, it is destroyed when that call
    // ends.
    object = std::move(it->second);
    g_handles.erase(it);
  }
  return true;
}

// Meant to be called while another thread is blocked in a send or read. The mark is permanent: a
// request cancelled before it was sent cannot be sent any more.
bool InternetCancelRequest(HINTERNET handle) {
  const auto request = find_handle<Request>(handle);
  if (!request) return fail(ERROR_INVALID_HANDLE);
  // Set before the wake-up, so that the woken transfer already finds it.
  request->cancelled = true;
  // A transfer that waits for the server wakes and asks its progress callback at once.
  curl_multi_wakeup(request->multi);
  return true;
}

namespace testing {

// Replaces the count set earlier for the same call and does not add to it.
void inject_failure(const std::string& call, int count) {
  std::lock_guard<std::mutex> lock(g_test_mutex);
  g_failures[call] = count;
}

void clear_failures() {
  std::lock_guard<std::mutex> lock(g_test_mutex);
  g_failures.clear();
}

// Counts sessions, connections and requests together, so a test can see whether all were closed.
std::size_t open_handles() {
  std::lock_guard<std::mutex> lock(g_handle_mutex);
  return g_handles.size();
}

// Read when a request is opened; requests that are already open keep the authorities they were set
// up with. An empty path leaves libcurl's defaults in place.
void set_ca_file(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_test_mutex);
  g_ca_file = path;
}

}  // namespace testing
}  // namespace platform::wininet
