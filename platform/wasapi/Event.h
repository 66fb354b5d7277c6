#pragma once
// Kernel events: an object that is signalled or not, on which threads wait. An auto-reset event
// wakes one wait and clears itself. Waiting allocates nothing.
#include "platform/wasapi/Types.h"

namespace platform::wasapi {

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// A new event; null when it cannot be made ("CreateEvent" can be made to fail for tests).
HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);
// Waits until one of the events is signalled (wait_all false; true is not supported) or the time
// passes: WAIT_OBJECT_0 + the index of the first signalled event in the array, WAIT_TIMEOUT, or
// WAIT_FAILED ("WaitForMultipleObjects" can be made to fail for tests).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

}  // namespace platform::wasapi
