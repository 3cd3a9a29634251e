// SPDX-License-Identifier: MIT
// The X server goes away while the library holds a connection to it: the
// host starts its own Xvfb, sets an opacity through the library, and kills
// that server. The library's next call ("call") does nothing and returns, a
// server that $DISPLAY names later is used after a second, and the host
// unloads the library ("unload") or just returns from main ("exit") with
// status 0. "quiet" makes no call after the loss.
// Usage: x11_lost_server_host LIBRARY XVFB call|quiet unload|exit
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "xvfb.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "x11 lost server host: %s\n", what);
    ++failures;
  }
}

Window make_window(Display* d) {
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 32, 32, 0, 0, 0);
  XSync(d, False);
  return w;
}

// The connection to the lost server: never used or closed again, since Xlib
// would end the process. Kept here, where it stays reachable.
Display* lost = nullptr;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const bool callAgain = std::strcmp(argv[3], "call") == 0;
  const bool unload = std::strcmp(argv[4], "unload") == 0;

  xvfb::Server server = xvfb::start(argv[2]);
  if (server.pid < 0) {
    std::fprintf(stderr, "x11 lost server host: Xvfb did not start\n");
    return 1;
  }
  lost = XOpenDisplay(nullptr);
  if (!lost) return 1;
  const Window w = make_window(lost);

  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) return 1;
  void (*set_alpha)(uintptr_t, int32_t);
  void* sym = dlsym(lib, "GFXSetLayerAlpha");
  if (!sym) return 1;
  std::memcpy(&set_alpha, &sym, sizeof set_alpha);

  set_alpha(w, 64);
  check(xvfb::opacity_of(lost, w) == 0x40404040L, "opacity 64 did not reach the server");
  xvfb::kill(server);

  if (callAgain) {
    set_alpha(w, 32);  // nothing to reach: returns, and the host goes on
    // Another server, on a display of its own: the number of the one
    // killed may be taken by a server of another test by now.
    xvfb::Server again = xvfb::start(argv[2]);
    Display* d = again.pid >= 0 ? XOpenDisplay(nullptr) : nullptr;
    check(d != nullptr, "no second server");
    if (d) {
      const Window w2 = make_window(d);
      // Past the second in which a lost connection is not tried again.
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      set_alpha(w2, 128);
      check(xvfb::opacity_of(d, w2) == 0x80808080L, "no new connection to the second server");
      XCloseDisplay(d);
    }
    // The library is left holding a connection to a server that is gone.
    xvfb::kill(again);
  }

  if (unload) {
    dlclose(lib);
    check(dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) == nullptr, "the library is still loaded");
  }
  if (failures == 0) std::printf("x11 lost server host: ok\n");
  return failures != 0;
}
