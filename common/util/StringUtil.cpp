#include "common/util/StringUtil.h"

#include <boost/xpressive/xpressive.hpp>

#include <algorithm>

namespace yoreva {

std::wstring strip_bracket_prefix(const std::wstring& text) {
  namespace xp = boost::xpressive;
  // (?:\[.*\]\s*)?(.*) over the whole text, both ".*" greedy.
  static const xp::wsregex pattern = !(L'[' >> *xp::_ >> L']' >> *xp::_s) >> (xp::s1 = *xp::_);
  xp::wsmatch what;
  if (xp::regex_match(text, what, pattern)) return what[1].str();
  return text;
}

std::wstring extract_bracketed(const std::wstring& text) {
  const std::size_t open = text.find(L'[');
  if (open == std::wstring::npos) return text;
  const std::size_t close = text.find(L']', open + 1);
  if (close == std::wstring::npos) return text;
  return text.substr(open + 1, close - open - 1);
}

std::string url_without_credentials(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return url;
  const std::size_t host_start = scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", host_start), url.size());
  const std::size_t at = url.rfind('@', authority_end - 1);
  if (at == std::string::npos || at < host_start) return url;
  return url.substr(0, host_start) + url.substr(at + 1);
}

}  // namespace yoreva
