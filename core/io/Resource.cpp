/*
 * Orders wide strings by the UTF-16 units that would spell them, and uses that order to sort
 * entries of one container by path. An entry passes a read on to the container it holds. The base
 * container supplies a refusal or an empty result for each operation that a derived class leaves
 * alone, except that write_out answers true.
 */
#include "core/io/Resource.h"

#include <functional>
#include <utility>

namespace yoreva::core {

namespace {

// The first UTF-16 code unit of a character and, for a supplementary one, the second.
inline std::uint32_t lead_unit(std::uint32_t c) { return c < 0x10000 ? c : 0xD800 + ((c - 0x10000) >> 10); }
// Holds for c from 0x10000 up: U+1F600 gives the lead 0xD83D and the trail 0xDE00.
inline std::uint32_t trail_unit(std::uint32_t c) { return 0xDC00 + ((c - 0x10000) & 0x3FF); }

}  // namespace

int compare_utf16(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<std::uint32_t>(a[i]);
    const auto y = static_cast<std::uint32_t>(b[i]);
    if (x == y) continue;
    // Below the surrogates a character is its own single unit, so the values compare directly.
    // From there on the lead units decide: U+FFFF sorts after U+1F600, whose lead is 0xD83D.
    if (x < 0xD800 && y < 0xD800) return x < y ? -1 : 1;
    const std::uint32_t lx = lead_unit(x), ly = lead_unit(y);
    if (lx != ly) return lx < ly ? -1 : 1;
    // Equal lead units: both supplementary in one block, or one a lone surrogate whose
    // successor decides. Compare the remaining unit sequences exactly.
    std::u16string ua, ub;
    // Starting at i is enough, as everything before it matched. A pair held as two wide characters
    // and the same character held as one give equal units, so the result can be 0 here.
    for (std::size_t j = i; j < a.size(); ++j) {
      const auto c = static_cast<std::uint32_t>(a[j]);
      ua.push_back(static_cast<char16_t>(lead_unit(c)));
      if (c >= 0x10000) ua.push_back(static_cast<char16_t>(trail_unit(c)));
    }
    for (std::size_t j = i; j < b.size(); ++j) {
      const auto c = static_cast<std::uint32_t>(b[j]);
      ub.push_back(static_cast<char16_t>(lead_unit(c)));
      if (c >= 0x10000) ub.push_back(static_cast<char16_t>(trail_unit(c)));
    }
    const int r = ua.compare(ub);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  // No difference within the shorter length: the shorter string is a prefix of the other and sorts
  // first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

ResourceEntry::ResourceEntry(std::shared_ptr<Resource> resource_, std::wstring path_)
    : resource(std::move(resource_)), path(std::move(path_)) {}

std::unique_ptr<std::istream> ResourceEntry::get_input_stream() const {
  if (!resource) return nullptr;
  return resource->get_input_stream(path);
}

bool operator<(const ResourceEntry& a, const ResourceEntry& b) {
  const Resource* x = a.resource.get();
  const Resource* y = b.resource.get();
  // std::less gives unrelated pointers a total order, which the built-in operator does not
  // promise.
  if (x != y) return std::less<const Resource*>()(x, y);
  return compare_utf16(a.path, b.path) < 0;
}

bool operator==(const ResourceEntry& a, const ResourceEntry& b) {
  return a.resource == b.resource && a.path == b.path;
}

bool operator!=(const ResourceEntry& a, const ResourceEntry& b) { return !(a == b); }

Resource::~Resource() = default;

std::unique_ptr<std::istream> Resource::get_input_stream(const std::wstring&) const { return nullptr; }
std::unique_ptr<std::ostream> Resource::get_output_stream(const std::wstring&) { return nullptr; }
bool Resource::add_entry(const std::wstring&, const ResourceEntry&) { return false; }
bool Resource::add_entry(const std::wstring&, std::unique_ptr<std::istream>&&) { return false; }
bool Resource::write_out(ProgressFunction) { return true; }
std::vector<std::wstring> Resource::filelist(const std::wstring&) const { return {}; }
bool Resource::is_directory(const std::wstring&) const { return false; }

}  // namespace yoreva::core
