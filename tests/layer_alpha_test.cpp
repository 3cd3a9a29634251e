// Layered-window opacity over a recording platform: the order and values of
// the calls, and the caching of the look-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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
    EXPECT_EQ(run(c.opacity), want) << c.opacity;
    first = false;
  }
}

TEST_F(LayerAlpha, TwoFiftySixRemovesLayering) {
  rec.style = 0x00080100;
  EXPECT_EQ(run(256), (Calls{kLookup[0], kLookup[1], "get_style 42 -20", "set_style 42 -20 0x100",
                             "redraw 42 0x485"}));
}

TEST_F(LayerAlpha, MissingModuleIsRetried) {
  rec.moduleLoaded = false;
  EXPECT_EQ(run(100), (Calls{"find_module USER32"}));
  EXPECT_EQ(run(100), (Calls{"find_module USER32"}));
  rec.moduleLoaded = true;
  const Calls found = run(100);
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(Calls(found.begin(), found.begin() + 2), kLookup);
  EXPECT_EQ(run(100).size(), 3u) << "no look-up once found";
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

}  // namespace
