// Real-time scheduling of the audio thread where the system refuses it to the user: the layer
// asks RealtimeKit on the system bus. The bus here is a private one (dbus-daemon) with a stand-in
// RealtimeKit that records what it is asked.
#include "platform/wasapi/Diagnostics.h"
#include "platform/wasapi/Testing.h"
#include "platform/wasapi/Wasapi.h"

#include "support/TempDir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::wasapi {
namespace {

using namespace std::chrono_literals;

// What the layer said: its format and its arguments as texts, unformatted.
struct Said {
  std::string format;
  std::vector<std::string> arguments;
};
std::mutex g_mutex;
std::vector<Said> g_said;
// Copies the format and the arguments into strings, so nothing kept here points at the caller's
// memory. The lock is taken only for the final push, as the sink can be called from the audio
// thread.
void keep(Diagnostic, const char* format, const DiagnosticArgument* arguments, std::size_t count) {
  Said said{format, {}};
  for (std::size_t i = 0; i < count; ++i) {
    // Integers become decimal text, so a priority of 20 is kept as "20"; other kinds are taken
    // from their text.
    said.arguments.push_back(arguments[i].kind == DiagnosticArgument::Kind::Integer ? std::to_string(arguments[i].integer)
                                                                                    : std::string(arguments[i].text));
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_said.push_back(said);
}

// The types matter: t is an unsigned 64-bit thread id, u an unsigned 32-bit priority and i a
// signed 32-bit limit. GDBus checks incoming arguments against this description before it calls
// the handler, which unpacks them as "(tu)".
const char* const kIntrospection = R"(<node>
  <interface name="org.freedesktop.RealtimeKit1">
    <method name="MakeThreadRealtime"><arg name="thread" type="t" direction="in"/><arg name="priority" type="u" direction="in"/></method>
    <property name="MaxRealtimePriority" type="i" access="read"/>
  </interface>
</node>)";

// A bus of our own, and RealtimeKit on it answering from a thread with its own main loop.
class RealtimeKitStandIn {
 public:
  RealtimeKitStandIn() {
    const std::string socket = (dir_ / "bus").string();
    // The temporary stream closes the file at the end of this statement, so the configuration is
    // complete before the daemon reads it. The open policy is needed because a system-type bus by
    // default refuses to let a client own a name.
    std::ofstream((dir_ / "bus.conf").string()) << "<busconfig><type>system</type><listen>unix:path=" << socket
                                                << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                                   "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                                                   "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    daemon_ = fork();
    if (daemon_ == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, 2);
      // With --nofork the daemon keeps the process id returned by fork, which the destructor needs
      // to stop it.
      execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", static_cast<char*>(nullptr));
      // Reached only if the daemon could not be started. _exit leaves without running the exit
      // handlers inherited from the test process.
      _exit(127);
    }
    address_ = "unix:path=" + socket;
    // The socket appears once the daemon listens. The wait is bounded at 200 * 10 ms, two seconds.
    for (int i = 0; i < 200 && access(socket.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(10ms);
    // Has to be set before the layer first looks for the system bus, so that its request goes to
    // this one and not to the machine's.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until the name is owned, for five seconds at most. The constructor itself reports no
    // failure; the test checks named() before it goes on.
    ready_.wait_for(lock, 5s, [this] { return named_; });
  }
  ~RealtimeKitStandIn() {
    if (loop_) g_main_loop_quit(loop_);
    // The thread closes its own connection on the way out, so it is joined while the daemon still
    // runs. Only then is the daemon stopped and reaped.
    if (thread_.joinable()) thread_.join();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
  }
  bool named() {
    std::lock_guard<std::mutex> lock(mutex_);
    return named_;
  }
  std::vector<std::pair<guint64, guint32>> asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    // Has to come before the connection and the registration: GDBus delivers method calls to the
    // context that is the thread's default when the object is registered, and only this thread's
    // loop runs it.
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    loop_ = g_main_loop_new(context, FALSE);
    if (bus && info) {
      static const GDBusInterfaceVTable vtable = {call, property, nullptr, {}};
      // The object is registered before the name is requested, so whoever sees the name finds the
      // object behind it.
      g_dbus_connection_register_object(bus, "/org/freedesktop/RealtimeKit1", info->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "RequestName", g_variant_new("(su)", "org.freedesktop.RealtimeKit1", 0u),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (r) g_variant_unref(r);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        named_ = r != nullptr;
      }
      // The constructor may continue before the loop runs; a call arriving in between waits in the
      // context until it does.
      ready_.notify_all();
      g_main_loop_run(loop_);
    } else {
      ready_.notify_all();
    }
    if (info) g_dbus_node_info_unref(info);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* args,
                   GDBusMethodInvocation* invocation, gpointer self) {
    // Static because GDBus takes plain function pointers; the instance travels as the user data
    // given at registration.
    auto* me = static_cast<RealtimeKitStandIn*>(self);
    guint64 thread = 0;
    guint32 priority = 0;
    g_variant_get(args, "(tu)", &thread, &priority);
    {
      std::lock_guard<std::mutex> lock(me->mutex_);
      // Stored before the reply goes out, so an asker that has its answer can already be found in
      // asked().
      me->asked_.emplace_back(thread, priority);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    (void)method;
  }
  // Answers any property read with 20, the only property described being the highest priority
  // granted. The layer has to lower its own request to this.
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
    return g_variant_new_int32(20);
  }

  yoreva::testing::TempDir dir_;
  pid_t daemon_ = -1;
  std::string address_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool named_ = false;
  std::vector<std::pair<guint64, guint32>> asked_;
};

TEST(Mmcss, WhereRealTimeIsRefusedRealtimeKitIsAskedForTheThreadAndThePriorityIsTold) {
  testing::reset();
  SetDiagnosticSink(keep);
  RealtimeKitStandIn kit;
  ASSERT_TRUE(kit.named());
  // Refuses one scheduling request, which makes the layer turn to the bus for help instead.
  testing::inject_failure("sched_setscheduler", E_FAIL, 1);  // as for a user without an rtprio limit
  guint64 tid = 0;
  HANDLE registration = nullptr;
  std::thread audio([&] {
    // The kernel's id of this thread, which is what the request on the bus carries; pthread_self()
    // would give a different value. Joining the thread below makes tid and registration readable
    // without a lock.
    tid = static_cast<guint64>(::syscall(SYS_gettid));
    DWORD index = 0;
    registration = AvSetMmThreadCharacteristicsW(L"Pro Audio", &index);
    if (registration) AvRevertMmThreadCharacteristics(registration);
  });
  audio.join();
  SetDiagnosticSink(nullptr);
  testing::reset();
  EXPECT_NE(registration, nullptr);
  // Its own priority, capped by what RealtimeKit allows.
  EXPECT_EQ(kit.asked(), (std::vector<std::pair<guint64, guint32>>{{tid, 20u}}));
  std::lock_guard<std::mutex> lock(g_mutex);
  ASSERT_FALSE(g_said.empty());
  // Only the last message is compared, so earlier ones do not matter. The format is checked apart
  // from its argument, because the sink receives it with %d still in place.
  EXPECT_EQ(g_said.back().format, "[wasapi] Real-time priority %d for the audio thread, granted by RealtimeKit");
  EXPECT_EQ(g_said.back().arguments, std::vector<std::string>{"20"});
}

}  // namespace
}  // namespace platform::wasapi
