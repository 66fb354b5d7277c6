#pragma once
#include <string>

namespace yoreva {

// Removes a leading "[tag]" and the white space after it: the cut is made after the last "]".
// A text that does not begin with "[" or has no "]" comes back unchanged.
std::wstring strip_bracket_prefix(const std::wstring& text);

// The text between the first "[" and the "]" that follows it ("[Kick].wav" gives "Kick"); the
// text itself when it holds no such pair.
std::wstring extract_bracketed(const std::wstring& text);

// The address without the user name and password that it may carry before its host
// ("https://user:secret@host/a" gives "https://host/a"), for logs. Anything else comes back as it
// is.
std::string url_without_credentials(const std::string& url);

}  // namespace yoreva
