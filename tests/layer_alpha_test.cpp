// SPDX-License-Identifier: MIT
// Layered-window opacity over a recording platform: the order and values of
// the calls, the commit that ends every call that reached the window calls,
// and the caching of the look-up.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gfx/window/platform.h"

namespace {

using namespace gfx::window;

struct Recorder {
  std::vector<std::string> calls;
  bool moduleLoaded = true, functionPresent = true;
  uint32_t style = 0x00000100;  // some other extended style bit
  int moduleToken = 0;
};
Recorder rec;

std::string call(const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  return buf;
}

// Window handles are integers on one platform and pointers on another.
long id(GFXWindow w) { return long((uintptr_t)w); }
GFXWindow window(uintptr_t v) { return (GFXWindow)v; }

int32_t GFX_SYSTEM_CALL set_layered(GFXWindow w, uint32_t key, uint8_t alpha, uint32_t flags) {
  rec.calls.push_back(call("set_layered %ld key %ld alpha %ld flags %ld", id(w), long(key),
                           long(alpha), long(flags)));
  return 1;
}

const Platform recording{
    [](const char* name) -> void* {
      rec.calls.push_back(std::string("find_module ") + name);
      return rec.moduleLoaded ? &rec.moduleToken : nullptr;
    },
    [](void* module, const char* name) -> SetLayeredAttributes {
      rec.calls.push_back(std::string("find_function ") + name +
                          (module == &rec.moduleToken ? "" : " in another module"));
      return rec.functionPresent ? set_layered : nullptr;
    },
    [](GFXWindow w, int32_t index) {
      rec.calls.push_back(call("get_style %ld %ld", id(w), index));
      return rec.style;
    },
    [](GFXWindow w, int32_t index, uint32_t style) {
      rec.calls.push_back(call("set_style %ld %ld 0x%lx", id(w), index, long(style)));
      rec.style = style;
    },
    [](GFXWindow w, uint32_t flags) {
      rec.calls.push_back(call("redraw %ld 0x%lx", id(w), long(flags)));
    },
    [] { rec.calls.push_back("commit"); },
};

using Calls = std::vector<std::string>;
const Calls kLookup = {"find_module USER32", "find_function SetLayeredWindowAttributes"};

class LayerAlpha : public ::testing::Test {
 protected:
  void SetUp() override { rec = Recorder{}; }
  Calls run(int32_t opacity, GFXWindow w = window(42)) {
    rec.calls.clear();
    set_layer_alpha(recording, cache_, w, opacity);
    return rec.calls;
  }
  LookupCache cache_;
};

TEST_F(LayerAlpha, OpacityValues) {
  const struct {
    int32_t opacity;
    long alpha;
  } cases[] = {{255, 255}, {0, 0}, {128, 128}, {257, 1}, {512, 0}, {-1, 255}};
  bool first = true;
  for (const auto& c : cases) {
    Calls want = first ? kLookup : Calls{};
    want.push_back("get_style 42 -20");
    want.push_back(call("set_style 42 -20 0x%lx", long(rec.style | WS_EX_LAYERED)));
    want.push_back(call("set_layered 42 key 0 alpha %ld flags 2", c.alpha));
    want.push_back("commit");
    EXPECT_EQ(run(c.opacity), want) << c.opacity;
    first = false;
  }
}

TEST_F(LayerAlpha, TwoFiftySixRemovesLayering) {
  rec.style = 0x00080100;
  EXPECT_EQ(run(256), (Calls{kLookup[0], kLookup[1], "get_style 42 -20", "set_style 42 -20 0x100",
                             "redraw 42 0x485", "commit"}));
}

TEST_F(LayerAlpha, MissingModuleIsRetried) {
  rec.moduleLoaded = false;
  EXPECT_EQ(run(100), (Calls{"find_module USER32"}));
  EXPECT_EQ(run(100), (Calls{"find_module USER32"}));
  rec.moduleLoaded = true;
  const Calls found = run(100);
  ASSERT_EQ(found.size(), 6u);
  EXPECT_EQ(Calls(found.begin(), found.begin() + 2), kLookup);
  EXPECT_EQ(run(100).size(), 4u) << "no look-up once found";
}

TEST_F(LayerAlpha, MissingFunctionIsNeverRetried) {
  rec.functionPresent = false;
  const uint32_t style = rec.style;
  EXPECT_EQ(run(100), kLookup);
  rec.functionPresent = true;
  EXPECT_EQ(run(100), Calls{});
  EXPECT_EQ(run(256), Calls{});
  EXPECT_EQ(rec.style, style);
}

// Two threads making their first calls at once, on one fresh cache, each on
// a window of its own. Each records the calls it makes; find_module is where
// a test makes them meet.
struct Meeting {
  std::mutex m;
  std::condition_variable changed;
  int inFindModule = 0;
  bool firstCallDone = false;
  // Thread 1 always finds the module; thread 2 finds it only if this is set.
  bool secondFindsModule = true;
  // Thread 2 answers only once thread 1's whole call is over; otherwise
  // each thread answers once both are inside find_module.
  bool secondWaitsForFirst = false;

