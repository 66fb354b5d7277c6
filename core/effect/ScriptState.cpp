#include "core/effect/ScriptState.h"

#include <mruby/array.h>
#include <mruby/compile.h>
#include <mruby/error.h>
#include <mruby/string.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include <link.h>
#include <ucontext.h>
#include <unistd.h>

// The gems of the system's library, each with its generated set-up and tear-down. The library's
// own mrb_open() sets up all of them, the file and network gems included; a script state sets
// up these alone, in the library's order (each after the gems it needs).
#define YOREVA_SCRIPT_GEMS(X)                                                                              \
  X(mruby_compar_ext) X(mruby_enum_ext) X(mruby_string_ext) X(mruby_numeric_ext) X(mruby_array_ext)      \
  X(mruby_hash_ext) X(mruby_range_ext) X(mruby_proc_ext) X(mruby_symbol_ext) X(mruby_object_ext)         \
  X(mruby_objectspace) X(mruby_fiber) X(mruby_enumerator) X(mruby_enum_lazy) X(mruby_toplevel_ext)       \
  X(mruby_kernel_ext) X(mruby_class_ext) X(mruby_pack) X(mruby_sprintf) X(mruby_time) X(mruby_struct)    \
  X(mruby_random) X(mruby_print) X(mruby_math) X(mruby_complex) X(mruby_rational) X(mruby_metaprog)      \
  X(mruby_method) X(mruby_eval)

extern "C" {
#define YOREVA_DECLARE_GEM(name)                        \
  void GENERATED_TMP_mrb_##name##_gem_init(mrb_state*); \
  void GENERATED_TMP_mrb_##name##_gem_final(mrb_state*);
YOREVA_SCRIPT_GEMS(YOREVA_DECLARE_GEM)
#undef YOREVA_DECLARE_GEM
}

namespace yoreva::core {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kBudgetEnforced = false;
#elif defined(__x86_64__) || defined(__aarch64__)
constexpr bool kBudgetEnforced = true;
#else
constexpr bool kBudgetEnforced = false;
#endif

// After the budget, a call that is inside a library (the C library, OpenCV, OpenGL) is looked
// at again this much later, so that it is never stopped inside someone else's code.
constexpr long kRecheckNanoseconds = 1000000;

void init_gems(mrb_state* mrb) {
#define YOREVA_INIT_GEM(name) GENERATED_TMP_mrb_##name##_gem_init(mrb);
  YOREVA_SCRIPT_GEMS(YOREVA_INIT_GEM)
#undef YOREVA_INIT_GEM
}

void final_gems(mrb_state* mrb) {
  // In reverse order of their set-up.
  void (*const finals[])(mrb_state*) = {
#define YOREVA_FINAL_GEM(name) GENERATED_TMP_mrb_##name##_gem_final,
      YOREVA_SCRIPT_GEMS(YOREVA_FINAL_GEM)
#undef YOREVA_FINAL_GEM
  };
  for (std::size_t i = sizeof(finals) / sizeof(finals[0]); i-- > 0;) finals[i](mrb);
}

mrb_value open_body(mrb_state* mrb, void*) {
  init_gems(mrb);
  mrb_state_atexit(mrb, final_gems);
  return mrb_nil_value();
}

// --- the budget ---

// The call being watched on this thread. Read by the signal handler: plain data only.
struct Watch {
  sigjmp_buf jump;
  volatile sig_atomic_t armed;
  // Set once the budget ran out while the call was inside a library: the call is stopped at its
  // next allocation, or where the next look finds it.
  volatile sig_atomic_t overdue;
  std::int64_t deadline;  // of the thread's processor clock, in nanoseconds
  timer_t timer;
};
thread_local Watch* t_watch __attribute__((tls_model("initial-exec"))) = nullptr;
// How many native sections the thread is in.
thread_local volatile sig_atomic_t t_native_depth __attribute__((tls_model("initial-exec"))) = 0;

// The executable code of the program itself (where the script engine and our native functions
// lie), as opposed to the shared libraries.
std::uintptr_t g_code_begin = 0;
std::uintptr_t g_code_end = 0;

int find_code(dl_phdr_info* info, std::size_t, void* address) {
  const auto target = reinterpret_cast<std::uintptr_t>(address);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
    const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    const std::uintptr_t end = begin + header.p_memsz;
    if (target >= begin && target < end) {
      g_code_begin = begin;
      g_code_end = end;
      return 1;
    }
  }
  return 0;
}

