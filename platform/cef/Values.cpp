// Strings, value objects, requests and responses, content types and URL decoding.
#include "platform/cef/CefBrowser.h"
#include "platform/cef/Internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <variant>

namespace platform::cef {

namespace {

// Writes one code point as UTF-16: a single unit below 0x10000, a surrogate pair from there on.
// U+1F600 leaves 0xF600 after the subtraction; its upper bits give 0xD800 + 0x3D = 0xD83D and its
// low ten bits 0xDC00 + 0x200 = 0xDE00.
void append_utf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(char16_t(0xD800 + (c >> 10)));
    out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(char16_t(c));
  }
}

// Writes one code point as one to four UTF-8 bytes, six payload bits in each byte after the lead.
// U+00E9 gives 0xC0 | 0x03 and 0x80 | 0x29, the bytes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// The code points of UTF-8 text; a malformed sequence gives U+FFFD for its first byte.
template <class F>
void each_utf8(const std::string& text, F f) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    // The number of continuation bytes, read from the top bits of the lead byte: 110 gives 1, 1110
    // gives 2, 11110 gives 3. A stray continuation byte or a lead from 0xF8 up gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the text is refused here, before its missing bytes could be
    // read.
    bool ok = extra >= 0 && i + std::size_t(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + std::size_t(k) >= n || (s[i + std::size_t(k)] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (s[i + std::size_t(k)] & 0x3F);
    }
    if (!ok) {
      f(char32_t(0xFFFD));
      // Advances by one byte, not by the expected length, so valid text after a broken lead
      // survives: C3 41 gives U+FFFD and then "A".
      ++i;
      continue;
    }
    f(c);
    i += std::size_t(extra) + 1;
  }
}

}  // namespace

CefString::CefString(const std::string& utf8) {
  each_utf8(utf8, [this](char32_t c) { append_utf16(text_, c); });
}

// Where wchar_t has 32 bits, as on Linux, one element holds a whole code point and may turn into
// two UTF-16 units.
CefString::CefString(const std::wstring& wide) {
  for (const wchar_t c : wide) append_utf16(text_, char32_t(c));
}

namespace {
// The code points of UTF-16 text; an unpaired surrogate is skipped.
template <class F>
void each_utf16(const std::u16string& text, F f) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Joins a pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    // A surrogate without its partner matches neither branch and yields nothing.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      f(char32_t(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
      ++i;
    } else if (c < 0xD800 || c >= 0xE000) {
      f(char32_t(c));
    }
  }
}
}  // namespace

std::string CefString::ToString() const {
  std::string out;
  each_utf16(text_, [&out](char32_t c) { append_utf8(out, c); });
  return out;
}

std::wstring CefString::ToWString() const {
  std::wstring out;
  each_utf16(text_, [&out](char32_t c) { out.push_back(wchar_t(c)); });
  return out;
}

namespace {

// A list whose slots each hold nothing, a string, an int or a bool. The getters don't convert: an
// index past the end or a slot of another type gives the empty string, 0 or false, so a caller
// can't tell a missing value from a default one. The mutex guards each call by itself, not a
// sequence of calls.
class ListValue : public CefListValue {
 public:
  std::size_t GetSize() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.size();
  }
  CefString GetString(std::size_t i) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* v = i < values_.size() ? std::get_if<CefString>(&values_[i]) : nullptr;
    return v ? *v : CefString();
  }
  int GetInt(std::size_t i) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* v = i < values_.size() ? std::get_if<int>(&values_[i]) : nullptr;
    return v ? *v : 0;
  }
  bool GetBool(std::size_t i) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* v = i < values_.size() ? std::get_if<bool>(&values_[i]) : nullptr;
    return v ? *v : false;
  }
  void SetString(std::size_t i, const CefString& value) override { set(i, value); }
  void SetInt(std::size_t i, int value) override { set(i, value); }
  void SetBool(std::size_t i, bool value) override { set(i, value); }

 private:
  using Value = std::variant<std::monostate, CefString, int, bool>;
  void set(std::size_t i, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Writing past the end grows the list and leaves the gap empty: SetInt(2, 7) on a new list
    // makes its size 3, with slots 0 and 1 unset.
    if (values_.size() <= i) values_.resize(i + 1);
    values_[i] = std::move(value);
  }
  std::mutex mutex_;
  std::vector<Value> values_;
  IMPLEMENT_REFCOUNTING(ListValue);
};

