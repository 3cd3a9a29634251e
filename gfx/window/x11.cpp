// SPDX-License-Identifier: MIT
// The windowing calls on X11, through the host's already loaded libxcb (every
// libX11 brings it along): finding "USER32" is finding libxcb loaded in the
// process (the library never loads it), and the function look-up is dlsym. A
// window is layered while it has the _NET_WM_WINDOW_OPACITY property, whose
// value is the opacity byte times 0x01010101; redrawing clears the window
// with exposures.
//
// The library's own connection follows $DISPLAY, opens on first use and
// closes when the library is unloaded. It goes through XCB rather than Xlib
// because XCB keeps no process-wide state: each request's error comes back
// to us with it (a bad window, say, and we drop it), and a lost server is a
// state of the connection rather than a call of Xlib's I/O error handler,
// which ends the process. So the host's error handlers are never touched.
// Every call waits until the server has taken its requests.
//
// A connection that fails, or is lost, is dropped and not tried again
// within the second: an unreachable display costs one attempt a second, not
// one a call, and a server that comes back is used again.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "gfx/window/platform.h"

namespace gfx::window {
namespace {

struct Xcb {
  decltype(&xcb_connect) connect;
  decltype(&xcb_disconnect) disconnect;
  decltype(&xcb_connection_has_error) hasError;
  decltype(&xcb_intern_atom) internAtom;
  decltype(&xcb_intern_atom_reply) internAtomReply;
  decltype(&xcb_get_property) getProperty;
  decltype(&xcb_get_property_reply) getPropertyReply;
  decltype(&xcb_change_property_checked) changeProperty;
  decltype(&xcb_delete_property_checked) deleteProperty;
  decltype(&xcb_clear_area_checked) clearArea;
  decltype(&xcb_request_check) requestCheck;
  decltype(&xcb_poll_for_queued_event) pollForQueuedEvent;
};

// Everything below is guarded by `lock`.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
void* libxcb = nullptr;  // our reference, which keeps it loaded
Xcb x{};
bool bound = false;
xcb_connection_t* connection = nullptr;
xcb_atom_t opacityAtom = XCB_ATOM_NONE;
bool failedOnce = false;
timespec failedAt{};  // monotonic time of the last failed or lost connection

// A write to a server that has gone away raises SIGPIPE, whose default
// action ends the process. While we talk to the server the signal is held
// back in this thread, and one that our writes raised is taken off again
// before the thread's own mask comes back. One that was pending already is
// the host's, and stays.
class PipeGuard {
 public:
  PipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    sigset_t pending;
    sigpending(&pending);
    hostsOwn_ = sigismember(&pending, SIGPIPE) == 1;
  }
  PipeGuard(const PipeGuard&) = delete;
  PipeGuard& operator=(const PipeGuard&) = delete;
  ~PipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!hostsOwn_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  sigset_t pipe_, saved_;
  bool hostsOwn_ = false;
};

void drop_connection() {
  x.disconnect(connection);
  connection = nullptr;
  failedOnce = true;
  clock_gettime(CLOCK_MONOTONIC, &failedAt);
}

bool may_try_again() {
  if (!failedOnce) return true;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec - failedAt.tv_sec > 1 ||
         (now.tv_sec - failedAt.tv_sec == 1 && now.tv_nsec >= failedAt.tv_nsec);
}

void connect() {
  static const char name[] = "_NET_WM_WINDOW_OPACITY";
  connection = x.connect(nullptr, nullptr);
  xcb_intern_atom_reply_t* reply = nullptr;
  if (x.hasError(connection) == 0) {
    xcb_generic_error_t* error = nullptr;
    reply =
        x.internAtomReply(connection, x.internAtom(connection, 0, sizeof name - 1, name), &error);
    std::free(error);
  }
  if (reply == nullptr) {
    drop_connection();
    return;
  }
  opacityAtom = reply->atom;
  std::free(reply);
}

// Runs `requests` on the library's connection, if it can be had.
template <class F>
void with_connection(F requests) {
  pthread_mutex_lock(&lock);
  if (bound) {
    PipeGuard guard;
    if (connection == nullptr && may_try_again()) connect();
    if (connection != nullptr) {
      requests(connection);
      // We select no events, but a few reach every client; let none pile up.
      while (xcb_generic_event_t* event = x.pollForQueuedEvent(connection)) std::free(event);
      if (x.hasError(connection) != 0) drop_connection();
    }
  }
  pthread_mutex_unlock(&lock);
}

// Waits for the server to take a request that has no reply, and drops its error.
void finish(xcb_connection_t* c, xcb_void_cookie_t request) {
  std::free(x.requestCheck(c, request));
}

xcb_window_t xid(GFXWindow window) { return static_cast<xcb_window_t>(window); }

bool has_opacity(xcb_connection_t* c, xcb_window_t w) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = x.getPropertyReply(
      c, x.getProperty(c, 0, w, opacityAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), &error);
  std::free(error);
  const bool has = reply != nullptr && reply->type != XCB_ATOM_NONE;
  std::free(reply);
  return has;
}

