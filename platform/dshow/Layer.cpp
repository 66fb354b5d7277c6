// Media types, property values, error texts, the device list and the injected failures.
#include "platform/dshow/Internal.h"
#include "platform/dshow/Testing.h"

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>

namespace platform::dshow {

// Ends with both members cleared, so a second call on the same record does nothing. The record
// itself may therefore live on the stack or inside another object.
void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.cbFormat != 0 || type.pbFormat) CoTaskMemFree(type.pbFormat);
  type.cbFormat = 0;
  type.pbFormat = nullptr;
  if (type.pUnk) {
    type.pUnk->Release();
    type.pUnk = nullptr;
  }
}

// Only for records that were themselves allocated as task memory; a null pointer is accepted. The
// members go first, because they are read from the record that is freed last.
void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  FreeMediaType(*type);
  CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  if (!target || !source) return E_POINTER;
  *target = *source;
  // The plain assignment above also copied the source's block pointer. It is replaced here by a
  // new block, otherwise both records would free the same memory. A size without a pointer, or a
  // pointer without a size, counts as no format and becomes null and 0 in the copy.
  if (source->cbFormat != 0 && source->pbFormat) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (!target->pbFormat) {
      target->cbFormat = 0;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    target->pbFormat = nullptr;
    target->cbFormat = 0;
  }
  // Each record holds its own reference, matching the Release in FreeMediaType.
  if (target->pUnk) target->pUnk->AddRef();
  return S_OK;
}

// Frees nothing, so it suits a fresh variable; one that holds a string goes through VariantClear.
void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->bstrVal = nullptr;
}

// Leaves the value VT_EMPTY, so clearing it twice is harmless.
HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_POINTER;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  VariantInit(v);
  return S_OK;
}

// Null comes back for null text as well as for failed allocation. The copy is terminated but
// carries no length prefix: "ab" takes three wchar_t, and an embedded null would end it.
BSTR SysAllocString(const wchar_t* text) {
  if (!text) return nullptr;
  const std::size_t n = std::wcslen(text);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((n + 1) * sizeof(wchar_t)));
  if (copy) std::wmemcpy(copy, text, n + 1);
  return copy;
}

void SysFreeString(BSTR text) { CoTaskMemFree(text); }

DWORD AMGetErrorTextA(HRESULT hr, char* buffer, DWORD size) {
  static const std::map<HRESULT, const char*> kTexts = {
      {E_FAIL, "Unspecified error"},
      {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
      {E_INVALIDARG, "The parameter is incorrect."},
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_POINTER, "Invalid pointer"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_ACCESSDENIED, "Access is denied."},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {VFW_E_INVALIDMEDIATYPE, "An invalid media type was specified."},
      {VFW_E_ALREADY_CONNECTED, "The operation could not be performed because the pins are already connected."},
      {VFW_E_NO_ACCEPTABLE_TYPES, "There is no common media type between these pins."},
      {VFW_E_NOT_CONNECTED, "The operation cannot be performed because the pins are not connected."},
      {VFW_E_NOT_IN_GRAPH, "The filter is not in the filter graph."},
      {VFW_E_CANNOT_CONNECT, "No combination of intermediate filters could be found to make the connection."},
      {VFW_E_NOT_STOPPED, "The operation could not be performed because the filter graph is not stopped."},
      {E_PROP_ID_UNSUPPORTED, "Element not found."},
      {E_DEVICE_NOT_FUNCTIONING, "A device attached to the system is not functioning."},
      {E_DEVICE_BUSY, "The requested resource is in use."},
      {E_DEVICE_NOT_CONNECTED, "The device is not connected."},
  };
  if (!buffer || size == 0) return 0;
  // Set before the lookup, so a code without text still leaves an empty string.
  buffer[0] = 0;
  auto it = kTexts.find(hr);
  if (it == kTexts.end()) return 0;
  // Long texts are cut to leave room for the terminator: "Invalid pointer" with a size of 8 yields
  // "Invalid" and returns 7.
  const std::size_t n = std::min<std::size_t>(std::strlen(it->second), size - 1);
  std::memcpy(buffer, it->second, n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

namespace detail {
namespace {

struct Failure {
  HRESULT hr;
  int count;
};
struct Settings {
  std::mutex mutex;
  std::map<std::string, Failure> failures;
  std::string device_folder = "/dev";
};
// Built on first use, so it also works when called from another static initialiser.
Settings& settings() {
  static Settings s;
  return s;
}

// The caller holds the settings mutex. An entry is used up by its count: with 2, two calls fail
// and the third finds nothing. *hr is written only on a match.
bool take_one(Settings& s, const std::string& key, HRESULT* hr) {
  auto it = s.failures.find(key);
  if (it == s.failures.end()) return false;
  *hr = it->second.hr;
  if (--it->second.count <= 0) s.failures.erase(it);
  return true;
}

}  // namespace

bool take_failure(const std::string& call, HRESULT* hr, const std::string& qualifier) {
  auto& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.failures.empty()) return false;
  // The qualified entry wins, and one call uses up at most one entry: for "A" with qualifier "b",
  // "A:b" is tried before "A".
  if (!qualifier.empty() && take_one(s, call + ":" + qualifier, hr)) return true;
  return take_one(s, call, hr);
}

std::string device_folder() {
  auto& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Returned as a copy made under the lock, so a later folder change can't affect the caller's
  // string.
  return s.device_folder;
}

std::vector<DeviceEntry> list_devices() {
  // device_folder() has released the mutex by the time the listing runs, so code below it may take
  // the settings lock again.
  auto entries = list_v4l2_devices(device_folder());
  auto virtual_entries = list_virtual_devices();
  entries.insert(entries.end(), virtual_entries.begin(), virtual_entries.end());
  return entries;
}

}  // namespace detail

namespace testing {

void reset_virtual_devices();

// Sets the number of failures still to come, replacing an earlier entry instead of adding to it; 0
// or less cancels it. To hit one qualifier only, `call` must be spelled "call:qualifier", as
// take_failure builds it.
void inject_failure(const std::string& call, HRESULT hr, int count) {
  auto& s = detail::settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (count <= 0) s.failures.erase(call);
  else s.failures[call] = detail::Failure{hr, count};
}

void set_device_folder(const std::string& folder) {
  auto& s = detail::settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.device_folder = folder;
}

void reset() {
  {
    // The inner block drops the lock before the other resets run; the mutex is not recursive, so
    // one that needed these settings would otherwise deadlock.
    auto& s = detail::settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failures.clear();
    s.device_folder = "/dev";
  }
  set_capability_size(0);
  set_monitor_start_delay(0);
  reset_virtual_devices();
}

}  // namespace testing
}  // namespace platform::dshow
