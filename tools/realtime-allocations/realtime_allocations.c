// Counts the memory calls of a program's real-time threads, from outside the program:
//
//   LD_PRELOAD=.../librealtime_allocations.so YOREVA_RT_REPORT=/tmp/report.txt program ...
//
// A thread counts from the moment it asks for real-time scheduling for itself
// (pthread_setschedparam or sched_setscheduler with SCHED_FIFO or SCHED_RR), granted or not, or
// from the first time it runs a JACK client's process callback: JACK's real-time thread is made by
// the library (or the server), which may set its scheduling from outside it (RealtimeKit, or a
// server that runs without real-time scheduling asks for none at all), so the counter also wraps
// the callbacks given to jack_set_process_callback. From YOREVA_RT_WARM_MS milliseconds after that
// (1000 by default), every malloc, calloc, realloc, aligned allocation and free it makes is
// counted. Every 200 ms a thread of the counter writes the report (replacing the file as a
// whole), a line per real-time thread:
//
//   thread TID name NAME priority P granted G allocations A frees F via V
//
// where V is "scheduling" for a thread that asked, "jack" for one first seen in a JACK process
// callback (its priority and G then tell the scheduling it ran with: G 1 for a real-time policy).
//
// With YOREVA_RT_STACKS=N, the call stacks of the first N counted calls are written to
// REPORT.stacks as they happen (addresses with their symbols, straight to the file), to find
// where they come from. A process that never asks for real-time scheduling writes nothing, so the
// programs it starts (which inherit the preload) leave the report alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* p);

enum { kThreads = 16 };

struct Thread {
  long tid;
  int priority;
  int granted;
  long long since_ns;  // counting starts here
  _Atomic(const char*) via;  // how the counter came to see it: "scheduling", or "jack" once it ran a process callback
  char name[32];
  atomic_long allocations;
  atomic_long frees;
};

static struct Thread g_threads[kThreads];
static atomic_int g_thread_count;
static long long g_warm_ns = 1000000000LL;
static const char* g_report;
static char g_stacks_path[4096];
static atomic_long g_stacks_left;
static int g_stacks_fd = -1;
static pthread_once_t g_reporter_once = PTHREAD_ONCE_INIT;

static __thread struct Thread* t_thread;
static __thread int t_inside;  // a counted call in progress on this thread (the stack dump may allocate)

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void dump_stack(const char* what) {
  if (g_stacks_fd < 0 || atomic_fetch_sub(&g_stacks_left, 1) <= 0) return;
  void* frames[48];
  const int n = backtrace(frames, 48);
  char head[96];
  const long long ms = (now_ns() - t_thread->since_ns + g_warm_ns) / 1000000LL;
  const int length = snprintf(head, sizeof head, "--- %s on thread %ld, %lld ms after it asked for real-time scheduling\n",
                              what, t_thread->tid, ms);
  if (write(g_stacks_fd, head, (size_t)length) < 0) return;
  backtrace_symbols_fd(frames, n, g_stacks_fd);
}

static void count(int is_free) {
  struct Thread* t = t_thread;
  if (!t || t_inside || now_ns() < t->since_ns) return;
  atomic_fetch_add(is_free ? &t->frees : &t->allocations, 1);
  t_inside = 1;
  dump_stack(is_free ? "free" : "allocation");
  t_inside = 0;
}

void* malloc(size_t size) {
  count(0);
  return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
  count(0);
  return __libc_calloc(n, size);
}

void* realloc(void* p, size_t size) {
  // realloc(NULL, n) allocates, realloc(p, 0) frees, and realloc(p, n) may do both.
  if (p == NULL || size != 0) count(0);
  if (p != NULL) count(1);
  return __libc_realloc(p, size);
}

void free(void* p) {
  if (p) count(1);
  __libc_free(p);
}

