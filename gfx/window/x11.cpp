// The windowing calls on X11, through the host's already loaded libX11:
// finding "USER32" is finding libX11 loaded in the process (the library never
// loads it), and the function look-up is dlsym. A window is layered while it
// has the _NET_WM_WINDOW_OPACITY property, whose value is the opacity byte
// times 0x01010101; redrawing clears the window with exposures.
//
// The library's own display connection follows $DISPLAY, opens on first use
// and closes when the library is unloaded. Errors of its own requests (a bad
// window, say) are caught around them and dropped; errors of other
// connections go on to the handler that was installed before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pthread.h>

#include <cstring>

#include "gfx/window/platform.h"

namespace gfx::window {
namespace {

struct Xlib {
  decltype(&XOpenDisplay) openDisplay;
  decltype(&XCloseDisplay) closeDisplay;
  decltype(&XInternAtom) internAtom;
  decltype(&XGetWindowProperty) getWindowProperty;
  decltype(&XChangeProperty) changeProperty;
  decltype(&XDeleteProperty) deleteProperty;
  decltype(&XClearArea) clearArea;
  decltype(&XSync) sync;
  decltype(&XFree) free;
  decltype(&XSetErrorHandler) setErrorHandler;
};

// Everything below is guarded by `lock`.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
void* libX11 = nullptr;  // our reference, which keeps it loaded
Xlib x{};
bool bound = false;
Display* display = nullptr;
Atom opacityAtom = None;
XErrorHandler hostHandler = nullptr;

int on_error(Display* d, XErrorEvent* e) {
  if (d == display) return 0;  // ours: errors are not reported
  return hostHandler != nullptr ? hostHandler(d, e) : 0;
}

// Runs `requests` on the library's connection, if it can be had, with our
// errors caught, and waits until the server has taken them all.
template <class F>
void with_display(F requests) {
  pthread_mutex_lock(&lock);
  if (bound && display == nullptr) {
    display = x.openDisplay(nullptr);
    if (display != nullptr) opacityAtom = x.internAtom(display, "_NET_WM_WINDOW_OPACITY", False);
  }
  if (display != nullptr) {
    hostHandler = x.setErrorHandler(on_error);
    requests(display);
    x.sync(display, False);
    x.setErrorHandler(hostHandler);
  }
  pthread_mutex_unlock(&lock);
}

bool has_opacity(Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = x.getWindowProperty(d, w, opacityAtom, 0, 1, False, AnyPropertyType, &type,
                                         &format, &items, &after, &data);
  if (data != nullptr) x.free(data);
  return status == Success && type != None;
}

void set_opacity(Display* d, Window w, unsigned long value) {
  x.changeProperty(d, w, opacityAtom, XA_CARDINAL, 32, PropModeReplace,
                   reinterpret_cast<unsigned char*>(&value), 1);
}

void* find_module(const char* name) {
  if (std::strcmp(name, "USER32") != 0) return nullptr;
  void* handle = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  pthread_mutex_lock(&lock);
  if (libX11 == nullptr) {
    libX11 = handle;
  } else {
    dlclose(handle);  // one reference is enough
    handle = libX11;
  }
  pthread_mutex_unlock(&lock);
  return handle;
}

int32_t set_layered_attributes(GFXWindow window, uint32_t, uint8_t alpha, uint32_t flags) {
  if ((flags & LWA_ALPHA) == 0) return 0;
  with_display([&](Display* d) { set_opacity(d, Window(window), alpha * 0x01010101ul); });
  return 1;
}

template <class T>
bool bind(void* module, const char* name, T& fn) {
  fn = reinterpret_cast<T>(dlsym(module, name));
  return fn != nullptr;
}

SetLayeredAttributes find_function(void* module, const char* name) {
  if (std::strcmp(name, "SetLayeredWindowAttributes") != 0) return nullptr;
  Xlib found{};
  const bool all = bind(module, "XOpenDisplay", found.openDisplay) &&
                   bind(module, "XCloseDisplay", found.closeDisplay) &&
                   bind(module, "XInternAtom", found.internAtom) &&
                   bind(module, "XGetWindowProperty", found.getWindowProperty) &&
                   bind(module, "XChangeProperty", found.changeProperty) &&
                   bind(module, "XDeleteProperty", found.deleteProperty) &&
                   bind(module, "XClearArea", found.clearArea) &&
                   bind(module, "XSync", found.sync) && bind(module, "XFree", found.free) &&
                   bind(module, "XSetErrorHandler", found.setErrorHandler);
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
    with_display([&](Display* d) { style = has_opacity(d, Window(window)) ? WS_EX_LAYERED : 0; });
  return style;
}

void set_style(GFXWindow window, int32_t index, uint32_t style) {
  if (index != GWL_EXSTYLE) return;
  with_display([&](Display* d) {
    const bool layered = has_opacity(d, Window(window));
    if ((style & WS_EX_LAYERED) == 0 && layered) x.deleteProperty(d, Window(window), opacityAtom);
    // A window that becomes layered starts fully opaque until its opacity is set.
    if ((style & WS_EX_LAYERED) != 0 && !layered) set_opacity(d, Window(window), 0xFFFFFFFFul);
  });
}

void redraw(GFXWindow window, uint32_t) {
  with_display([&](Display* d) { x.clearArea(d, Window(window), 0, 0, 0, 0, True); });
}

// Closes the connection and lets go of libX11 when the library is unloaded.
// Our reference keeps libX11 loaded until then, so the call is safe.
struct Teardown {
  ~Teardown() {
    pthread_mutex_lock(&lock);
    if (display != nullptr) x.closeDisplay(display);
    display = nullptr;
    if (libX11 != nullptr) dlclose(libX11);
    libX11 = nullptr;
    bound = false;
    pthread_mutex_unlock(&lock);
  }
} teardown;

const Platform platform{find_module, find_function, get_style, set_style, redraw};

}  // namespace

const Platform& system_platform() { return platform; }

}  // namespace gfx::window
