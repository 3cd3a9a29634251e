#include "scripted_rand.h"

namespace gfxtest {
ScriptedRand& scripted_rand() {
  static ScriptedRand r;
  return r;
}
}  // namespace gfxtest

extern "C" int rand(void) {
  auto& r = gfxtest::scripted_rand();
  ++r.calls;
  if (!r.script.empty()) {
    const int v = r.script.front();
    r.script.pop_front();
    return v;
  }
  r.state = r.state * 1103515245u + 12345u;
  return int((r.state >> 16) & 0x7FFF);
}
