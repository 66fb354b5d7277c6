#pragma once
// A small stand-in for the Internet calls the HTTP client makes: a session, a connection to a
// host, a request on it, sending the request, querying the response's status and length, and
// reading the body. It stands on libcurl.
//
// What the layer fixes, whatever the caller asks:
// - only http and https are spoken, also where a redirect points (redirects are followed, at
//   most kMaxRedirects of them, and only to http or https);
// - https verifies the peer's certificate and host name;
// - there is no cache: nothing is read from or written to one, and INTERNET_FLAG_RELOAD asks
//   caches on the way (proxies) to go to the origin server;
// - a connection attempt and a silent peer are given up after kTimeoutSeconds.
// Proxies come from the usual environment variables (http_proxy, https_proxy, no_proxy).
//
// Handles are opaque; a closed or unknown handle is refused (ERROR_INVALID_HANDLE), never used.
// A handle serves one thread at a time; different handles may be used on different threads.
// The one exception is InternetCancelRequest, which another thread calls to stop a request.
// Every call is synchronous. A failing call returns null or false and sets the calling thread's
// error code (GetLastError).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::wininet {

using DWORD = std::uint32_t;
using INTERNET_PORT = std::uint16_t;
using HINTERNET = void*;

constexpr int kMaxRedirects = 20;
constexpr long kTimeoutSeconds = 60;

// InternetOpenW access types.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;

// InternetConnectA services and ports.
constexpr DWORD INTERNET_SERVICE_HTTP = 3;
constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;  // the service's default port
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// HttpOpenRequestA flags.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000u;

// HttpQueryInfoW information levels and modifiers.
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000u;

// Error codes.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_SECURE_FAILURE = 12175;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_HEADER = 12153;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;

enum INTERNET_SCHEME : int {
  INTERNET_SCHEME_UNKNOWN = -1,
  INTERNET_SCHEME_FTP = 1,
  INTERNET_SCHEME_HTTP = 3,
  INTERNET_SCHEME_HTTPS = 4,
  INTERNET_SCHEME_FILE = 5,
};

// The parts of a URL. Each text part is asked for by a buffer and its size in characters
// (terminator included); on success the size is replaced by the length copied. A part whose
// buffer is null and whose size is 0 is not asked for; when the extra information (query and
// fragment) is not asked for, it stays at the end of the URL path.
struct URL_COMPONENTSA {
  DWORD dwStructSize;
  char* lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  char* lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  char* lpszUserName;
  DWORD dwUserNameLength;
  char* lpszPassword;
  DWORD dwPasswordLength;
  char* lpszUrlPath;
  DWORD dwUrlPathLength;
  char* lpszExtraInfo;
  DWORD dwExtraInfoLength;
};

// The calling thread's error code of its last failed call.
DWORD GetLastError();

// A session: the user agent sent with every request of it. Only INTERNET_OPEN_TYPE_PRECONFIG
// is known; proxy name, bypass list and flags must be empty.
HINTERNET InternetOpenW(const wchar_t* agent, DWORD access_type, const wchar_t* proxy, const wchar_t* proxy_bypass,
                        DWORD flags);

// Splits an absolute URL of `length` characters (0: up to the terminator). Fails with
// ERROR_INTERNET_INVALID_URL when it is not one, ERROR_INSUFFICIENT_BUFFER when a part does not
// fit its buffer. Any scheme is split; its number is INTERNET_SCHEME_UNKNOWN when not listed.
bool InternetCrackUrlA(const char* url, DWORD length, DWORD flags, URL_COMPONENTSA* components);

// A connection to a host of a session. Nothing is contacted until a request is sent.
// User name and password are not supported and must be null.
HINTERNET InternetConnectA(HINTERNET session, const char* host, INTERNET_PORT port, const char* user,
                           const char* password, DWORD service, DWORD flags, std::uintptr_t context);

// A request for `object` (a path with an optional query) on a connection: verb "GET" or "POST"
// (null: "GET"), HTTP/1.1 (version null or "HTTP/1.1"). INTERNET_FLAG_SECURE makes it https.
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* object, const char* version,
                           const char* referrer, const char* const* accept_types, DWORD flags,
                           std::uintptr_t context);

// Sends a request once, with extra header lines ("Name: value", separated by line breaks;
// `headers_length` 0xFFFFFFFF: up to the terminator) and, for POST, a body. Returns when the
// final response (after redirects) has begun to arrive. The body is copied.
bool HttpSendRequestA(HINTERNET request, const char* headers, DWORD headers_length, const void* optional,
                      DWORD optional_length);

// With HTTP_QUERY_FLAG_NUMBER, the final response's status code or Content-Length as a DWORD
// written to `buffer` (at least 4 bytes). A missing Content-Length fails with
// ERROR_HTTP_HEADER_NOT_FOUND. `index` must be null.
bool HttpQueryInfoW(HINTERNET request, DWORD info_level, void* buffer, DWORD* buffer_length, DWORD* index);

// Reads up to `to_read` bytes of the response body, blocking until some are there; 0 bytes
// read means the body is complete. A broken or truncated transfer fails.
bool InternetReadFile(HINTERNET handle, void* buffer, DWORD to_read, DWORD* read);

// Closes a handle; its transfer, if any, is abandoned and its connection closed.
bool InternetCloseHandle(HINTERNET handle);

// Stops a request from any thread, also while its own thread waits in HttpSendRequestA or
// InternetReadFile: the transfer is aborted at once, whatever the server does, and that call and
// every later one on the request fail with ERROR_INTERNET_OPERATION_CANCELLED. The handle stays
// open until its owner closes it.
bool InternetCancelRequest(HINTERNET request);

namespace testing {
// Makes the next `count` calls of the named function fail with ERROR_INTERNET_INTERNAL_ERROR.
// Known names: InternetOpenW, InternetCrackUrlA, InternetConnectA, HttpOpenRequestA,
// HttpSendRequestA, HttpQueryInfoW, InternetReadFile.
void inject_failure(const std::string& call, int count = 1);
void clear_failures();
// The number of handles open in the process.
std::size_t open_handles();
// Trusts only the certificates in this PEM file for https ("" restores the system's).
void set_ca_file(const std::string& path);
}  // namespace testing

}  // namespace platform::wininet
