#include "common/util/StringUtil.h"

#include <boost/xpressive/xpressive.hpp>

namespace yoreva {

std::wstring strip_bracket_prefix(const std::wstring& text) {
  namespace xp = boost::xpressive;
  // (?:\[.*\]\s*)?(.*) over the whole text, both ".*" greedy.
  static const xp::wsregex pattern = !(L'[' >> *xp::_ >> L']' >> *xp::_s) >> (xp::s1 = *xp::_);
  xp::wsmatch what;
  if (xp::regex_match(text, what, pattern)) return what[1].str();
  return text;
}

}  // namespace yoreva