  // Waits for `ready` (with a limit, so that an implementation that lets
  // only one thread look up stalls the test rather than hangs it).
  template <class F>
  void wait_for(std::unique_lock<std::mutex>& hold, F ready) {
    changed.wait_for(hold, std::chrono::seconds(10), ready);
  }
};
Meeting meet;
thread_local int threadNumber = 0;  // 1 or 2 on the two threads, 0 on the test's own
// The calls of the thread, kept by the thread itself: a thread_local with a
// destructor would be unsafe under MinGW, whose threads free such storage at
// exit in no fixed order with the destructors.
thread_local Calls* ownCalls = nullptr;

int32_t GFX_SYSTEM_CALL set_own_layered(GFXWindow w, uint32_t key, uint8_t alpha, uint32_t flags) {
  ownCalls->push_back(call("set_layered %ld key %ld alpha %ld flags %ld", id(w), long(key),
                           long(alpha), long(flags)));
  return 1;
}

const Platform meeting{
    [](const char* name) -> void* {
      ownCalls->push_back(std::string("find_module ") + name);
      std::unique_lock<std::mutex> hold(meet.m);
      ++meet.inFindModule;
      meet.changed.notify_all();
      if (threadNumber == 2 && meet.secondWaitsForFirst)
        meet.wait_for(hold, [] { return meet.firstCallDone; });
      else if (threadNumber != 0 && !meet.secondWaitsForFirst)
        meet.wait_for(hold, [] { return meet.inFindModule >= 2; });
      const bool found = threadNumber != 2 || meet.secondFindsModule;
      return found ? &rec.moduleToken : nullptr;
    },
    [](void* module, const char* name) -> SetLayeredAttributes {
      ownCalls->push_back(std::string("find_function ") + name +
                          (module == &rec.moduleToken ? "" : " in another module"));
      return set_own_layered;
    },
    [](GFXWindow w, int32_t index) -> uint32_t {
      ownCalls->push_back(call("get_style %ld %ld", id(w), index));
      return 0x100;
    },
    [](GFXWindow w, int32_t index, uint32_t style) {
      ownCalls->push_back(call("set_style %ld %ld 0x%lx", id(w), index, long(style)));
    },
    [](GFXWindow w, uint32_t flags) {
      ownCalls->push_back(call("redraw %ld 0x%lx", id(w), long(flags)));
    },
    [] { ownCalls->push_back("commit"); },
};

Calls layered(long w, long alpha) {
  return {call("get_style %ld -20", w), call("set_style %ld -20 0x80100", w),
          call("set_layered %ld key 0 alpha %ld flags 2", w, alpha), "commit"};
}

class FirstCallsAtOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = Recorder{};
    meet.inFindModule = 0;
    meet.firstCallDone = false;
  }
  // Thread 1 sets opacity 10 on window 1, thread 2 opacity 20 on window 2;
  // returns the calls each made.
  std::vector<Calls> run_both() {
    std::vector<Calls> made(2);
    auto first_call = [&](int number) {
      threadNumber = number;
      Calls mine;
      ownCalls = &mine;
      set_layer_alpha(meeting, cache_, window(uintptr_t(number)), 10 * number);
      made[size_t(number - 1)] = mine;
      ownCalls = nullptr;
      const std::lock_guard<std::mutex> hold(meet.m);
      if (number == 1) meet.firstCallDone = true;
      meet.changed.notify_all();
    };
    std::thread second(first_call, 2);
    if (meet.secondWaitsForFirst) {
      // Thread 2 is inside find_module before thread 1 starts.
      std::unique_lock<std::mutex> hold(meet.m);
      meet.wait_for(hold, [] { return meet.inFindModule >= 1; });
    }
    std::thread first(first_call, 1);
    first.join();
    second.join();
    return made;
  }
  // A later call, from the test's own thread.
  Calls run_later() {
    Calls mine;
    ownCalls = &mine;
    set_layer_alpha(meeting, cache_, window(3), 30);
    ownCalls = nullptr;
    return mine;
  }
  LookupCache cache_;
};

TEST_F(FirstCallsAtOnce, BothLookUpAndSetTheirOwnWindow) {
  meet.secondFindsModule = true;
  meet.secondWaitsForFirst = false;
  const std::vector<Calls> made = run_both();
  for (long w : {1, 2}) {
    Calls want = kLookup;
    for (const std::string& c : layered(w, 10 * w)) want.push_back(c);
    EXPECT_EQ(made[size_t(w - 1)], want) << "thread " << w;
  }
  EXPECT_EQ(run_later(), layered(3, 30)) << "no look-up once found";
}

TEST_F(FirstCallsAtOnce, AModuleFoundByOneThreadStands) {
  // Thread 2 looks before the module is loaded and answers after thread 1
  // has found it and finished: the look-up that found nothing must not
  // undo the one that found the module.
  meet.secondFindsModule = false;
  meet.secondWaitsForFirst = true;
  const std::vector<Calls> made = run_both();
  Calls want = kLookup;
  for (const std::string& c : layered(1, 10)) want.push_back(c);
  EXPECT_EQ(made[0], want);
  EXPECT_EQ(made[1], Calls{"find_module USER32"});
  EXPECT_EQ(run_later(), layered(3, 30));
}

}  // namespace
