#pragma once
#include <string>

namespace yoreva {

// Removes a leading "[tag]" and the white space after it: the cut is made after the last "]".
// A text that does not begin with "[" or has no "]" comes back unchanged.
std::wstring strip_bracket_prefix(const std::wstring& text);

}  // namespace yoreva