std::uintptr_t interrupted_at(const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

std::int64_t thread_clock() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void set_timer(timer_t timer, std::int64_t nanoseconds) {
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  timer_settime(timer, 0, &when, nullptr);
}

void on_budget_signal(int, siginfo_t*, void* context) {
  const int saved_errno = errno;
  Watch* const watch = t_watch;
  if (watch != nullptr && watch->armed && thread_clock() >= watch->deadline) {
    const std::uintptr_t at = interrupted_at(context);
    if (t_native_depth == 0 && at >= g_code_begin && at < g_code_end) {
      watch->armed = 0;
      siglongjmp(watch->jump, 1);
    }
    watch->overdue = 1;
    set_timer(watch->timer, kRecheckNanoseconds);
  }
  errno = saved_errno;
}

int budget_signal() { return SIGRTMIN + 4; }

bool install_budget_handler() {
  dl_iterate_phdr(find_code, reinterpret_cast<void*>(&mrb_vm_exec));
  if (g_code_begin == g_code_end) return false;
  struct sigaction action {};
  action.sa_sigaction = on_budget_signal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(budget_signal(), &action, nullptr) == 0;
}

// The processor-time timer of the calling thread, made on its first guarded call.
class ThreadTimer {
 public:
  ~ThreadTimer() {
    if (made_) timer_delete(timer_);
  }
  bool get(timer_t& timer) {
    if (!made_ && !tried_) {
      tried_ = true;
      sigevent event{};
      event.sigev_notify = SIGEV_THREAD_ID;
      event.sigev_signo = budget_signal();
      event._sigev_un._tid = ::gettid();
      made_ = timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer_) == 0;
    }
    timer = timer_;
    return made_;
  }

 private:
  timer_t timer_{};
  bool made_ = false;
  bool tried_ = false;
};

bool budget_timer(timer_t& timer) {
  if (!kBudgetEnforced) return false;
  static const bool installed = install_budget_handler();
  if (!installed) return false;
  thread_local ThreadTimer thread_timer;
  return thread_timer.get(timer);
}

// --- memory ---

// Every block a state allocates, in a list of its own: the blocks of a stopped state (which
// may hold some that it was still linking up) stay reachable instead of leaking unseen.
struct BlockHeader {
  BlockHeader* previous;
  BlockHeader* next;
};
static_assert(sizeof(BlockHeader) % alignof(std::max_align_t) == 0, "blocks keep malloc's alignment");

void link(BlockHeader& list, BlockHeader* block) {
  block->previous = &list;
  block->next = list.next;
  list.next->previous = block;
  list.next = block;
}

void unlink(BlockHeader* block) {
  block->previous->next = block->next;
  block->next->previous = block->previous;
}

void* allocate(mrb_state*, void* pointer, std::size_t size, void* data) {
  // A call over its budget that keeps the library busy (copying, filling) is stopped as it asks
  // for memory: the script engine is between two steps there.
  Watch* const watch = t_watch;
  if (watch != nullptr && watch->armed && watch->overdue && t_native_depth == 0) {
    watch->armed = 0;
    siglongjmp(watch->jump, 1);
  }
  const NativeSection section;
  auto& list = *static_cast<BlockHeader*>(data);
  BlockHeader* block = pointer ? static_cast<BlockHeader*>(pointer) - 1 : nullptr;
  if (size == 0) {
    if (block) {
      unlink(block);
      std::free(block);
    }
    return nullptr;
  }
  if (block) unlink(block);
  auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (grown == nullptr) {
    if (block) link(list, block);
    return nullptr;
  }
  link(list, grown);
  return grown + 1;
}

// States stopped by their budget, with their blocks: kept, never closed nor run again.
void keep_stopped(mrb_state* mrb, BlockHeader* blocks) {
  static std::mutex mutex;
  static auto* kept = new std::vector<std::pair<mrb_state*, BlockHeader*>>();
  std::lock_guard<std::mutex> lock(mutex);
  kept->emplace_back(mrb, blocks);
}

// --- guarded calls ---

// What a guarded call runs inside mruby's protection: the body, and on an exception its
// inspection (which runs script code too, and may raise in turn).
struct Protected {
  ScriptState::Body body;
  void* data;
  bool raised;
};

mrb_value protected_body(mrb_state* mrb, void* data) {
  auto* run = static_cast<Protected*>(data);
  mrb_bool error = FALSE;
  mrb_value value = mrb_protect_error(mrb, run->body, run->data, &error);
  if (error) {
    run->raised = true;
    // Where it was raised ("conf:12"), then the exception's own inspection.
    const mrb_value backtrace = mrb_exc_backtrace(mrb, value);
    const mrb_value text = mrb_inspect(mrb, value);
    value = text;
    if (mrb_array_p(backtrace) && RARRAY_LEN(backtrace) > 0 && mrb_string_p(RARRAY_PTR(backtrace)[0])) {
      value = mrb_str_dup(mrb, RARRAY_PTR(backtrace)[0]);
      mrb_str_cat_lit(mrb, value, ": ");
      mrb_str_cat_str(mrb, value, text);
    }
  }
  mrb_gc_protect(mrb, value);
  return value;
}

