// SPDX-License-Identifier: MIT
// Whether a call comes back with the MMX state released, shared by the unit
// tests and the fuzz targets (which build without GoogleTest).
#pragma once

#include <cstdint>

namespace gfxtest {

// Only x86 processors have an MMX state; elsewhere the exports' releases
// change nothing, and the probes below see nothing either way.
#if defined(__i386__) || defined(__x86_64__)
inline constexpr bool kHasMmxState = true;
#else
inline constexpr bool kHasMmxState = false;
#endif

#if defined(__i386__) || defined(__x86_64__)
// Whether the MMX state is released now, read from the x87 tag word (all
// registers empty, 0xFFFF, after EMMS); then releases it, before any other
// code runs.
inline bool released_now() {
  struct {
    uint32_t control, status, tag, rest[4];
  } env;
  __asm__ __volatile__("fnstenv %0" : "=m"(env));
  __asm__ __volatile__("fldenv %0" ::"m"(env));  // fnstenv masked the exceptions
  __asm__ __volatile__("emms");
  return (env.tag & 0xFFFF) == 0xFFFF;
}
#endif

// Runs `call` with the MMX state in use (one MMX instruction beforehand) and
// tells whether it came back released.
template <class F>
bool releases_mmx(F&& call) {
#if defined(__i386__) || defined(__x86_64__)
  // Code built without MMX has nothing in mm0 to clobber.
#if defined(__MMX__)
  __asm__ __volatile__("pxor %%mm0, %%mm0" ::: "mm0");
#else
  __asm__ __volatile__("pxor %mm0, %mm0");
#endif
  call();
  return released_now();
#else
  call();
  return false;
#endif
}

// Runs `call` with the MMX state released beforehand and tells whether it
// came back in use: the call ran an MMX instruction and did not release.
template <class F>
bool leaves_mmx_in_use(F&& call) {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("emms");
  call();
  return !released_now();
#else
  call();
  return false;
#endif
}

}  // namespace gfxtest
