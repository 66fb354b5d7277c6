#pragma once
// Audio endpoints: their enumerator, collections, the endpoints themselves and the receiver of
// endpoint notifications.
#include "platform/wasapi/PropertyStore.h"
#include "platform/wasapi/Types.h"

namespace platform::wasapi {

class IMMDevice : public IUnknown {
 public:
  // Makes an object of the interface `iid` on the endpoint (IAudioClient).
  virtual HRESULT Activate(REFIID iid, DWORD context, PROPVARIANT* params, void** object) = 0;
  virtual HRESULT OpenPropertyStore(DWORD access, IPropertyStore** store) = 0;
  // The endpoint's id in task memory; the caller frees it with CoTaskMemFree.
  virtual HRESULT GetId(LPWSTR* id) = 0;
  virtual HRESULT GetState(DWORD* state) = 0;
 protected:
  ~IMMDevice() = default;
};

class IMMDeviceCollection : public IUnknown {
 public:
  virtual HRESULT GetCount(UINT* count) = 0;
  virtual HRESULT Item(UINT index, IMMDevice** device) = 0;
 protected:
  ~IMMDeviceCollection() = default;
};

// Called on a thread of the system when endpoints come, go or change.
class IMMNotificationClient : public IUnknown {
 public:
  virtual HRESULT OnDeviceStateChanged(LPCWSTR id, DWORD new_state) = 0;
  virtual HRESULT OnDeviceAdded(LPCWSTR id) = 0;
  virtual HRESULT OnDeviceRemoved(LPCWSTR id) = 0;
  virtual HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) = 0;
  virtual HRESULT OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) = 0;
 protected:
  ~IMMNotificationClient() = default;
};

class IMMDeviceEnumerator : public IUnknown {
 public:
  virtual HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD state_mask, IMMDeviceCollection** devices) = 0;
  // E_NOTFOUND when the flow has no default endpoint.
  virtual HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) = 0;
  // E_NOTFOUND when no endpoint has the id.
  virtual HRESULT GetDevice(LPCWSTR id, IMMDevice** device) = 0;
  virtual HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
  virtual HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
 protected:
  ~IMMDeviceEnumerator() = default;
};

extern const CLSID CLSID_MMDeviceEnumerator;
extern const IID IID_IMMDeviceEnumerator;
extern const IID IID_IMMDevice;
extern const IID IID_IMMDeviceCollection;
extern const IID IID_IMMNotificationClient;

}  // namespace platform::wasapi
