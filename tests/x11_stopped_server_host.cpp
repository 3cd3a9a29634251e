// SPDX-License-Identifier: MIT
// The X server stops answering: the host starts its own Xvfb, stops it
// (SIGSTOP) for five seconds, and calls from four threads all the while,
// through several of the library's retry intervals. No call may wait for the
// server to go on: each returns within a second (the library gives a server
// a tenth of a second). Once the server goes on (SIGCONT) and the retry
// interval is past, a call sets the opacity again.
//   open:  the library's connection is open when the server stops;
//   fresh: the library's first call comes while it is stopped.
// Usage: x11_stopped_server_host XVFB open|fresh
#include <gfx/gfx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "x11 stopped server host: %s\n", what);
    ++failures;
  }
}

// Calls from `threads` threads, each pausing 50 ms between calls, until
// `until`; returns the slowest call in ms and how many there were.
double slowest_call_until(Window w, int threads, Clock::time_point until, int& calls) {
  std::vector<double> slowest(static_cast<size_t>(threads));
  std::vector<int> made(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int i = 0; Clock::now() < until; ++i) {
        const auto start = Clock::now();
        GFXSetLayerAlpha(w, (i * 16 + t) & 0xFF);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        slowest[size_t(t)] = std::max(slowest[size_t(t)], ms);
        ++made[size_t(t)];
        std::this_thread::sleep_for(milliseconds(50));
      }
    });
  for (auto& t : pool) t.join();
  calls = 0;
  for (int n : made) calls += n;
  return *std::max_element(slowest.begin(), slowest.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const bool open = std::strcmp(argv[2], "open") == 0;

  xvfb::Server server = xvfb::start(argv[1]);
  Display* d = server.pid >= 0 ? XOpenDisplay(nullptr) : nullptr;
  if (!d) {
    std::fprintf(stderr, "x11 stopped server host: Xvfb did not start\n");
    xvfb::kill(server);
    return 1;
  }
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 32, 32, 0, 0, 0);
  XSync(d, False);
  if (open) {
    GFXSetLayerAlpha(w, 64);
    check(xvfb::opacity_of(d, w) == 0x40404040L, "opacity 64 did not reach the server");
  }

  kill(server.pid, SIGSTOP);
  const auto stopped = Clock::now();
  // The server goes on after five seconds whatever the calls do.
  std::thread resume([&] {
    std::this_thread::sleep_until(stopped + milliseconds(5000));
    kill(server.pid, SIGCONT);
  });
  int calls = 0;
  const double slowest = slowest_call_until(w, 4, stopped + milliseconds(4800), calls);
  resume.join();
  std::printf("x11 stopped server host: %d calls while stopped, the slowest %.1f ms\n", calls,
              slowest);
  check(slowest < 1000, "a call waited a second or more for the stopped server");

  // Past the retry interval, the server is used again. A machine so loaded
  // that a call misses the server's tenth of a second gets two more tries.
  bool set = false;
  for (int attempt = 0; attempt < 3 && !set; ++attempt) {
    std::this_thread::sleep_for(milliseconds(1200));
    GFXSetLayerAlpha(w, 200);
    set = xvfb::opacity_of(d, w) == 0xC8C8C8C8L;
    if (!set) std::printf("x11 stopped server host: try %d after the stop missed\n", attempt + 1);
  }
  check(set, "opacity 200 did not reach the server after it went on");

  XDestroyWindow(d, w);
  XCloseDisplay(d);
  xvfb::kill(server);
  if (failures == 0) std::printf("x11 stopped server host: ok\n");
  return failures != 0;
}
