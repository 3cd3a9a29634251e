// SPDX-License-Identifier: MIT
// The benchmark program's entry: Google Benchmark's own, with what the report
// needs to know about the run in the context of its results: the build's
// instruction set, the processor the run was on and the cores it might use,
// the CPU flags libyuv finds and those it is held to, and the pixman
// implementations the environment disables.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "libyuv_held.h"

namespace {

// The first processor's fields of /proc/cpuinfo.
std::map<std::string, std::string> cpuinfo() {
  std::map<std::string, std::string> out;
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) break;  // the end of the first processor
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon), value = line.substr(colon + 1);
    key.erase(key.find_last_not_of(" \t") + 1);
    value.erase(0, value.find_first_not_of(' '));
    out.emplace(key, value);
  }
  return out;
}

// The cores this process may run on, as ranges: "9", "0-3,8".
std::string affinity() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string out;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &set)) continue;
    int last = c;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    out += (out.empty() ? "" : ",") + std::to_string(c);
    if (last > c) out += "-" + std::to_string(last);
    c = last;
  }
  return out;
}

std::string hex(int v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned u = unsigned(v); u != 0 || out.empty(); u >>= 4) out.insert(0, 1, kDigits[u & 15]);
  return "0x" + out;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto cpu = cpuinfo();
  benchmark::AddCustomContext("gfx_isa", GFX_BENCH_ISA);
  benchmark::AddCustomContext("cpu_model", cpu["model name"]);
  benchmark::AddCustomContext("cpu_family", cpu["cpu family"]);
  benchmark::AddCustomContext("cpu_model_number", cpu["model"]);
  benchmark::AddCustomContext("cpu_flags", cpu["flags"]);
  benchmark::AddCustomContext("cpu_affinity", affinity());
  benchmark::AddCustomContext("libyuv_flags", gfxbench::libyuv_flags());
  benchmark::AddCustomContext("libyuv_held_mask", hex(gfxbench::kLibyuvHeldMask));
  {
    gfxbench::LibyuvHeld held;
    benchmark::AddCustomContext("libyuv_held_flags", gfxbench::libyuv_flags());
  }
  const char* disable = std::getenv("PIXMAN_DISABLE");
  benchmark::AddCustomContext("pixman_disable", disable ? disable : "");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
