#pragma once
// Property values and the read-only property store of an audio endpoint.
#include "platform/wasapi/Types.h"

namespace platform::wasapi {

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;
inline bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b) { return a.fmtid == b.fmtid && a.pid == b.pid; }

using VARTYPE = std::uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_LPWSTR = 31;
constexpr VARTYPE VT_BLOB = 65;

struct BLOB {
  ULONG cbSize;
  BYTE* pBlobData;
};

// A value of one of the kinds above. The store's caller owns it and frees it with PropVariantClear.
struct PROPVARIANT {
  VARTYPE vt;
  union {
    LPWSTR pwszVal;
    BLOB blob;
  };
};

void PropVariantInit(PROPVARIANT* value);
// Frees what the value holds (task memory) and makes it empty.
HRESULT PropVariantClear(PROPVARIANT* value);

class IPropertyStore : public IUnknown {
 public:
  virtual HRESULT GetCount(DWORD* count) = 0;
  // Copies the value of `key` into *value (VT_EMPTY when the store has none).
  virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) = 0;
 protected:
  ~IPropertyStore() = default;
};
extern const IID IID_IPropertyStore;

// The endpoint's name as shown to the user (VT_LPWSTR).
extern const PROPERTYKEY PKEY_Device_FriendlyName;
// The format the endpoint's driver prefers in exclusive mode (VT_BLOB holding a wave format).
extern const PROPERTYKEY PKEY_AudioEngine_OEMFormat;
// The format the system mixer runs the endpoint at (VT_BLOB holding a wave format).
extern const PROPERTYKEY PKEY_AudioEngine_DeviceFormat;

}  // namespace platform::wasapi
