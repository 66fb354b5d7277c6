/*
 * Makes OpenGL 3.3 core contexts that need no window, all over one X connection shared by the
 * process. Creation picks a frame-buffer configuration, then makes a context and a tiny pixel
 * buffer while X errors are caught, and the resulting object owns both until it is destroyed. A
 * context must be made current on a thread before that thread issues GL calls.
 */
#include "platform/glx/Glx.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <mutex>

namespace platform::glx {
namespace {

// GLX_ARB_create_context: the names are fixed by the extension.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x00000001;
using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

std::once_flag threads_once;

// Opened on first use and then kept. A failed open is kept too, so later calls also get null.
// XInitThreads has to come before other Xlib calls, hence the order here.
Display* connection() {
  static Display* const display = [] {
    init_threads();
    return XOpenDisplay(nullptr);
  }();
  return display;
}

// Xlib's default error handler ends the process; while a context is made, errors are caught
// and reported instead. The handler is process-wide, so creations take turns.
std::mutex creation_mutex;
int creation_error = 0;
int catch_error(Display*, XErrorEvent* event) {
  creation_error = event->error_code;
  return 0;
}

}  // namespace

struct OffscreenContext::State {
  Display* display = nullptr;
  GLXContext context = nullptr;
  GLXPbuffer pbuffer = 0;
};

void init_threads() {
  std::call_once(threads_once, [] { XInitThreads(); });
}

// Does nothing if the calling thread has no current context.
void release_current() {
  if (Display* display = glXGetCurrentDisplay()) glXMakeContextCurrent(display, None, None, nullptr);
}

// On failure returns null and, if error is given, stores the reason there.
std::unique_ptr<OffscreenContext> OffscreenContext::create(const OffscreenContext* share, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return std::unique_ptr<OffscreenContext>();
  };
  Display* display = connection();
  if (!display) return fail("no X display");
  const auto create_context = reinterpret_cast<CreateContextAttribs>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  if (!create_context) return fail("GLX cannot create versioned contexts");

  const int config_attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                   GLX_RED_SIZE,      8,               GLX_GREEN_SIZE,  8,
                                   GLX_BLUE_SIZE,     8,               GLX_ALPHA_SIZE,  8,
                                   None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), config_attributes, &count);
  if (!configs || count == 0) {
    if (configs) XFree(configs);
    return fail("no GLX frame-buffer configuration with pixel buffers");
  }
  // The handle is copied out first; XFree releases only the array, and the configuration stays
  // valid.
  const GLXFBConfig config = configs[0];
  XFree(configs);

  auto state = std::make_unique<State>();
  state->display = display;
  const int context_attributes[] = {kContextMajorVersion, 3, kContextMinorVersion, 3,
                                    kContextProfileMask, kContextCoreProfileBit, None};
  // One pixel is enough, as the buffer only gives the context a drawable to bind to.
  const int pbuffer_attributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
  {
    std::lock_guard<std::mutex> lock(creation_mutex);
    // Lets errors from earlier requests reach the previous handler, so they are not blamed on this
    // creation.
    XSync(display, False);
    creation_error = 0;
    const auto previous = XSetErrorHandler(catch_error);
    state->context = create_context(display, config, share ? share->state_->context : nullptr, True,
                                     context_attributes);
    if (state->context) state->pbuffer = glXCreatePbuffer(display, config, pbuffer_attributes);
    // X reports errors asynchronously; without this round trip one could arrive after the previous
    // handler is back.
    XSync(display, False);
    XSetErrorHandler(previous);
    // Handles alone prove little, since the pixel buffer's id is assigned on the client side and
    // can be non-zero although the server refused the request.
    if (creation_error != 0 || !state->context || !state->pbuffer) {
      if (state->pbuffer) glXDestroyPbuffer(display, state->pbuffer);
      if (state->context) glXDestroyContext(display, state->context);
      return fail(share ? "no core-profile 3.3 context sharing with the given one"
                        : "no core-profile 3.3 context");
    }
  }
  return std::unique_ptr<OffscreenContext>(new OffscreenContext(std::move(state)));
}

OffscreenContext::OffscreenContext(std::unique_ptr<State> state) : state_(std::move(state)) {}

OffscreenContext::~OffscreenContext() {
  // GLX puts off destroying a context while it is current, so it is released first.
  if (is_current()) done_current();
  glXDestroyPbuffer(state_->display, state_->pbuffer);
  glXDestroyContext(state_->display, state_->context);
  XFlush(state_->display);
}

bool OffscreenContext::make_current() {
  return glXMakeContextCurrent(state_->display, state_->pbuffer, state_->pbuffer, state_->context) == True;
}

void OffscreenContext::done_current() { glXMakeContextCurrent(state_->display, None, None, nullptr); }

// Tells only about the calling thread, as each thread has its own current context.
bool OffscreenContext::is_current() const { return glXGetCurrentContext() == state_->context; }

}  // namespace platform::glx
