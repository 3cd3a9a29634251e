// SPDX-License-Identifier: MIT
// Runs a program and watches, as another client of the same X server, the
// opacity property of every top-level window it creates. Passes when the
// program exits 0 and at least two different opacities were seen.
// demo_watch PROGRAM [ARGUMENT...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

namespace {

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a window may be gone already

// The window's opacity, or false when it has none (or is gone).
bool read_opacity(Display* d, Window w, Atom atom, unsigned long* value) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool ok = XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                     &after, &data) == Success &&
                  type == XA_CARDINAL && format == 32 && count == 1;
  if (ok) *value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul;
  if (data) XFree(data);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: demo_watch PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "demo_watch: no X server\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  const Atom opacity = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);  // watching before the program can create anything

  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    close(ConnectionNumber(d));
    execvp(argv[1], argv + 1);
    _exit(127);
  }

  std::set<unsigned long> seen;
  long changes = 0;
  int status = 0;
  bool running = true;
  while (true) {
    if (running && waitpid(child, &status, WNOHANG) == child) {
      running = false;
      XSync(d, False);  // every event of the run is queued now
    }
    if (!XPending(d)) {
      if (!running) break;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 20);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    unsigned long value = 0;
    if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(d)) {
      XSelectInput(d, e.xcreatewindow.window, PropertyChangeMask);
      if (read_opacity(d, e.xcreatewindow.window, opacity, &value)) seen.insert(value);
    } else if (e.type == PropertyNotify && e.xproperty.atom == opacity &&
               e.xproperty.state == PropertyNewValue) {
      ++changes;
      if (read_opacity(d, e.xproperty.window, opacity, &value)) seen.insert(value);
    }
  }
  XCloseDisplay(d);

  std::printf("demo_watch: %ld opacity changes, %zu different values seen\n", changes, seen.size());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("FAIL: the program did not exit with 0 (wait status %d)\n", status);
    return 1;
  }
  if (seen.size() < 2) {
    std::printf("FAIL: the opacity never changed\n");
    return 1;
  }
  return 0;
}
