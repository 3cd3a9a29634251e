// SPDX-License-Identifier: MIT
// A host with its own X11 connection and window: the library's opacity
// reaches the server as _NET_WM_WINDOW_OPACITY, 256 removes it, a bad window
// does not end the host, the host's own errors still reach its handler, and
// host threads that swap error handlers while the library works find the
// handlers they set; calls from eight threads at once each take effect, in
// order. Run under an X server (xvfb-run).
#include <gfx/gfx.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "xvfb.h"

namespace {

int failures = 0;
int hostErrors = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "x11 host: %s\n", what);
    ++failures;
  }
}

int host_handler(Display*, XErrorEvent*) {
  ++hostErrors;
  return 0;
}

int other_handler(Display*, XErrorEvent*) { return 0; }

// Threads of the host put a handler of their own in place and take it away
// again, under the host's own lock, while the library works on another
// thread: each swap must return what the host set before it.
int lost_handlers(Display* d, Window w) {
  std::atomic<bool> done{false};
  std::atomic<int> lost{0};
  std::mutex hostLock;
  std::vector<std::thread> swappers;
  for (int t = 0; t < 2; ++t)
    swappers.emplace_back([&] {
      while (!done) {
        std::lock_guard<std::mutex> hold(hostLock);
        if (XSetErrorHandler(other_handler) != host_handler) ++lost;
        if (XSetErrorHandler(host_handler) != other_handler) ++lost;
      }
    });
  for (int i = 0; i < 3000; ++i) {
    GFXSetLayerAlpha(w, i % 300);     // 256 among them
    GFXSetLayerAlpha(0x7FFFFFF0, i);  // and an error of the library's own
  }
  done = true;
  for (auto& t : swappers) t.join();
  XSync(d, False);
  return lost;
}

// Eight threads call at once, 500 times each, on a window of their own and
// on one that they share: every own window ends with its thread's last
// opacity, and the shared one with the last opacity of one of the threads.
// Thread t sets t + 8i, so that every opacity names its thread.
void calls_from_threads(Display* d, Window shared) {
  constexpr int kThreads = 8, kCalls = 500;
  const auto opacity = [](int t, int i) { return (t + kThreads * i) % 256; };
  std::vector<Window> own;
  for (int t = 0; t < kThreads; ++t)
    own.push_back(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0));
  XSync(d, False);
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      for (int i = 0; i < kCalls; ++i) {
        GFXSetLayerAlpha(own[size_t(t)], opacity(t, i));
        GFXSetLayerAlpha(shared, opacity(t, i));
      }
    });
  for (auto& t : pool) t.join();
  int wrong = 0;
  bool sharedIsALast = false;
  for (int t = 0; t < kThreads; ++t) {
    const long last = opacity(t, kCalls - 1) * 0x01010101L;
    wrong += xvfb::opacity_of(d, own[size_t(t)]) != last;
    sharedIsALast = sharedIsALast || xvfb::opacity_of(d, shared) == last;
    XDestroyWindow(d, own[size_t(t)]);
  }
  if (wrong != 0) std::fprintf(stderr, "x11 host: %d windows without their last opacity\n", wrong);
  check(wrong == 0, "a thread's last call did not leave its opacity on its window");
  check(sharedIsALast, "the shared window does not have the last opacity of any thread");
}

}  // namespace

int main() {
  XInitThreads();  // the handler swaps below come from several threads
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11 host: no X server\n");
    return 1;
  }
  XSetErrorHandler(host_handler);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 48, 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);

  GFXSetLayerAlpha(w, 128);
  check(xvfb::opacity_of(d, w) == 0x80808080L, "opacity 128 is not 0x80808080");
  GFXSetLayerAlpha(w, 511);
  check(xvfb::opacity_of(d, w) == 0xFFFFFFFFL, "opacity 511 is not 0xFFFFFFFF");
  GFXSetLayerAlpha(w, 0);
  check(xvfb::opacity_of(d, w) == 0, "opacity 0 is not 0");
  GFXSetLayerAlpha(w, 256);
  check(xvfb::opacity_of(d, w) == -1, "256 did not remove the property");
  GFXSetLayerAlpha(w, 256);  // already opaque: nothing to remove
  check(xvfb::opacity_of(d, w) == -1, "a second 256 brought the property back");

  // A window that does not exist: no error reaches the host, nothing ends.
  GFXSetLayerAlpha(0x7FFFFFF0, 77);
  XSync(d, False);
  check(hostErrors == 0, "the library's own error reached the host");
  // The host's own errors still reach its handler.
  XMapWindow(d, 0x7FFFFFF0);
  XSync(d, False);
  check(hostErrors == 1, "the host's error did not reach its handler");

  const int lost = lost_handlers(d, w);
  if (lost != 0) std::fprintf(stderr, "x11 host: %d handler swaps found another's handler\n", lost);
  check(lost == 0, "the host's error handlers were replaced");
  XMapWindow(d, 0x7FFFFFF0);
  XSync(d, False);
  check(hostErrors == 2, "after the swaps, the host's error did not reach its handler");

  calls_from_threads(d, w);

  XDestroyWindow(d, w);
  XCloseDisplay(d);
  if (failures == 0) std::printf("x11 host: ok\n");
  return failures != 0;
}
