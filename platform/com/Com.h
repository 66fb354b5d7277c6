#pragma once
// A small stand-in for the few COM basics the program uses: result codes, GUIDs, the creation
// of new GUIDs from the kernel's random source, apartments, task memory and the creation of
// the classes that the other platform layers register.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::com {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);

// A system error code in the result-code form (facility 7).
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t code) {
  return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BOOL = int;
using BYTE = std::uint8_t;
using LONGLONG = std::int64_t;
using REFERENCE_TIME = std::int64_t;  // 100 ns units
// GLib defines both as macros of the same values; when its headers came first, they serve.
#ifndef TRUE
constexpr BOOL TRUE = 1;
#endif
#ifndef FALSE
constexpr BOOL FALSE = 0;
#endif

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Same memory layout as the platform's GUID: the first three fields are little-endian on x86.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
using REFGUID = const GUID&;

// By value: a GUID inside a packed record (a wave format's sub-format) may lie unaligned, and a
// reference must not bind to it.
bool operator==(GUID a, GUID b);
inline bool operator!=(GUID a, GUID b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Fills *guid with 122 random bits and the version 4 / variant markers.
HRESULT CoCreateGuid(GUID* guid);

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its terminator; returns the characters
// written including the terminator, or 0 when the buffer is too small.
int StringFromGUID2(const GUID& guid, wchar_t* buffer, int size);

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits in either case); anything
// else gives CO_E_CLASSSTRING and leaves *guid as GUID_NULL.
HRESULT CLSIDFromString(const wchar_t* text, GUID* guid);

// Apartments: counted per thread. CoInitialize answers S_OK for the first call on a thread and
// S_FALSE for further ones; every successful call is paired with one CoUninitialize.
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
// The number of CoInitialize calls on this thread that are not yet paired.
int CoInitializeCount();

// Task memory, which media-type records and their format blocks live in.
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* p);

struct IUnknown;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
// Creates an object of a registered class and asks it for `iid`. Unknown classes give
// REGDB_E_CLASSNOTREG, an outer object CLASS_E_NOAGGREGATION; *object is null on failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// The creator of one class: a new object asked for `iid`, with one reference for the caller.
using ClassCreator = HRESULT (*)(REFIID iid, void** object);
// Registers (or replaces) the creator of a class. Layers register their classes once, before use.
void RegisterClassCreator(REFCLSID clsid, ClassCreator creator);

namespace testing {
// Makes the next `count` calls of the named function fail with `hr` (only "CoCreateGuid" is known).
void inject_failure(const std::string& call, HRESULT hr, int count = 1);
void clear_failures();
}  // namespace testing

}  // namespace platform::com
