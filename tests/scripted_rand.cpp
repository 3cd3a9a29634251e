// SPDX-License-Identifier: MIT
#include "scripted_rand.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include "win_iat.h"
#endif

namespace gfxtest {
ScriptedRand& scripted_rand() {
  static ScriptedRand r;
  return r;
}

namespace {
std::mutex drawing;
thread_local std::vector<int>* drawLog = nullptr;

int next_value() {
  const std::lock_guard<std::mutex> hold(drawing);
  auto& r = scripted_rand();
  ++r.calls;
  if (!r.script.empty()) {
    const int v = r.script.front();
    r.script.pop_front();
    return v;
  }
  r.state = r.state * 1103515245u + 12345u;
  return int((r.state >> 16) & 0x7FFF);
}

int scripted_draw() {
  const int v = next_value();
  if (drawLog != nullptr) drawLog->push_back(v);
  return v;
}

#ifdef _WIN32
// gfx.dll imports rand from the C runtime: its import slot is pointed here
// before any test runs. Without that the noise tests would be meaningless.
struct StandIn {
  StandIn() {
    HMODULE gfx = GetModuleHandleA("gfx.dll");
    if (gfx == nullptr ||
        gfxtest_patch_import(gfx, "msvcrt.dll", "rand", reinterpret_cast<void*>(&scripted_draw)) ==
            nullptr) {
      std::fputs("scripted rand: gfx.dll's import of rand not found\n", stderr);
      std::abort();
    }
  }
} standIn;
#endif
}  // namespace

DrawLog::DrawLog() { drawLog = &values_; }
DrawLog::~DrawLog() { drawLog = nullptr; }
}  // namespace gfxtest

#ifndef _WIN32
// The executable's own rand, which the library's calls reach in place of the
// C runtime's.
extern "C" int rand(void) { return gfxtest::scripted_draw(); }
#endif
