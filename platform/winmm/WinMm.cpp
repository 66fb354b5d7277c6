/*
 * Answers device-capability and device-interface queries for MIDI ports, with the port's name as
 * the only data. Each call looks the device number up afresh on a temporary handle, so no state is
 * kept between calls. The lookup yields a result code and a name without its trailing numbers; one
 * helper copies that into a caps structure, another returns it as the device interface path.
 */
#include "platform/winmm/WinMm.h"

#include "platform/winmm/MidiPorts.h"

#include <boost/locale/encoding_utf.hpp>

#include <algorithm>
#include <string>

namespace platform::winmm {
namespace {

// The stable name of port `device`, asked of a handle made for the question.
template <class Make>
MMRESULT port_name(Make make, UINT_PTR device, std::wstring& name) {
  try {
    const auto handle = make();
    // Compared at full width before the narrowing cast below, so a huge value such as (UINT_PTR)-1
    // is rejected.
    if (device >= handle->getPortCount()) return MMSYSERR_BADDEVICEID;
    const std::string text = handle->getPortName(static_cast<unsigned int>(device));
    // A port can disappear between the count and this call, so an empty name counts as a bad
    // device.
    if (text.empty()) return MMSYSERR_BADDEVICEID;
    name = boost::locale::conv::utf_to_utf<wchar_t>(StablePortName(text));
    return MMSYSERR_NOERROR;
  } catch (const RtMidiError&) {
    return MMSYSERR_ERROR;
  }
}

MMRESULT in_name(UINT_PTR device, std::wstring& name) {
  return port_name([] { return CreateMidiIn("YOREVA MIDI IN"); }, device, name);
}

MMRESULT out_name(UINT_PTR device, std::wstring& name) {
  return port_name([] { return CreateMidiOut("YOREVA MIDI OUT"); }, device, name);
}

template <class Caps>
MMRESULT caps_of(MMRESULT found, const std::wstring& name, Caps* caps, UINT size) {
  if (found != MMSYSERR_NOERROR) return found;
  // Longer names are cut to leave room for the terminator, which the fill below writes along with
  // zeros over the rest.
  const std::size_t n = std::min<std::size_t>(name.size(), MAXPNAMELEN - 1);
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), caps->szPname);
  std::fill(caps->szPname + n, caps->szPname + MAXPNAMELEN, L'\0');
  return MMSYSERR_NOERROR;
}

MMRESULT message_of(MMRESULT found, const std::wstring& path, UINT message, DWORD_PTR param1, DWORD_PTR param2) {
  if (message != DRV_QUERYDEVICEINTERFACESIZE && message != DRV_QUERYDEVICEINTERFACE) return MMSYSERR_NOTSUPPORTED;
  if (param1 == 0) return MMSYSERR_INVALPARAM;
  if (found != MMSYSERR_NOERROR) return found;
  // Two bytes per character plus the terminator: "UM-ONE:UM-ONE MIDI 1" has 20 characters, giving
  // 42.
  const std::size_t bytes = 2 * (path.size() + 1);
  if (message == DRV_QUERYDEVICEINTERFACESIZE) {
    *reinterpret_cast<ULONG*>(param1) = static_cast<ULONG>(bytes);
    return MMSYSERR_NOERROR;
  }
  // param2 is the buffer size in bytes; a short buffer is left untouched.
  if (param2 < bytes) return MMSYSERR_INVALPARAM;
  WCHAR* out = reinterpret_cast<WCHAR*>(param1);
  std::copy(path.begin(), path.end(), out);
  out[path.size()] = L'\0';
  return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT midiInGetDevCapsW(UINT_PTR device, MIDIINCAPSW* caps, UINT size) {
  if (!caps || size < sizeof(MIDIINCAPSW)) return MMSYSERR_INVALPARAM;
  std::wstring name;
  // The name is passed by reference, so it is filled before the helper's body reads it.
  return caps_of(in_name(device, name), name, caps, size);
}

MMRESULT midiOutGetDevCapsW(UINT_PTR device, MIDIOUTCAPSW* caps, UINT size) {
  if (!caps || size < sizeof(MIDIOUTCAPSW)) return MMSYSERR_INVALPARAM;
  std::wstring name;
  return caps_of(out_name(device, name), name, caps, size);
}

MMRESULT midiInMessage(HMIDIIN device, UINT message, DWORD_PTR param1, DWORD_PTR param2) {
  std::wstring path;
  // The handle value itself is taken as the device number and is not dereferenced.
  const MMRESULT found = in_name(reinterpret_cast<UINT_PTR>(device), path);
  return message_of(found, path, message, param1, param2);
}

MMRESULT midiOutMessage(HMIDIOUT device, UINT message, DWORD_PTR param1, DWORD_PTR param2) {
  std::wstring path;
  const MMRESULT found = out_name(reinterpret_cast<UINT_PTR>(device), path);
  return message_of(found, path, message, param1, param2);
}

}  // namespace platform::winmm
