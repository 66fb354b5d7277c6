#pragma once
// The audio client of an endpoint and its services: render and capture buffers, and the audio
// session with its event receiver.
#include "platform/wasapi/Types.h"

namespace platform::wasapi {

class IAudioClient : public IUnknown {
 public:
  // Opens the stream. Shared mode takes the mix format only and chooses the buffer itself from
  // `duration` (0: the default period); exclusive mode takes any format the endpoint supports,
  // with a buffer of `duration` that the endpoint may refuse as AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED
  // (GetBufferSize then tells the nearest size it accepts).
  virtual HRESULT Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration,
                             REFERENCE_TIME periodicity, const WAVEFORMATEX* format, LPCGUID session) = 0;
  virtual HRESULT GetBufferSize(UINT32* frames) = 0;
  virtual HRESULT GetStreamLatency(REFERENCE_TIME* latency) = 0;
  // Frames written and not yet played (render) or captured and not yet read (capture).
  virtual HRESULT GetCurrentPadding(UINT32* frames) = 0;
  // S_OK when the endpoint opens `format` in `mode`; AUDCLNT_E_UNSUPPORTED_FORMAT otherwise. In
  // shared mode a format other than the mix format gives S_FALSE and the mix format in *closest
  // (task memory) when `closest` is given.
  virtual HRESULT IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format, WAVEFORMATEX** closest) = 0;
  // The shared mode format, in task memory.
  virtual HRESULT GetMixFormat(WAVEFORMATEX** format) = 0;
  virtual HRESULT GetDevicePeriod(REFERENCE_TIME* default_period, REFERENCE_TIME* minimum_period) = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Reset() = 0;
  // The event signalled once per period while the stream runs.
  virtual HRESULT SetEventHandle(HANDLE event) = 0;
  // IAudioRenderClient, IAudioCaptureClient or IAudioSessionControl.
  virtual HRESULT GetService(REFIID iid, void** service) = 0;
 protected:
  ~IAudioClient() = default;
};

class IAudioRenderClient : public IUnknown {
 public:
  // The space for `frames` frames of the stream's format.
  virtual HRESULT GetBuffer(UINT32 frames, BYTE** data) = 0;
  // Queues the frames written (AUDCLNT_BUFFERFLAGS_SILENT: as silence, whatever the buffer holds).
  virtual HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) = 0;
 protected:
  ~IAudioRenderClient() = default;
};

class IAudioCaptureClient : public IUnknown {
 public:
  // The next captured packet; AUDCLNT_S_BUFFER_EMPTY with 0 frames when there is none.
  virtual HRESULT GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* device_position,
                            UINT64* counter_position) = 0;
  virtual HRESULT ReleaseBuffer(UINT32 frames) = 0;
  virtual HRESULT GetNextPacketSize(UINT32* frames) = 0;
 protected:
  ~IAudioCaptureClient() = default;
};

// Receives the events of an audio session; called on a thread of the system.
class IAudioSessionEvents : public IUnknown {
 public:
  virtual HRESULT OnDisplayNameChanged(LPCWSTR name, LPCGUID context) = 0;
  virtual HRESULT OnIconPathChanged(LPCWSTR path, LPCGUID context) = 0;
  virtual HRESULT OnSimpleVolumeChanged(float volume, BOOL mute, LPCGUID context) = 0;
  virtual HRESULT OnChannelVolumeChanged(DWORD count, float volumes[], DWORD changed, LPCGUID context) = 0;
  virtual HRESULT OnGroupingParamChanged(LPCGUID grouping, LPCGUID context) = 0;
  virtual HRESULT OnStateChanged(AudioSessionState state) = 0;
  virtual HRESULT OnSessionDisconnected(AudioSessionDisconnectReason reason) = 0;
 protected:
  ~IAudioSessionEvents() = default;
};

class IAudioSessionControl : public IUnknown {
 public:
  virtual HRESULT GetState(AudioSessionState* state) = 0;
  virtual HRESULT RegisterAudioSessionNotification(IAudioSessionEvents* events) = 0;
  virtual HRESULT UnregisterAudioSessionNotification(IAudioSessionEvents* events) = 0;
 protected:
  ~IAudioSessionControl() = default;
};

extern const IID IID_IAudioClient;
extern const IID IID_IAudioRenderClient;
extern const IID IID_IAudioCaptureClient;
extern const IID IID_IAudioSessionControl;
extern const IID IID_IAudioSessionEvents;

}  // namespace platform::wasapi
