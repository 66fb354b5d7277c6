#pragma once
// A small stand-in for the few COM basics the program uses: result codes, GUIDs,
// and the creation of new GUIDs from the kernel's random source.
#include <cstdint>
#include <string>

namespace platform::com {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Same memory layout as the platform's GUID: the first three fields are little-endian on x86.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

// Fills *guid with 122 random bits and the version 4 / variant markers.
HRESULT CoCreateGuid(GUID* guid);

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its terminator; returns the characters
// written including the terminator, or 0 when the buffer is too small.
int StringFromGUID2(const GUID& guid, wchar_t* buffer, int size);

namespace testing {
// Makes the next `count` calls of the named function fail with `hr` (only "CoCreateGuid" is known).
void inject_failure(const std::string& call, HRESULT hr, int count = 1);
void clear_failures();
}  // namespace testing

}  // namespace platform::com