class ProcessMessage : public CefProcessMessage {
 public:
  // The name and the list pointer are fixed here, so the getters need no lock. Callers share one
  // argument list with the message, and what they write through GetArgumentList becomes part of
  // it.
  explicit ProcessMessage(const CefString& name) : name_(name), args_(CefListValue::Create()) {}
  CefString GetName() override { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() override { return args_; }

 private:
  CefString name_;
  CefRefPtr<CefListValue> args_;
  IMPLEMENT_REFCOUNTING(ProcessMessage);
};

// The getters return copies made under the lock, so a caller never holds a reference into a string
// that another thread is replacing.
class Request : public CefRequest {
 public:
  CefString GetURL() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return url_;
  }
  void SetURL(const CefString& url) override {
    std::lock_guard<std::mutex> lock(mutex_);
    url_ = url;
  }
  CefString GetMethod() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return method_;
  }
  void SetMethod(const CefString& method) override {
    std::lock_guard<std::mutex> lock(mutex_);
    method_ = method;
  }

 private:
  std::mutex mutex_;
  CefString url_;
  CefString method_ = "GET";
  IMPLEMENT_REFCOUNTING(Request);
};

// The two numeric fields are atomics and the string has a mutex. Every field is consistent by
// itself, but a reader may see a new status with the old MIME type while another thread sets both.
class Response : public CefResponse {
 public:
  int GetStatus() override { return status_; }
  void SetStatus(int status) override { status_ = status; }
  CefString GetMimeType() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return mime_;
  }
  void SetMimeType(const CefString& mime) override {
    std::lock_guard<std::mutex> lock(mutex_);
    mime_ = mime;
  }
  ErrorCode GetError() override { return error_; }
  void SetError(ErrorCode error) override { error_ = error; }

 private:
  std::atomic<int> status_{0};
  std::atomic<ErrorCode> error_{ERR_NONE};
  std::mutex mutex_;
  CefString mime_;
  IMPLEMENT_REFCOUNTING(Response);
};

}  // namespace

CefRefPtr<CefListValue> CefListValue::Create() { return new ListValue; }
CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) { return new ProcessMessage(name); }
CefRefPtr<CefRequest> CefRequest::Create() { return new Request; }
CefRefPtr<CefResponse> CefResponse::Create() { return new Response; }

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, std::int64_t& response_length,
                                                  CefString&) {
  // Reports the full size of the data, whatever has been read so far; the read position is left
  // alone.
  response->SetStatus(200);
  response->SetMimeType(mime_type_);
  response_length = std::int64_t(data_.size());
}

bool CefStreamResourceHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                                            CefRefPtr<CefCallback>) {
  bytes_read = 0;
  // False with bytes_read at 0 tells that nothing is left. Ten bytes read in blocks of 4 come as
  // 4, 4 and 2, and the fourth call returns false.
  if (offset_ >= data_.size() || bytes_to_read <= 0) return false;
  const std::size_t n = std::min(data_.size() - offset_, std::size_t(bytes_to_read));
  std::memcpy(data_out, data_.data() + offset_, n);
  offset_ += n;
  bytes_read = int(n);
  return true;
}

CefString CefGetMimeType(const CefString& extension) {
  static const std::map<std::string, const char*> types = {
      {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},           {"json", "application/json"},
      {"txt", "text/plain"},        {"xml", "text/xml"},           {"svg", "image/svg+xml"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"webp", "image/webp"},        {"ico", "image/x-icon"},
      {"bmp", "image/bmp"},         {"mp3", "audio/mpeg"},         {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},         {"mp4", "video/mp4"},          {"webm", "video/webm"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},       {"ttf", "font/ttf"},
      {"otf", "font/otf"},          {"wasm", "application/wasm"},  {"pdf", "application/pdf"},
  };
  // The lookup ignores case but expects the extension without its dot: "PNG" finds image/png,
  // ".png" finds nothing and gives an empty string. The lambda takes unsigned char because
  // std::tolower is undefined for negative values.
  std::string ext = extension.ToString();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const auto it = types.find(ext);
  return it == types.end() ? CefString() : CefString(it->second);
}

std::string CefURIDecode(const std::string& text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decodes an escape only when two hex digits follow: "%41" gives 4 * 16 + 1 = 65, "A". An
    // incomplete or invalid escape such as "%4" or "%zz" stays as it is, and so does "+". The
    // result is raw bytes, which need not be valid UTF-8.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(char(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Builds a quoted JavaScript string literal. Malformed input bytes come out as U+FFFD, since the
// text passes through each_utf8.
std::string detail::js_string(const std::string& utf8) {
  std::string out = "\"";
  each_utf8(utf8, [&out](char32_t c) {
    static const char* digits = "0123456789abcdef";
    const auto escape16 = [&out](unsigned v) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(v >> shift) & 0xF]);
    };
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029 || c == '<' || c == '>') escape16(unsigned(c));
    else if (c >= 0x10000) {
      escape16(unsigned(0xD800 + ((c - 0x10000) >> 10)));
      escape16(unsigned(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else append_utf8(out, c);
  });
  out += "\"";
  return out;
}

}  // namespace platform::cef
