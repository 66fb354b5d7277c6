#include "common/util/Utf.h"

#include <boost/locale/encoding_utf.hpp>
#include <boost/locale/utf.hpp>

namespace yoreva {

namespace conv = boost::locale::conv;

std::string to_utf8(std::wstring_view text) {
  return conv::utf_to_utf<char>(text.data(), text.data() + text.size(), conv::skip);
}

std::size_t to_utf8(std::wstring_view text, char* out, std::size_t capacity) noexcept {
  using utf8 = boost::locale::utf::utf_traits<char>;
  std::size_t size = 0;
  for (const wchar_t unit : text) {
    const auto code = static_cast<boost::locale::utf::code_point>(unit);
    if (!boost::locale::utf::is_valid_codepoint(code)) continue;
    const auto width = static_cast<std::size_t>(utf8::width(code));
    if (capacity - size < width) break;
    out = utf8::encode(code, out);
    size += width;
  }
  return size;
}

std::wstring from_utf8(std::string_view text) {
  return conv::utf_to_utf<wchar_t>(text.data(), text.data() + text.size(), conv::skip);
}

std::u16string to_utf16(std::wstring_view text) {
  return conv::utf_to_utf<char16_t>(text.data(), text.data() + text.size(), conv::skip);
}

}  // namespace yoreva
