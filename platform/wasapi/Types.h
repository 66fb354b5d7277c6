#pragma once
// Basic types, format records and result codes of the audio session layer. The format records
// keep the byte layout of the wave format records that sound files and drivers exchange:
// WAVEFORMATEX is 18 bytes, WAVEFORMATEXTENSIBLE 40, both packed, little-endian.
#include "platform/com/Com.h"
#include "platform/com/Unknown.h"

#include <cstdint>

namespace platform::wasapi {

using com::CLSID;
using com::ComPtr;
using com::DWORD;
using com::GUID;
using com::HRESULT;
using com::IID;
using com::IUnknown;
using com::REFCLSID;
using com::REFIID;
using com::ULONG;
using com::S_FALSE;
using com::S_OK;
using com::SUCCEEDED;
using com::FAILED;
using com::E_FAIL;
using com::E_INVALIDARG;
using com::E_NOINTERFACE;
using com::E_NOTIMPL;
using com::E_OUTOFMEMORY;
using com::E_POINTER;

// The result code of the system error "element not found" (ERROR_NOT_FOUND).
constexpr HRESULT E_NOTFOUND = com::HRESULT_FROM_WIN32(1168);
// Every class context.
constexpr DWORD CLSCTX_ALL = 0x17;

// An object that implements one of the layer's interfaces and counts its references.
template <class Interface>
class Object : public Interface, public com::RefCounted {
 public:
  PLATFORM_COM_REFCOUNT
};

// The slot of a counted reference as an untyped out-parameter.
template <class T>
void** out(ComPtr<T>& p) {
  return reinterpret_cast<void**>(&p);
}

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = std::uint32_t;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using BOOL = int;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPCGUID = const GUID*;
using HANDLE = void*;
// Durations and periods in 100-nanosecond units.
using REFERENCE_TIME = std::int64_t;

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;  // bytes of extra data after these 18
};

struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    WORD wValidBitsPerSample;
    WORD wSamplesPerBlock;
    WORD wReserved;
  } Samples;
  DWORD dwChannelMask;
  GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "wave format layout");
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "extensible wave format layout");

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;
constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;

// The sub-formats of the extensible record, as wave files carry them.
extern const GUID KSDATAFORMAT_SUBTYPE_PCM;
extern const GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;

enum AUDCLNT_SHAREMODE { AUDCLNT_SHAREMODE_SHARED = 0, AUDCLNT_SHAREMODE_EXCLUSIVE = 1 };

constexpr DWORD AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x00040000;
constexpr DWORD AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY = 0x1;
constexpr DWORD AUDCLNT_BUFFERFLAGS_SILENT = 0x2;

enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

constexpr DWORD DEVICE_STATE_ACTIVE = 0x1;
constexpr DWORD DEVICE_STATE_DISABLED = 0x2;
constexpr DWORD DEVICE_STATE_NOTPRESENT = 0x4;
constexpr DWORD DEVICE_STATE_UNPLUGGED = 0x8;
constexpr DWORD DEVICE_STATEMASK_ALL = 0xF;

constexpr DWORD STGM_READ = 0;

enum AudioSessionState { AudioSessionStateInactive = 0, AudioSessionStateActive = 1, AudioSessionStateExpired = 2 };

enum AudioSessionDisconnectReason {
  DisconnectReasonDeviceRemoval = 0,
  DisconnectReasonServerShutdown = 1,
  DisconnectReasonFormatChanged = 2,
  DisconnectReasonSessionLogoff = 3,
  DisconnectReasonSessionDisconnected = 4,
  DisconnectReasonExclusiveModeOverride = 5,
};

constexpr HRESULT make_audclnt_error(unsigned n) { return static_cast<HRESULT>(0x88890000u | n); }
constexpr HRESULT AUDCLNT_E_NOT_INITIALIZED = make_audclnt_error(0x001);
constexpr HRESULT AUDCLNT_E_ALREADY_INITIALIZED = make_audclnt_error(0x002);
constexpr HRESULT AUDCLNT_E_WRONG_ENDPOINT_TYPE = make_audclnt_error(0x003);
constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = make_audclnt_error(0x004);
constexpr HRESULT AUDCLNT_E_NOT_STOPPED = make_audclnt_error(0x005);
constexpr HRESULT AUDCLNT_E_BUFFER_TOO_LARGE = make_audclnt_error(0x006);
constexpr HRESULT AUDCLNT_E_OUT_OF_ORDER = make_audclnt_error(0x007);
constexpr HRESULT AUDCLNT_E_UNSUPPORTED_FORMAT = make_audclnt_error(0x008);
constexpr HRESULT AUDCLNT_E_INVALID_SIZE = make_audclnt_error(0x009);
constexpr HRESULT AUDCLNT_E_DEVICE_IN_USE = make_audclnt_error(0x00A);
constexpr HRESULT AUDCLNT_E_SERVICE_NOT_RUNNING = make_audclnt_error(0x010);
constexpr HRESULT AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED = make_audclnt_error(0x011);
constexpr HRESULT AUDCLNT_E_EVENTHANDLE_NOT_SET = make_audclnt_error(0x014);
constexpr HRESULT AUDCLNT_E_BUFFER_SIZE_ERROR = make_audclnt_error(0x016);
constexpr HRESULT AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED = make_audclnt_error(0x019);
constexpr HRESULT AUDCLNT_S_BUFFER_EMPTY = static_cast<HRESULT>(0x08890001u);

}  // namespace platform::wasapi
