#pragma once
// UTF conversions between the program's wide strings and the UTF-8 of files, archives and JSON.
// Invalid sequences and unpaired surrogates are skipped, never replaced or thrown on.
#include <cstddef>
#include <string>
#include <string_view>

namespace yoreva {

std::string to_utf8(std::wstring_view text);
// Writes the UTF-8 of as many whole characters of `text` as fit into `capacity` bytes at `out`
// and returns the number of bytes written; allocates nothing (for the real-time threads' log).
std::size_t to_utf8(std::wstring_view text, char* out, std::size_t capacity) noexcept;
std::wstring from_utf8(std::string_view text);

// The text as UTF-16 code units, for orderings that the stored formats define over them.
std::u16string to_utf16(std::wstring_view text);

}  // namespace yoreva
