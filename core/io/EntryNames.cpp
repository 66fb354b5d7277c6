/*
 * Splits, checks and joins entry names as plain text, without asking the file system. Both
 * separators count alike throughout, and only with_slashes() rewrites them.
 */
#include "core/io/EntryNames.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"

namespace yoreva::core {

namespace {
inline bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }
}  // namespace

std::wstring with_slashes(std::wstring_view name) {
  std::wstring out(name);
  for (auto& c : out) {
    if (c == L'\\') c = L'/';
  }
  return out;
}

// For example, "//a\b/" gives "/", "a", "b" and ".", while "//" alone gives just "/".
std::vector<std::wstring> path_elements(std::wstring_view path) {
  std::vector<std::wstring> out;
  std::size_t i = 0;
  if (!path.empty() && is_separator(path[0])) {
    out.emplace_back(L"/");
    while (i < path.size() && is_separator(path[i])) ++i;
  }
  while (i < path.size()) {
    std::size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    out.emplace_back(path.substr(i, end - i));
    if (end == path.size()) break;
    while (end < path.size() && is_separator(path[end])) ++end;
    if (end == path.size()) out.emplace_back(L".");
    i = end;
  }
  return out;
}

bool stays_inside(std::wstring_view name) {
  if (!name.empty() && is_separator(name[0])) return false;
  std::size_t i = 0;
  // An index equal to the size is still a valid start for substr() and yields an empty element, as
  // after the slash in "a/".
  while (i <= name.size()) {
    std::size_t end = i;
    while (end < name.size() && !is_separator(name[end])) ++end;
    // Whole elements are compared, so "a..b" passes, but "a/../b" is refused even though it would
    // resolve inside.
    if (name.substr(i, end - i) == L"..") return false;
    i = end + 1;
  }
  return true;
}

std::wstring join_path(std::wstring_view a, std::wstring_view b) {
  if (a.empty()) return std::wstring(b);
  if (b.empty()) return std::wstring(a);
  std::wstring out(a);
  if (!is_separator(out.back())) out.push_back(L'/');
  out.append(b);
  return out;
}

void log_refused_name(std::wstring_view name) {
  LOG(log::Error, "[resource] entry name leaves its container: %s", to_utf8(name));
}

}  // namespace yoreva::core
