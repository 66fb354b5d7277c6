#include "platform/wasapi/Mmcss.h"
#include "platform/wasapi/Internal.h"

#include <gio/gio.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>

namespace platform::wasapi {
namespace {

struct Registration {
  pthread_t thread;
  int policy;
  sched_param param;
};

// Real-time priorities of the tasks; "Pro Audio" above "Audio", both well below the kernel's own
// threaded interrupt handlers (50) so that the sound card's interrupts still come first.
int task_priority(LPCWSTR task) {
  if (task != nullptr && std::wcscmp(task, L"Pro Audio") == 0) return 40;
  return 30;
}

// RealtimeKit's limit on a client's real-time CPU time without a blocking call, in microseconds
// (its default); it serves only processes whose hard limit is not above it.
constexpr rlim_t kRealtimeBudgetUs = 200000;
constexpr int kBusTimeoutMs = 2000;
constexpr const char* kRealtimeKit = "org.freedesktop.RealtimeKit1";
constexpr const char* kRealtimeKitPath = "/org/freedesktop/RealtimeKit1";

// Asks RealtimeKit on the system bus to raise the calling thread, as desktop audio programs do
// where the user has no real-time limit of their own. The priority it grants, or 0 with *why.
int ask_realtimekit(int wanted, std::string* why) {
  GError* error = nullptr;
  // A connection of our own: the shared bus connection would end the process if the bus went.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  GDBusConnection* bus =
      address ? g_dbus_connection_new_for_address_sync(
                    address,
                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, nullptr, &error)
              : nullptr;
  g_free(address);
  int granted = 0;
  if (bus) {
    int priority = wanted;
    if (GVariant* max = g_dbus_connection_call_sync(bus, kRealtimeKit, kRealtimeKitPath, "org.freedesktop.DBus.Properties", "Get",
                                                    g_variant_new("(ss)", kRealtimeKit, "MaxRealtimePriority"),
                                                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr)) {
      GVariant* value = nullptr;
      g_variant_get(max, "(v)", &value);
      if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) priority = std::min(priority, g_variant_get_int32(value));
      if (value) g_variant_unref(value);
      g_variant_unref(max);
    }
    rlimit budget{kRealtimeBudgetUs, kRealtimeBudgetUs};
    rlimit now{};
    if (getrlimit(RLIMIT_RTTIME, &now) == 0 && now.rlim_max != RLIM_INFINITY && now.rlim_max <= kRealtimeBudgetUs) budget = now;
    setrlimit(RLIMIT_RTTIME, &budget);
    const auto tid = static_cast<guint64>(::syscall(SYS_gettid));
    GVariant* reply = g_dbus_connection_call_sync(bus, kRealtimeKit, kRealtimeKitPath, kRealtimeKit, "MakeThreadRealtime",
                                                  g_variant_new("(tu)", tid, static_cast<guint32>(std::max(1, priority))),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
    if (reply) {
      g_variant_unref(reply);
      granted = std::max(1, priority);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  if (error) {
    *why = error->message;
    g_error_free(error);
  }
  return granted;
}

}  // namespace

HANDLE AvSetMmThreadCharacteristicsW(LPCWSTR task, DWORD* task_index) {
  detail::realtime_thread_starts();
  HRESULT injected;
  if (detail::injected("AvSetMmThreadCharacteristics", &injected)) return nullptr;
  auto* r = new Registration{pthread_self(), 0, {}};
  if (pthread_getschedparam(r->thread, &r->policy, &r->param) != 0) {
    delete r;
    return nullptr;
  }
  sched_param rt{};
  rt.sched_priority = task_priority(task);
  const int refused = detail::injected("sched_setscheduler", &injected) ? EPERM : pthread_setschedparam(r->thread, SCHED_FIFO, &rt);
  if (refused == 0) {
    detail::diagnose(Diagnostic::Info, "[wasapi] Real-time priority %d for the audio thread", rt.sched_priority);
  } else {
    std::string why = std::strerror(refused);
    const int granted = ask_realtimekit(rt.sched_priority, &why);
    if (granted == 0) {
      detail::diagnose(Diagnostic::Info, "[wasapi] No real-time priority for the audio thread: %s", why.c_str());
      delete r;  // not allowed here: the thread keeps its scheduling
      return nullptr;
    }
    detail::diagnose(Diagnostic::Info, "[wasapi] Real-time priority %d for the audio thread, granted by RealtimeKit", granted);
  }
  if (task_index) *task_index = 1;
  return r;
}

BOOL AvRevertMmThreadCharacteristics(HANDLE registration) {
  if (registration == nullptr) return 0;
  auto* r = static_cast<Registration*>(registration);
  const bool ok = pthread_setschedparam(r->thread, r->policy, &r->param) == 0;
  delete r;
  return ok ? 1 : 0;
}

}  // namespace platform::wasapi
