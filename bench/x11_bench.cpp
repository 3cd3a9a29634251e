// SPDX-License-Identifier: MIT
// How long single GFXSetLayerAlpha calls take while several threads make
// them at once, each on a window of its own, on an Xvfb of the program's own:
//   live:    every thread makes CALLS calls;
//   stopped: the server is stopped (SIGSTOP) for STOP seconds, and every
//            thread calls again and again until it goes on (SIGCONT);
//   again:   a second after that, as live.
// Prints each phase's number of calls, its median and slowest call, and on
// how many windows the thread's last call is in effect after it (a call that
// gives up on the server does nothing). A measurement, not a test: it takes
// STOP seconds and more.
// Usage: gfx_x11_bench [XVFB [THREADS [CALLS [STOP]]]]
#include <gfx/gfx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

int opacity(int thread, int call) { return (call * 37 + thread * 11) % 257; }  // 256 among them

struct Phase {
  std::vector<double> times;  // every call's, in ms, shortest first
  int inEffect = 0;           // windows that show their thread's last call
};

// One phase: `threads` threads start at once and each calls on its own
// window until `more(thread, calls made)` says no.
template <class More>
Phase phase(Display* d, const std::vector<Window>& windows, More more) {
  const int threads = int(windows.size());
  std::vector<int> made(windows.size());
  std::vector<std::vector<double>> times(static_cast<size_t>(threads));
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      std::vector<double>& own = times[size_t(t)];
      ++ready;
      while (ready < threads) std::this_thread::yield();
      int i = 0;
      for (; more(t, i); ++i) {
        const auto start = Clock::now();
        GFXSetLayerAlpha(windows[size_t(t)], opacity(t, i));
        own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      made[size_t(t)] = i;
    });
  for (auto& t : pool) t.join();
  Phase p;
  for (const auto& own : times) p.times.insert(p.times.end(), own.begin(), own.end());
  std::sort(p.times.begin(), p.times.end());
  for (int t = 0; t < threads; ++t) {
    if (made[size_t(t)] == 0) continue;
    const int last = opacity(t, made[size_t(t)] - 1);
    const long want = last == 256 ? -1 : long(last & 0xFF) * 0x01010101L;
    p.inEffect += xvfb::opacity_of(d, windows[size_t(t)]) == want;
  }
  return p;
}

void report(const char* name, const Phase& p, int threads) {
  if (p.times.empty()) return;
  std::printf(
      "%-8s %d threads, %7zu calls: median %9.3f ms, slowest %9.3f ms, last calls in effect on "
      "%d\n",
      name, threads, p.times.size(), p.times[p.times.size() / 2], p.times.back(), p.inEffect);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "Xvfb";
  const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  const int calls = argc > 3 ? std::atoi(argv[3]) : 2000;
  const double stop = argc > 4 ? std::atof(argv[4]) : 3.0;

  xvfb::Server server = xvfb::start(path);
  Display* d = server.pid >= 0 ? XOpenDisplay(nullptr) : nullptr;
  if (!d) {
    std::fprintf(stderr, "gfx_x11_bench: no Xvfb (%s)\n", path);
    xvfb::kill(server);
    return 1;
  }
  std::vector<Window> windows;
  for (int t = 0; t < threads; ++t)
    windows.push_back(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 48, 0, 0, 0));
  XSync(d, False);
  GFXSetLayerAlpha(windows[0], 128);  // the library's connection, opened outside the phases

  const auto live = [&](int, int i) { return i < calls; };
  report("live", phase(d, windows, live), threads);

  kill(server.pid, SIGSTOP);
  const auto until = Clock::now() + std::chrono::duration<double>(stop);
  std::thread resume([&] {
    std::this_thread::sleep_until(until);
    kill(server.pid, SIGCONT);
  });
  report("stopped", phase(d, windows, [&](int, int) { return Clock::now() < until; }), threads);
  resume.join();

  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the retry interval
  report("again", phase(d, windows, live), threads);
  GFXSetLayerAlpha(windows[0], 77);
  const long last = xvfb::opacity_of(d, windows[0]);
  std::printf("a last call of 77 left %#lx\n", last);

  XCloseDisplay(d);
  xvfb::kill(server);
  return last == 77L * 0x01010101L ? 0 : 1;
}
