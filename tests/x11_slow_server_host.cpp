// SPDX-License-Identifier: MIT
// A server that answers every request 50 ms late, well within the tenth of
// a second that the library gives a call. Eight threads call at once, each
// on a window of its own, three times over: no call may wait for another's
// reply before it sends its own, so every call takes effect, and the
// connection, never given up, is the one the first call opened.
// Usage: x11_slow_server_host
#include <X11/Xlib.h>
#include <gfx/gfx.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "fake_x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr GFXWindow kWindow = 0x200001;
constexpr int kThreads = 8;
int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "x11 slow server host: %s\n", what);
    ++failures;
  }
}

bool has(const std::vector<uint32_t>& values, uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// One call on each thread, all at once: thread t sets opacity `base + t` on
// window kWindow + t. Returns the slowest call in ms.
double calls_at_once(int base) {
  std::atomic<int> ready{0};
  std::vector<double> times(kThreads);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      const auto start = Clock::now();
      GFXSetLayerAlpha(kWindow + GFXWindow(t), base + t);
      times[size_t(t)] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    });
  for (auto& t : pool) t.join();
  return *std::max_element(times.begin(), times.end());
}

}  // namespace

int main() {
  XInitThreads();  // the library looks for the host's own X libraries: use them
  const int listener = fakex::listen_as_display();
  check(listener >= 0, "no free display number");
  fakex::Server served;
  std::thread server(fakex::serve, listener, std::ref(served));

  GFXSetLayerAlpha(kWindow, 1);  // opens the connection, with prompt replies
  check(has(served.values_set(), 0x01010101u), "opacity 1 did not reach the server");

  served.replyDelayMs = 50;
  for (int base : {10, 40, 70}) {
    const double slowest = calls_at_once(base);
    std::printf("x11 slow server host: %d calls at once, the slowest %.1f ms\n", kThreads, slowest);
    const std::vector<uint32_t> values = served.values_set();
    int missing = 0;
    for (int t = 0; t < kThreads; ++t) missing += !has(values, uint32_t(base + t) * 0x01010101u);
    if (missing != 0) std::fprintf(stderr, "x11 slow server host: %d calls missing\n", missing);
    check(missing == 0, "calls at once on a slow server did not all reach it");
  }
  check(!served.clientGone, "the library gave the slow server's connection up");

  shutdown(served.client, SHUT_RDWR);  // ends the server's reading
  server.join();
  close(listener);
  if (failures == 0) std::printf("x11 slow server host: ok\n");
  return failures != 0;
}
