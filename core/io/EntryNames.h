#pragma once
// Entry names as containers see them: "/" and "\\" both separate folders.
#include <string>
#include <string_view>
#include <vector>

namespace yoreva::core {

// Every "\\" turned into "/".
std::wstring with_slashes(std::wstring_view name);

// The elements of a path as the file system splits one: a leading separator gives the element
// "/", a run of separators counts as one, and a trailing separator gives one more element ".".
std::vector<std::wstring> path_elements(std::wstring_view path);

// Whether a name stays inside its container: no root ("/", "\\") and no ".." element.
bool stays_inside(std::wstring_view name);

// a / b with one separator between them; an empty side leaves the other unchanged.
std::wstring join_path(std::wstring_view a, std::wstring_view b);

// Logs at Error that a name was refused because it would leave its container.
void log_refused_name(std::wstring_view name);

}  // namespace yoreva::core
