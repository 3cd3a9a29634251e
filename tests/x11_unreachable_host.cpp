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
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

// Listens on the abstract socket where X clients look first for a local
// display, on the first free display number; sets $DISPLAY to it.
int listen_as_display() {
  for (int number = 600; number < 1000; ++number) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(addr.sun_path + 1, name.data(), name.size());  // sun_path[0] == 0: abstract
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), size) == 0 && listen(fd, 8) == 0) {
      setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
      return fd;
    }
    close(fd);
  }
  return -1;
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
    const int listener = listen_as_display();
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

bool read_all(int fd, void* to, size_t n) {
  for (auto* p = static_cast<uint8_t*>(to); n > 0;) {
    const ssize_t got = read(fd, p, n);
    if (got <= 0) return false;
    p += got, n -= size_t(got);
  }
  return true;
}

void put16(uint8_t* p, unsigned v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Just enough of an X server for the library's requests, little-endian:
// accepts one client and answers it until it reads end of file. Records the
// value of the last ChangeProperty.
void serve(int listener, std::atomic<int>& client, std::atomic<uint32_t>& lastValue) {
  const int c = accept(listener, nullptr, nullptr);
  client = c;
  uint8_t head[12];
  if (c < 0 || !read_all(c, head, sizeof head)) return;
  const size_t authName = head[6] | head[7] << 8, authData = head[8] | head[9] << 8;
  uint8_t skip[1024];
  if (!read_all(c, skip, (authName + 3) / 4 * 4 + (authData + 3) / 4 * 4)) return;
  uint8_t setup[40] = {1};                               // success, no vendor, screens or formats
  put16(setup + 2, 11);                                  // protocol 11.0
  put16(setup + 6, 8);                                   // 32 bytes after the first 8
  setup[15] = 0x02;                                      // resource ids from 0x02000000
  setup[16] = 0xFF, setup[17] = 0xFF, setup[18] = 0x1F;  // under the mask 0x001FFFFF
  put16(setup + 26, 0xFFFF);                             // maximum request length
  if (write(c, setup, sizeof setup) != ssize_t(sizeof setup)) return;
  for (unsigned sequence = 1;; ++sequence) {
    uint8_t request[4], body[4096];
    if (!read_all(c, request, 4)) return;
    const size_t length = size_t(request[2] | request[3] << 8) * 4;
    if (length < 4 || length - 4 > sizeof body || !read_all(c, body, length - 4)) return;
    const uint8_t opcode = request[0];
    if (opcode == 18 && length >= 28) lastValue = get32(body + 20);  // ChangeProperty
    if (opcode == 16 || opcode == 20 || opcode == 43) {  // InternAtom, GetProperty, GetInputFocus
      uint8_t reply[32] = {1};
      put16(reply + 2, sequence);
      if (opcode == 16) reply[8] = 0x40;  // the atom: any number
      if (write(c, reply, sizeof reply) != ssize_t(sizeof reply)) return;
    }
  }
}

bool pipe_signal_in(const sigset_t& set) { return sigismember(&set, SIGPIPE) == 1; }

void deaf() {
  const int listener = listen_as_display();
  check(listener >= 0, "no free display number");
  std::atomic<int> client{-1};
  std::atomic<uint32_t> lastValue{0};
  std::thread server(serve, listener, std::ref(client), std::ref(lastValue));
  GFXSetLayerAlpha(kWindow, 128);
  check(lastValue == 0x80808080u, "opacity 128 did not reach the server");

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
