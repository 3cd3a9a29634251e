/* SPDX-License-Identifier: MIT */
// A rand that the library's calls reach in place of the C runtime's (the
// executable's own on ELF systems, a patched import on Windows): it hands
// out scripted values first, then a fixed sequence, and counts the calls.
// Threads may draw at once, and a thread can collect the values it drew.
#pragma once

#include <deque>
#include <vector>

namespace gfxtest {

struct ScriptedRand {
  std::deque<int> script;
  long calls = 0;
  unsigned state = 12345;
};
ScriptedRand& scripted_rand();

// Collects the values drawn on the thread that makes it, while it lives.
class DrawLog {
 public:
  DrawLog();
  ~DrawLog();
  DrawLog(const DrawLog&) = delete;
  DrawLog& operator=(const DrawLog&) = delete;
  const std::vector<int>& values() const { return values_; }

 private:
  std::vector<int> values_;
};

// Scripts the next values and zeroes the call count.
inline void script_rand(const std::vector<int>& values) {
  scripted_rand().script.assign(values.begin(), values.end());
  scripted_rand().calls = 0;
}

}  // namespace gfxtest
