#include "common/util/Utf.h"

#include <boost/locale/encoding_utf.hpp>

namespace yoreva {

namespace conv = boost::locale::conv;

std::string to_utf8(std::wstring_view text) {
  return conv::utf_to_utf<char>(text.data(), text.data() + text.size(), conv::skip);
}

std::wstring from_utf8(std::string_view text) {
  return conv::utf_to_utf<wchar_t>(text.data(), text.data() + text.size(), conv::skip);
}

std::u16string to_utf16(std::wstring_view text) {
  return conv::utf_to_utf<char16_t>(text.data(), text.data() + text.size(), conv::skip);
}

}  // namespace yoreva
