/* SPDX-License-Identifier: MIT */
// Fenced buffers: memory with a page that faults on any touch directly
// before or directly after it, so that a read or write of even one byte
// outside the buffer ends the test where it happens, in every build (not
// only under the sanitizers). A buffer can lie flush against one guard page
// only; the bytes between it and the other guard page are filled with a
// pattern that `intact` checks, so writes on that side still show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace gfxtest {

enum class Flush { After, Before };  // the guard page the buffer touches

class Fenced {
 public:
  Fenced(size_t bytes, Flush flush) : bytes_(bytes) {
    const size_t page = page_size();
    inner_ = (bytes + page - 1) / page * page;
    if (inner_ == 0) inner_ = page;
    total_ = inner_ + 2 * page;
#ifdef _WIN32
    base_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    if (base_ == nullptr || !VirtualProtect(base_, page, PAGE_NOACCESS, &old) ||
        !VirtualProtect(base_ + page + inner_, page, PAGE_NOACCESS, &old))
      std::abort();
#else
    void* p = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    base_ = static_cast<unsigned char*>(p);
    if (mprotect(base_, page, PROT_NONE) != 0 ||
        mprotect(base_ + page + inner_, page, PROT_NONE) != 0)
      std::abort();
#endif
    unsigned char* inner = base_ + page;
    std::memset(inner, kPattern, inner_);
    data_ = flush == Flush::After ? inner + inner_ - bytes : inner;
  }
  ~Fenced() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, total_);
#endif
  }
  Fenced(const Fenced&) = delete;
  Fenced& operator=(const Fenced&) = delete;

  unsigned char* bytes() const { return data_; }
  uint32_t* pixels() const { return reinterpret_cast<uint32_t*>(data_); }
  size_t size() const { return bytes_; }

  // The buffer's contents, and a fill.
  void put(const void* src) { std::memcpy(data_, src, bytes_); }
  void fill(uint32_t v) {
    for (size_t i = 0; i < bytes_ / 4; ++i) std::memcpy(data_ + 4 * i, &v, 4);
  }

  // True when nothing was written between the buffer and the far guard page.
  bool intact() const {
    const unsigned char* inner = base_ + page_size();
    for (const unsigned char* p = inner; p < inner + inner_; ++p)
      if ((p < data_ || p >= data_ + bytes_) && *p != kPattern) return false;
    return true;
  }

  static size_t page_size() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return size_t(sysconf(_SC_PAGESIZE));
#endif
  }

 private:
  static constexpr unsigned char kPattern = 0xA5;
  size_t bytes_, inner_ = 0, total_ = 0;
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
};

}  // namespace gfxtest
