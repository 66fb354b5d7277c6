#pragma once
// printf-style text formatting over Boost.Format. A wrong number of arguments is not an error:
// a directive without an argument writes nothing, and arguments past the last directive are
// dropped. A malformed format text (a lone "%" at the end, an invalid directive) throws
// boost::io::bad_format_string.
#include <boost/format.hpp>

#include <string>

namespace yoreva {

namespace detail {
// Every error bit except too-few and too-many arguments (255 & ~(2 | 4) == 249).
constexpr unsigned char kFormatExceptionMask =
    boost::io::all_error_bits ^ (boost::io::too_many_args_bit | boost::io::too_few_args_bit);
static_assert(kFormatExceptionMask == 249, "format exception mask");

// The formatter of `text` with the error bits above; arguments are fed to it with %.
template <class Ch>
boost::basic_format<Ch> make_format(const Ch* text) {
  boost::basic_format<Ch> f(text);
  f.exceptions(kFormatExceptionMask);
  return f;
}

template <class Ch, class... Args>
std::basic_string<Ch> format_text(const Ch* text, const Args&... args) {
  boost::basic_format<Ch> f = make_format(text);
  (void)std::initializer_list<int>{((void)(f % args), 0)...};
  return f.str();
}
}  // namespace detail

template <class... Args>
std::string format(const char* text, const Args&... args) {
  return detail::format_text<char>(text, args...);
}

template <class... Args>
std::wstring wformat(const wchar_t* text, const Args&... args) {
  return detail::format_text<wchar_t>(text, args...);
}

}  // namespace yoreva
