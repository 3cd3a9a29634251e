// SPDX-License-Identifier: MIT
// Just enough of an X server for the library's requests, little-endian, on
// a display number of the host's own: it takes one client, answers it until
// it reads end of file, and records what the client set. Its replies can be
// made to come late.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakex {

// Listens on the abstract socket where X clients look first for a local
// display, on the first free display number; sets $DISPLAY to it.
inline int listen_as_display() {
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

inline bool read_all(int fd, void* to, size_t n) {
  for (auto* p = static_cast<uint8_t*>(to); n > 0;) {
    const ssize_t got = read(fd, p, n);
    if (got <= 0) return false;
    p += got, n -= size_t(got);
  }
  return true;
}

inline void put16(uint8_t* p, unsigned v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

inline uint32_t get32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

struct Server {
  std::atomic<int> client{-1};          // the connection, once accepted
  std::atomic<uint32_t> lastValue{0};   // of the last ChangeProperty
  std::atomic<int> replyDelayMs{0};     // how late each reply leaves, from its request
  std::atomic<bool> clientGone{false};  // reading from the client has ended
  std::mutex m;
  std::vector<uint32_t> values;  // of every ChangeProperty, in order; under m

  std::vector<uint32_t> values_set() {
    const std::lock_guard<std::mutex> hold(m);
    return values;
  }
};

// Sends the replies in order, each when it is due, until told to stop.
class Replies {
 public:
  explicit Replies(int fd) : fd_(fd), writer_([this] { run(); }) {}
  ~Replies() {
    {
      const std::lock_guard<std::mutex> hold(m_);
      stop_ = true;
    }
    more_.notify_all();
    writer_.join();
  }
  void send(const uint8_t (&reply)[32], int delayMs) {
    Due due{std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), {}};
    std::memcpy(due.bytes, reply, sizeof reply);
    const std::lock_guard<std::mutex> hold(m_);
    queue_.push_back(due);
    more_.notify_all();
  }

 private:
  struct Due {
    std::chrono::steady_clock::time_point at;
    uint8_t bytes[32];
  };
  void run() {
    std::unique_lock<std::mutex> hold(m_);
    for (;;) {
      more_.wait(hold, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const Due due = queue_.front();
      queue_.pop_front();
      hold.unlock();
      std::this_thread::sleep_until(due.at);
      const bool sent =
          ::send(fd_, due.bytes, sizeof due.bytes, MSG_NOSIGNAL) == ssize_t(sizeof due.bytes);
      hold.lock();
      if (!sent) stop_ = true, queue_.clear();
    }
  }
  const int fd_;
  std::mutex m_;
  std::condition_variable more_;
  std::deque<Due> queue_;
  bool stop_ = false;
  std::thread writer_;
};

// Accepts one client on `listener` and answers it until it reads end of
// file: the connection setup, InternAtom, GetProperty and GetInputFocus.
inline void serve(int listener, Server& s) {
  const int c = accept(listener, nullptr, nullptr);
  s.client = c;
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
  if (send(c, setup, sizeof setup, MSG_NOSIGNAL) != ssize_t(sizeof setup)) return;
  Replies replies(c);
  for (unsigned sequence = 1;; ++sequence) {
    uint8_t request[4], body[4096];
    if (!read_all(c, request, 4)) break;
    const size_t length = size_t(request[2] | request[3] << 8) * 4;
    if (length < 4 || length - 4 > sizeof body || !read_all(c, body, length - 4)) break;
    const uint8_t opcode = request[0];
    if (opcode == 18 && length >= 28) {  // ChangeProperty
      s.lastValue = get32(body + 20);
      const std::lock_guard<std::mutex> hold(s.m);
      s.values.push_back(get32(body + 20));
    }
    if (opcode == 16 || opcode == 20 || opcode == 43) {  // InternAtom, GetProperty, GetInputFocus
      uint8_t reply[32] = {1};
      put16(reply + 2, sequence);
      if (opcode == 16) reply[8] = 0x40;  // the atom: any number
      replies.send(reply, s.replyDelayMs);
    }
  }
  s.clientGone = true;
}

}  // namespace fakex