struct Source {
  const std::string* text;
  const char* file;
};

mrb_value source_body(mrb_state* mrb, void* data) {
  const auto* source = static_cast<const Source*>(data);
  mrbc_context* context = mrbc_context_new(mrb);
  context->capture_errors = TRUE;
  mrbc_filename(mrb, context, source->file);
  const mrb_value value = mrb_load_nstring_cxt(mrb, source->text->data(), source->text->size(), context);
  mrbc_context_free(mrb, context);
  // The loader reports syntax errors and the script's own exceptions through the state.
  if (mrb->exc != nullptr) {
    struct RObject* exception = mrb->exc;
    mrb->exc = nullptr;
    mrb_exc_raise(mrb, mrb_obj_value(exception));
  }
  return value;
}

}  // namespace

bool script_budget_enforced() {
  timer_t timer;
  return budget_timer(timer);
}

NativeSection::NativeSection() noexcept { t_native_depth = t_native_depth + 1; }

NativeSection::~NativeSection() { t_native_depth = t_native_depth - 1; }

ScriptState::ScriptState(mrb_state* mrb, void* blocks)
    : mrb_(mrb), blocks_(blocks), arena_base_(mrb_gc_arena_save(mrb)) {}

std::unique_ptr<ScriptState> ScriptState::open() {
  auto* blocks = new BlockHeader;
  blocks->previous = blocks->next = blocks;
  mrb_state* mrb = mrb_open_core(allocate, blocks);
  if (mrb == nullptr) {
    delete blocks;
    return nullptr;
  }
  std::unique_ptr<ScriptState> state(new ScriptState(mrb, blocks));
  mrb_value ignored;
  std::string error;
  if (state->call(open_body, nullptr, std::chrono::milliseconds(5000), ignored, error) != Outcome::Returned) {
    return nullptr;
  }
  return state;
}

ScriptState::~ScriptState() {
  auto* blocks = static_cast<BlockHeader*>(blocks_);
  if (stopped_) {
    keep_stopped(mrb_, blocks);
  } else {
    mrb_close(mrb_);
    delete blocks;
  }
}

namespace {

// Runs `run` with the budget's timer armed; false when the timer jumped out of an overdue call.
// A frame of its own, so that nothing the caller builds afterwards lives across the jump.
[[gnu::noinline]] bool run_watched(mrb_state* mrb, Protected& run, timer_t timer, std::chrono::milliseconds budget,
                                   mrb_value& result, mrb_bool& failed) {
  Watch watch;
  Watch* const outer = t_watch;
  if (sigsetjmp(watch.jump, 1) != 0) {
    set_timer(timer, 0);
    t_watch = outer;
    return false;
  }
  watch.deadline = thread_clock() + std::chrono::duration_cast<std::chrono::nanoseconds>(budget).count();
  watch.timer = timer;
  watch.overdue = 0;
  watch.armed = 1;
  t_watch = &watch;
  set_timer(timer, std::max<std::int64_t>(1, watch.deadline - thread_clock()));
  result = mrb_protect_error(mrb, protected_body, &run, &failed);
  watch.armed = 0;
  set_timer(timer, 0);
  t_watch = outer;
  return true;
}

}  // namespace

ScriptState::Outcome ScriptState::call(Body body, void* data, std::chrono::milliseconds budget, mrb_value& result,
                                       std::string& error) {
  if (stopped_) return Outcome::Stopped;
  // What earlier calls returned is free for the collector from now on.
  mrb_gc_arena_restore(mrb_, arena_base_);
  Protected run{body, data, false};
  mrb_bool failed = FALSE;
  timer_t timer{};
  if (!budget_timer(timer)) {
    result = mrb_protect_error(mrb_, protected_body, &run, &failed);
  } else if (!run_watched(mrb_, run, timer, budget, result, failed)) {
    stopped_ = true;
    return Outcome::Overran;
  }
  if (failed) {
    // The inspection raised as well.
    error = "an exception that cannot be inspected";
    return Outcome::Raised;
  }
  if (run.raised) {
    error = mrb_string_p(result) ? std::string(RSTRING_PTR(result), RSTRING_LEN(result)) : std::string("?");
    return Outcome::Raised;
  }
  return Outcome::Returned;
}

ScriptState::Outcome ScriptState::run_source(const std::string& source, const char* file,
                                             std::chrono::milliseconds budget, mrb_value& result,
                                             std::string& error) {
  Source data{&source, file};
  return call(source_body, &data, budget, result, error);
}

}  // namespace yoreva::core