void* memalign(size_t alignment, size_t size) {
  count(0);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  count(0);
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  count(0);
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

static void write_report(void) {
  char text[kThreads * 160 + 1];
  size_t used = 0;
  const int n = atomic_load(&g_thread_count);
  for (int i = 0; i < n && i < kThreads; ++i) {
    const struct Thread* t = &g_threads[i];
    const int length = snprintf(text + used, sizeof text - used,
                                "thread %ld name %s priority %d granted %d allocations %ld frees %ld via %s\n", t->tid,
                                t->name[0] ? t->name : "-", t->priority, t->granted, atomic_load(&t->allocations),
                                atomic_load(&t->frees), atomic_load(&t->via));
    if (length < 0 || (size_t)length >= sizeof text - used) break;
    used += (size_t)length;
  }
  char temporary[4200];
  snprintf(temporary, sizeof temporary, "%s.%d.tmp", g_report, (int)getpid());
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const int written = write(fd, text, used) == (ssize_t)used;
  close(fd);
  if (written) rename(temporary, g_report);
}

static void* report_loop(void* unused) {
  (void)unused;
  for (;;) {
    struct timespec pause = {0, 200000000L};
    nanosleep(&pause, NULL);
    // The names that threads give themselves later are read here, not on their own thread.
    const int n = atomic_load(&g_thread_count);
    for (int i = 0; i < n && i < kThreads; ++i) {
      struct Thread* t = &g_threads[i];
      char path[64];
      snprintf(path, sizeof path, "/proc/self/task/%ld/comm", t->tid);
      const int fd = open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      char name[32] = {0};
      const ssize_t length = read(fd, name, sizeof name - 1);
      close(fd);
      for (ssize_t c = 0; c < length; ++c) {
        if (name[c] == '\n') name[c] = '\0';
        else if (name[c] == ' ') name[c] = '_';  // one word in the report
      }
      if (length > 0) memcpy(t->name, name, sizeof t->name);
    }
    write_report();
  }
  return NULL;
}

static void start_reporter(void) {
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_create(&thread, &attributes, report_loop, NULL);
  pthread_attr_destroy(&attributes);
}

// The calling thread asked for real-time scheduling at `priority`, or (`via` "jack") runs a JACK
// process callback with that scheduling.
static void register_thread(int priority, int granted, const char* via) {
  if (!g_report) return;
  if (t_thread) {
    t_thread->priority = priority;
    t_thread->granted = granted;
    return;
  }
  const int i = atomic_fetch_add(&g_thread_count, 1);
  if (i >= kThreads) return;
  struct Thread* t = &g_threads[i];
  t->tid = syscall(SYS_gettid);
  t->priority = priority;
  t->granted = granted;
  atomic_store(&t->via, via);
  t->since_ns = now_ns() + g_warm_ns;
  t_thread = t;
  pthread_once(&g_reporter_once, start_reporter);
}

static int real_time(int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; }

int pthread_setschedparam(pthread_t thread, int policy, const struct sched_param* param) {
  static int (*next)(pthread_t, int, const struct sched_param*);
  if (!next) next = (int (*)(pthread_t, int, const struct sched_param*))dlsym(RTLD_NEXT, "pthread_setschedparam");
  const int result = next(thread, policy, param);
  if (real_time(policy) && pthread_equal(thread, pthread_self())) register_thread(param->sched_priority, result == 0, "scheduling");
  return result;
}

int sched_setscheduler(pid_t pid, int policy, const struct sched_param* param) {
  static int (*next)(pid_t, int, const struct sched_param*);
  if (!next) next = (int (*)(pid_t, int, const struct sched_param*))dlsym(RTLD_NEXT, "sched_setscheduler");
  const int result = next(pid, policy, param);
  if (real_time(policy) && (pid == 0 || pid == (pid_t)syscall(SYS_gettid))) register_thread(param->sched_priority, result == 0, "scheduling");
  return result;
}

// JACK's process callbacks, each called through one that first registers the thread it runs on.
// The client and the callback's types as libjack's header has them, without the header: the
// counter loads into programs that have no JACK at all.
typedef int (*ProcessCallback)(uint32_t frames, void* arg);
struct Wrapped {
  ProcessCallback callback;
  void* arg;
};
enum { kWrapped = 64 };  // clients over a program's life (each reconnection makes one)
static struct Wrapped g_wrapped[kWrapped];
static atomic_int g_wrapped_count;

static const char kJack[] = "jack";

static int counted_process(uint32_t frames, void* arg) {
  const struct Wrapped* w = (const struct Wrapped*)arg;
  if (!t_thread) {
    int policy = 0;
    struct sched_param param = {0};
    pthread_getschedparam(pthread_self(), &policy, &param);
    register_thread(param.sched_priority, real_time(policy), kJack);
  } else if (atomic_load(&t_thread->via) != kJack) {
    atomic_store(&t_thread->via, kJack);  // it asked for real-time scheduling before its first cycle
  }
  return w->callback(frames, w->arg);
}

int jack_set_process_callback(void* client, ProcessCallback callback, void* arg) {
  static int (*next)(void*, ProcessCallback, void*);
  if (!next) next = (int (*)(void*, ProcessCallback, void*))dlsym(RTLD_NEXT, "jack_set_process_callback");
  if (!next) return -1;
  if (!g_report || !callback) return next(client, callback, arg);
  const int i = atomic_fetch_add(&g_wrapped_count, 1);
  if (i >= kWrapped) return next(client, callback, arg);
  g_wrapped[i].callback = callback;
  g_wrapped[i].arg = arg;
  return next(client, counted_process, &g_wrapped[i]);
}

__attribute__((constructor)) static void set_up(void) {
  g_report = getenv("YOREVA_RT_REPORT");
  if (!g_report || !*g_report) {
    g_report = NULL;
    return;
  }
  const char* warm = getenv("YOREVA_RT_WARM_MS");
  if (warm && *warm) g_warm_ns = atoll(warm) * 1000000LL;
  const char* stacks = getenv("YOREVA_RT_STACKS");
  if (stacks && atol(stacks) > 0) {
    atomic_store(&g_stacks_left, atol(stacks));
    snprintf(g_stacks_path, sizeof g_stacks_path, "%s.stacks", g_report);
    g_stacks_fd = open(g_stacks_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // backtrace() loads the unwinder the first time: here, not inside a counted call.
    void* frame[2];
    backtrace(frame, 2);
  }
}
