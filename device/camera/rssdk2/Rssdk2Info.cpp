/*
 * Scores stream profiles against a wanted one, tells cameras apart by serial number and builds the
 * texts that describe profiles. Colour and depth records share one scoring template and differ in
 * the record type it looks for.
 */
#include "device/camera/rssdk2/Rssdk2Info.h"

#include "common/util/Format.h"

#include <cmath>
#include <cwchar>

namespace yoreva::device::camera::rssdk2 {
namespace {

// Each weight exceeds the sum of the smaller ones: the right size alone gives 8, while format,
// rate and default together give 7. `wanted` may be another kind of record; its size and rate
// still count, but the format needs the cast to succeed. A wanted rate of 29.97 rounds to 30 and
// matches 30.
template <class Self, class Base>
std::int32_t match_profile(const Self& self, const Base* wanted) {
  if (wanted == nullptr) return 0;
  std::int32_t score = 0;
  if (wanted->GetSize() == self.GetSize()) score += 8;
  const auto* same = dynamic_cast<const Self*>(wanted);
  if (same != nullptr && same->format == self.format) score += 4;
  if (std::lround(wanted->GetFrameRate()) == self.fps) score += 2;
  if (self.is_default) score += 1;
  return score;
}

}  // namespace

bool Rssdk2DeviceInfo::IsSame(const CameraDeviceInfo* other) const {
  const auto* o = dynamic_cast<const Rssdk2DeviceInfo*>(other);
  return o != nullptr && o->serial == serial;
}

std::int32_t Rssdk2ColorInfo::Match(const CameraColorInfo* other) const { return match_profile(*this, other); }

std::int32_t Rssdk2DepthInfo::Match(const CameraDepthInfo* other) const { return match_profile(*this, other); }

std::wstring Rssdk2ColorInfo::GetText() const {
  const std::wstring name = LocaleToWide(rs2_format_to_string(static_cast<rs2_format>(format)));
  return wformat(L"%dx%d | %s (%d)", width, height, name, fps);
}

std::wstring Rssdk2DepthInfo::GetText() const { return wformat(L"%dx%d | (%d)", width, height, fps); }

std::wstring LocaleToWide(const std::string& text) {
  std::wstring out;
  std::mbstate_t state{};
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    wchar_t c;
    const std::size_t n = std::mbrtowc(&c, p, left, &state);
    // An invalid or cut-off sequence costs one byte and yields one "?". The state is reset because
    // it cannot be relied on after an error.
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      out.push_back(L'?');
      state = std::mbstate_t{};
      ++p;
      --left;
      continue;
    }
    // mbrtowc returns 0 for a null character, which still occupies a byte; without this step the
    // loop would never end.
    const std::size_t used = n == 0 ? 1 : n;
    out.push_back(c);
    p += used;
    left -= used;
  }
  return out;
}

}  // namespace yoreva::device::camera::rssdk2
