/*
 * Creates, prints and parses GUIDs, counts apartments per thread, hands out task memory and
 * creates objects through a process-wide table of class creators. Layers put their creators in the
 * table first; CoCreateInstance then looks one up by class identifier and lets it build the
 * object. The table and the injected GUID failures each have their own mutex, while the apartment
 * count is thread-local and needs none.
 */
#include "platform/com/Com.h"

#include "platform/com/Unknown.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace platform::com {
namespace {

std::mutex g_failure_mutex;
int g_guid_failures = 0;
HRESULT g_guid_failure_hr = E_FAIL;

// Uses up one injected failure, if any is pending, and gives its result code; otherwise *hr stays
// untouched.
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
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues until the whole buffer is filled.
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
  // On a little-endian machine byte 7 is the high byte of Data3. Only its upper four bits are
  // replaced: 0xAB becomes 0x4B.
  bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40);  // version 4 (high nibble of Data3)
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::memcpy(guid, bytes, sizeof bytes);
  return S_OK;
}

int StringFromGUID2(const GUID& g, wchar_t* buffer, int size) {
  constexpr int kLength = 39;  // 38 characters and the terminator
  // The size counts wide characters, not bytes. The copy below includes the terminator.
  if (buffer == nullptr || size < kLength) return 0;
  char text[kLength];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < kLength; ++i) buffer[i] = static_cast<wchar_t>(text[i]);
  return kLength;
}

// Comparing raw bytes works because the fields add up to 16 bytes without padding.
bool operator==(GUID a, GUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

HRESULT CLSIDFromString(const wchar_t* text, GUID* guid) {
  if (guid == nullptr) return E_INVALIDARG;
  *guid = GUID_NULL;
  if (text == nullptr) return CO_E_CLASSSTRING;
  // Positions of the 32 digits in the 38 characters; the rest are the braces and hyphens.
  static const char kShape[] = "{........-....-....-....-............}";
  unsigned char bytes[16] = {};
  int digit = 0;
  for (int i = 0; i < 38; ++i) {
    const wchar_t c = text[i];
    if (c == 0) return CO_E_CLASSSTRING;
    if (kShape[i] != '.') {
      if (c != static_cast<wchar_t>(kShape[i])) return CO_E_CLASSSTRING;
      continue;
    }
    int v;
    if (c >= L'0' && c <= L'9') v = c - L'0';
    else if (c >= L'a' && c <= L'f') v = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') v = c - L'A' + 10;
    else return CO_E_CLASSSTRING;
    // Two digits fill one byte, the high half first: "C0" gives 0x0C and then 0x0C << 4 | 0 =
    // 0xC0.
    bytes[digit / 2] = static_cast<unsigned char>(bytes[digit / 2] << 4 | v);
    ++digit;
  }
  // Reached only after 38 nonzero characters, so this reads the terminator's place and refuses
  // longer text.
  if (text[38] != 0) return CO_E_CLASSSTRING;
  GUID g;
  // The text has the high digits first, so the numeric fields are put together by shifting,
  // whatever the machine's byte order.
  g.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
            static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  g.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(g.Data4, bytes + 8, 8);
  *guid = g;
  return S_OK;
}

namespace {
thread_local int t_apartment_count = 0;

struct ClassRegistry {
  std::mutex mutex;
  std::map<std::tuple<std::uint32_t, std::uint16_t, std::uint16_t, std::uint64_t>, ClassCreator> creators;
  // GUID has no ordering of its own, so the map uses a tuple. The byte order of the tail doesn't
  // matter as long as every key is made here.
  static auto key(const GUID& g) {
    std::uint64_t tail;
    std::memcpy(&tail, g.Data4, 8);
    return std::make_tuple(g.Data1, g.Data2, g.Data3, tail);
  }
};
ClassRegistry& registry() {
  static ClassRegistry r;
  return r;
}
}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

// The flags are ignored; just the count decides between S_OK and S_FALSE.
HRESULT CoInitializeEx(void*, DWORD) { return t_apartment_count++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (t_apartment_count > 0) --t_apartment_count;
}

int CoInitializeCount() { return t_apartment_count; }

// Asks for at least one byte, so a null result means that memory ran out.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(void* p) { std::free(p); }

void RegisterClassCreator(REFCLSID clsid, ClassCreator creator) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.creators[ClassRegistry::key(clsid)] = creator;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  ClassCreator creator = nullptr;
  {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.creators.find(ClassRegistry::key(clsid));
    if (it != r.creators.end()) creator = it->second;
  }
  if (creator == nullptr) return REGDB_E_CLASSNOTREG;
  return creator(iid, object);
}

namespace testing {
void inject_failure(const std::string& call, HRESULT hr, int count) {
  if (call != "CoCreateGuid") return;
  std::lock_guard<std::mutex> lock(g_failure_mutex);
  // Replaces the pending count instead of adding to it.
  g_guid_failures = count;
  g_guid_failure_hr = hr;
}
void clear_failures() {
  std::lock_guard<std::mutex> lock(g_failure_mutex);
  g_guid_failures = 0;
}
}  // namespace testing

}  // namespace platform::com
