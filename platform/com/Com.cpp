#include "platform/com/Com.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::com {
namespace {

std::mutex g_failure_mutex;
int g_guid_failures = 0;
HRESULT g_guid_failure_hr = E_FAIL;

bool take_injected_failure(HRESULT* hr) {
  std::lock_guard<std::mutex> lock(g_failure_mutex);
  if (g_guid_failures <= 0) return false;
  --g_guid_failures;
  *hr = g_guid_failure_hr;
  return true;
}

bool fill_random(void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  while (size > 0) {
    ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_INVALIDARG;
  HRESULT injected;
  if (take_injected_failure(&injected)) return injected;
  unsigned char bytes[16];
  if (!fill_random(bytes, sizeof bytes)) return E_FAIL;
  bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40);  // version 4 (high nibble of Data3)
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::memcpy(guid, bytes, sizeof bytes);
  return S_OK;
}

int StringFromGUID2(const GUID& g, wchar_t* buffer, int size) {
  constexpr int kLength = 39;  // 38 characters and the terminator
  if (buffer == nullptr || size < kLength) return 0;
  char text[kLength];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < kLength; ++i) buffer[i] = static_cast<wchar_t>(text[i]);
  return kLength;
}

namespace testing {
void inject_failure(const std::string& call, HRESULT hr, int count) {
  if (call != "CoCreateGuid") return;
  std::lock_guard<std::mutex> lock(g_failure_mutex);
  g_guid_failures = count;
  g_guid_failure_hr = hr;
}
void clear_failures() {
  std::lock_guard<std::mutex> lock(g_failure_mutex);
  g_guid_failures = 0;
}
}  // namespace testing

}  // namespace platform::com
