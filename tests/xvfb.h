// SPDX-License-Identifier: MIT
// X servers of a host's own: Xvfb on a free display number, which $DISPLAY
// then names; and the opacity property as a host reads it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace xvfb {

struct Server {
  pid_t pid = -1;
  int number = -1;
};

// Starts the Xvfb at `path`, waits until it takes connections and points
// $DISPLAY at it. A pid of -1 when it did not start.
inline Server start(const char* path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl(path, path, "-displayfd", fd.c_str(), "-nolisten", "tcp", nullptr);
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

// Ends the server; a stopped one too.
inline void kill(Server& s) {
  if (s.pid < 0) return;
  ::kill(s.pid, SIGKILL);
  waitpid(s.pid, nullptr, 0);
  s.pid = -1;
}

// The window's _NET_WM_WINDOW_OPACITY, or -1 when it has none.
inline long opacity_of(Display* d, Window w) {
  const Atom atom = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
          Success &&
      type == XA_CARDINAL && n == 1)
    value = long(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul);  // 32 bits on the wire
  if (data) XFree(data);
  return value;
}

}  // namespace xvfb
