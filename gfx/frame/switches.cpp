// SPDX-License-Identifier: MIT
#include "gfx/frame/switches.h"

#include "gfx/gfx.h"

namespace gfx::frame {

// Stores the three switches and, when a set lock is cleared with MMX on, releases the MMX state.
std::atomic<uint8_t> mmxEnabled{0};
std::atomic<uint8_t> sseEnabled{0};
std::atomic<uint8_t> emmsLocked{0};

void lock_emms(int32_t lock) {
  // Only the low byte counts, so 256 narrows to 0 and clears the lock.
  const auto v = static_cast<uint8_t>(lock);
  if (v != 0) {
    // Setting is not counted and releases nothing.
    emmsLocked.store(v, std::memory_order_relaxed);
    return;
  }
  unlock_emms(mmx_on());
}

void unlock_emms(bool wide) {
  // Must precede the store below, after which locked() reads false and the release would be
  // skipped.
  if (locked() && wide) release_mmx_state();
  emmsLocked.store(0, std::memory_order_relaxed);
}

}  // namespace gfx::frame

using namespace gfx::frame;

extern "C" {

GFX_API void GFXEnableMMX(int32_t enable) {
  // -1 is stored as 255, which mmx_on() reads as set.
  mmxEnabled.store(static_cast<uint8_t>(enable), std::memory_order_relaxed);
}

GFX_API void GFXEnableSSE(int32_t enable) {
  sseEnabled.store(static_cast<uint8_t>(enable), std::memory_order_relaxed);
}

GFX_API void GFXLockEMMS(int32_t lock) { lock_emms(lock); }

}  // extern "C"
