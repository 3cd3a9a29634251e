// SPDX-License-Identifier: MIT
// Displays the library cannot use, none of which may stall or end the host.
//   name:   $DISPLAY names a host that does not resolve;
//   hangup: a listener on the display's socket takes each connection and,
//           a while later, closes it without a word. It counts them.
// After one failed attempt the calls return at once (well within 10 ms),
// and the display is tried again only a second later.
//   deaf:   a server that answers until the host stops it reading. The
//           library's next write fails with SIGPIPE, which must neither end
//           the host nor change its signal mask.
// Usage: x11_unreachable_host name|hangup|deaf
#include <X11/Xlib.h>
#include <gfx/gfx.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "fake_x_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr GFXWindow kWindow = 0x200001;
int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "x11 unreachable host: %s\n", what);
    ++failures;
  }
}

// The times of `n` calls, in milliseconds, shortest first.
std::vector<double> times_of(int n) {
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    const auto start = Clock::now();
    GFXSetLayerAlpha(kWindow, i & 0xFF);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times;
}

void unreachable(bool hangup) {
  std::atomic<int> accepted{0};
  if (hangup) {
    const int listener = fakex::listen_as_display();
    check(listener >= 0, "no free display number");
    std::thread([listener, &accepted] {
      for (int c; (c = accept(listener, nullptr, nullptr)) >= 0;) {
        ++accepted;
        std::this_thread::sleep_for(milliseconds(100));
        close(c);
      }
    }).detach();  // blocked in accept until the process ends
  } else {
    setenv("DISPLAY", "nonexistent.invalid:0", 1);
  }

  GFXSetLayerAlpha(kWindow, 128);  // the attempt: as long as it takes
  const auto failed = Clock::now();
  // Each of these would make an attempt of its own without the memo. The
  // median stands for them, so that a thread preempted on a busy machine
  // does not count as an attempt.
  const std::vector<double> times = times_of(21);
  std::printf("x11 unreachable host: later calls took %.3f ms (median), %.3f ms (slowest)\n",
              times[times.size() / 2], times.back());
  check(times[times.size() / 2] < 10, "calls after the failed attempt took 10 ms or more");
  if (hangup) {
    check(accepted == 1, "the display was tried again within the second");
    std::this_thread::sleep_for(milliseconds(1100) - (Clock::now() - failed));
    GFXSetLayerAlpha(kWindow, 128);
    check(accepted == 2, "the display was not tried again after a second");
  }
}

bool pipe_signal_in(const sigset_t& set) { return sigismember(&set, SIGPIPE) == 1; }

void deaf() {
  const int listener = fakex::listen_as_display();
  check(listener >= 0, "no free display number");
  fakex::Server served;
  std::thread server(fakex::serve, listener, std::ref(served));
  GFXSetLayerAlpha(kWindow, 128);
  check(served.lastValue == 0x80808080u, "opacity 128 did not reach the server");

  const int client = served.client;
  shutdown(client, SHUT_RD);  // still open, but any write to it fails
  server.join();
  GFXSetLayerAlpha(kWindow, 64);  // ends the host if SIGPIPE gets through
  GFXSetLayerAlpha(kWindow, 32);
  sigset_t mask, pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigpending(&pending);
  check(!pipe_signal_in(mask), "SIGPIPE was left blocked");
  check(!pipe_signal_in(pending), "SIGPIPE was left pending");
  close(client);
  close(listener);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  XInitThreads();  // the library looks for the host's own X libraries: use them
  if (std::strcmp(argv[1], "deaf") == 0)
    deaf();
  else
    unreachable(std::strcmp(argv[1], "hangup") == 0);
  if (failures == 0) std::printf("x11 unreachable host: ok\n");
  return failures != 0;
}
