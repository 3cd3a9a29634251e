// SPDX-License-Identifier: MIT
// The X server goes away while the library holds a connection to it: the
// host starts its own Xvfb, sets an opacity through the library, and kills
// that server. The library's next call ("call") does nothing and returns, a
// server that $DISPLAY names later is used after a second, and the host
// unloads the library ("unload") or just returns from main ("exit") with
// status 0. "quiet" makes no call after the loss.
// Usage: x11_lost_server_host LIBRARY XVFB call|quiet unload|exit
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "x11 lost server host: %s\n", what);
    ++failures;
  }
}

struct Server {
  pid_t pid = -1;
  int number = -1;
};

// Starts Xvfb on a free display, waits until it takes connections and points
// $DISPLAY at it.
Server start_xvfb(const char* xvfb) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl(xvfb, xvfb, "-displayfd", fd.c_str(), "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  char text[16] = {};
  size_t got = 0;
  for (ssize_t n;
       got < sizeof text - 1 && (n = read(fds[0], text + got, sizeof text - 1 - got)) > 0;)
    got += size_t(n);
  close(fds[0]);
  if (pid < 0 || got == 0) return {};
  const Server server{pid, std::atoi(text)};
  setenv("DISPLAY", (":" + std::to_string(server.number)).c_str(), 1);
  return server;
}

void stop(Server& s) {
  kill(s.pid, SIGKILL);
  waitpid(s.pid, nullptr, 0);
  s.pid = -1;
}

long opacity_of(Display* d, Window w) {
  const Atom atom = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
          Success &&
      type == XA_CARDINAL && n == 1)
    value = long(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul);
  if (data) XFree(data);
  return value;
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

  Server server = start_xvfb(argv[2]);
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
  check(opacity_of(lost, w) == 0x40404040L, "opacity 64 did not reach the server");
  stop(server);

  if (callAgain) {
    set_alpha(w, 32);  // nothing to reach: returns, and the host goes on
    // Another server, on a display of its own: the number of the one
    // killed may be taken by a server of another test by now.
    Server again = start_xvfb(argv[2]);
    Display* d = again.pid >= 0 ? XOpenDisplay(nullptr) : nullptr;
    check(d != nullptr, "no second server");
    if (d) {
      const Window w2 = make_window(d);
      // Past the second in which a lost connection is not tried again.
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      set_alpha(w2, 128);
      check(opacity_of(d, w2) == 0x80808080L, "no new connection to the second server");
      XCloseDisplay(d);
    }
    // The library is left holding a connection to a server that is gone.
    if (again.pid >= 0) stop(again);
  }

  if (unload) {
    dlclose(lib);
    check(dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) == nullptr, "the library is still loaded");
  }
  if (failures == 0) std::printf("x11 lost server host: ok\n");
  return failures != 0;
}