void set_opacity(xcb_connection_t* c, xcb_window_t w, uint32_t value) {
  finish(c, x.changeProperty(c, XCB_PROP_MODE_REPLACE, w, opacityAtom, XCB_ATOM_CARDINAL, 32, 1,
                             &value));
}

// Called once, by whoever finds libxcb first: at process exit it runs before
// the loader finalises any library, see find_module.
void teardown(void*);

}  // namespace
}  // namespace gfx::window

// The C++ runtime's exit-handler registration, which atexit also uses. Called
// with this library's own handle, the handler runs at dlclose of the library
// too; plain atexit, as some tools intercept it, would lose that handle and
// run the handler after the code is gone.
extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

namespace gfx::window {
namespace {

void* find_module(const char* name) {
  if (std::strcmp(name, "USER32") != 0) return nullptr;
  void* handle = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  pthread_mutex_lock(&lock);
  if (libxcb == nullptr) {
    libxcb = handle;
    // Registered now, from a call, and not as a static object's destructor
    // at load: at dlclose both run with the library's other destructors,
    // while our reference still keeps libxcb loaded; but at process exit the
    // loader runs the destructors of a library the host links to in an
    // order that may put libxcb's first, whereas exit handlers registered
    // after start-up run before all of them.
    __cxa_atexit(teardown, nullptr, &__dso_handle);
  } else {
    dlclose(handle);  // one reference is enough
    handle = libxcb;
  }
  pthread_mutex_unlock(&lock);
  return handle;
}

int32_t set_layered_attributes(GFXWindow window, uint32_t, uint8_t alpha, uint32_t flags) {
  if ((flags & LWA_ALPHA) == 0) return 0;
  with_connection([&](xcb_connection_t* c) { set_opacity(c, xid(window), alpha * 0x01010101u); });
  return 1;
}

template <class T>
bool bind(void* module, const char* name, T& fn) {
  fn = reinterpret_cast<T>(dlsym(module, name));
  return fn != nullptr;
}

SetLayeredAttributes find_function(void* module, const char* name) {
  if (std::strcmp(name, "SetLayeredWindowAttributes") != 0) return nullptr;
  Xcb found{};
  const bool all = bind(module, "xcb_connect", found.connect) &&
                   bind(module, "xcb_disconnect", found.disconnect) &&
                   bind(module, "xcb_connection_has_error", found.hasError) &&
                   bind(module, "xcb_intern_atom", found.internAtom) &&
                   bind(module, "xcb_intern_atom_reply", found.internAtomReply) &&
                   bind(module, "xcb_get_property", found.getProperty) &&
                   bind(module, "xcb_get_property_reply", found.getPropertyReply) &&
                   bind(module, "xcb_change_property_checked", found.changeProperty) &&
                   bind(module, "xcb_delete_property_checked", found.deleteProperty) &&
                   bind(module, "xcb_clear_area_checked", found.clearArea) &&
                   bind(module, "xcb_request_check", found.requestCheck) &&
                   bind(module, "xcb_poll_for_queued_event", found.pollForQueuedEvent);
  if (!all) return nullptr;
  pthread_mutex_lock(&lock);
  x = found;
  bound = true;
  pthread_mutex_unlock(&lock);
  return set_layered_attributes;
}

uint32_t get_style(GFXWindow window, int32_t index) {
  uint32_t style = 0;
  if (index == GWL_EXSTYLE)
    with_connection(
        [&](xcb_connection_t* c) { style = has_opacity(c, xid(window)) ? WS_EX_LAYERED : 0; });
  return style;
}

void set_style(GFXWindow window, int32_t index, uint32_t style) {
  if (index != GWL_EXSTYLE) return;
  with_connection([&](xcb_connection_t* c) {
    const xcb_window_t w = xid(window);
    const bool layered = has_opacity(c, w);
    if ((style & WS_EX_LAYERED) == 0 && layered) finish(c, x.deleteProperty(c, w, opacityAtom));
    // A window that becomes layered starts fully opaque until its opacity is set.
    if ((style & WS_EX_LAYERED) != 0 && !layered) set_opacity(c, w, 0xFFFFFFFFu);
  });
}

void redraw(GFXWindow window, uint32_t) {
  with_connection(
      [&](xcb_connection_t* c) { finish(c, x.clearArea(c, 1, xid(window), 0, 0, 0, 0)); });
}

// Closes the connection and lets go of libxcb. A call still running on
// another thread keeps everything as it is: at process exit the system
// closes the connection anyway.
void teardown(void*) {
  if (pthread_mutex_trylock(&lock) != 0) return;
  if (connection != nullptr) x.disconnect(connection);
  connection = nullptr;
  failedOnce = false;
  if (libxcb != nullptr) dlclose(libxcb);
  libxcb = nullptr;
  bound = false;
  pthread_mutex_unlock(&lock);
}

const Platform platform{find_module, find_function, get_style, set_style, redraw};

}  // namespace

const Platform& system_platform() { return platform; }

}  // namespace gfx::window
