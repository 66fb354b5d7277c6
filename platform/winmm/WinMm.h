#pragma once
// A small stand-in for the multimedia calls that describe MIDI ports: a port's capabilities
// (its product name) and its device interface path, asked of port numbers as the MIDI handles
// of MidiPorts.h number them. The answers come from the port names of a handle made for each
// call: the name without the client and port numbers is both the product name (cut to
// MAXPNAMELEN - 1 characters) and the device interface path, which therefore stays the same for
// a device from run to run.
//
// Sizes of wide strings are counted as the platform counts them, two bytes a character,
// whatever the size of wchar_t here.
#include <cstdint>

namespace platform::winmm {

using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using MMRESULT = UINT;
using WCHAR = wchar_t;
// The calls below take a port number in place of an open device's handle.
using HMIDIIN = struct HMIDIIN_tag*;
using HMIDIOUT = struct HMIDIOUT_tag*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

constexpr UINT MAXPNAMELEN = 32;

// Driver messages: param1 points to a ULONG that receives the size in bytes of the path with
// its terminator; respectively param1 points to a buffer of param2 bytes for the path.
constexpr UINT DRV_RESERVED = 0x0800;
constexpr UINT DRV_QUERYDEVICEINTERFACE = DRV_RESERVED + 12;
constexpr UINT DRV_QUERYDEVICEINTERFACESIZE = DRV_RESERVED + 13;

struct MIDIINCAPSW {
  WCHAR szPname[MAXPNAMELEN];  // the product name, terminated
};

struct MIDIOUTCAPSW {
  WCHAR szPname[MAXPNAMELEN];
};

// The capabilities of input port `device`; `size` must be at least sizeof(MIDIINCAPSW).
MMRESULT midiInGetDevCapsW(UINT_PTR device, MIDIINCAPSW* caps, UINT size);
MMRESULT midiOutGetDevCapsW(UINT_PTR device, MIDIOUTCAPSW* caps, UINT size);

// A driver message for port number `device` (DRV_QUERYDEVICEINTERFACESIZE or
// DRV_QUERYDEVICEINTERFACE; others are not supported). A buffer too small for the path fails
// with MMSYSERR_INVALPARAM and is left as it was.
MMRESULT midiInMessage(HMIDIIN device, UINT message, DWORD_PTR param1, DWORD_PTR param2);
MMRESULT midiOutMessage(HMIDIOUT device, UINT message, DWORD_PTR param1, DWORD_PTR param2);

}  // namespace platform::winmm
