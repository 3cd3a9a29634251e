/* SPDX-License-Identifier: MIT */
// The three process-wide switches and the MMX-state release.
#pragma once

#include <atomic>
#include <cstdint>

#include "gfx/simd/isa.h"

namespace gfx::frame {

// One byte each, 0 at load. Relaxed atomics compile to the same single byte
// load and store as a plain byte, without a data race between threads.
extern std::atomic<uint8_t> mmxEnabled;
extern std::atomic<uint8_t> sseEnabled;
extern std::atomic<uint8_t> emmsLocked;

inline bool mmx_on() { return mmxEnabled.load(std::memory_order_relaxed) != 0; }
inline bool sse_on() { return sseEnabled.load(std::memory_order_relaxed) != 0; }
inline bool locked() { return emmsLocked.load(std::memory_order_relaxed) != 0; }

// A real EMMS, where an export promises the release.
inline void release_mmx_state() { simd::emms(); }

// For exports whose release honours the lock.
inline void release_unless_locked() {
  if (!locked()) release_mmx_state();
}

// The internal form of GFXLockEMMS, for the primitives that bracket a run of
// single-pixel calls with it.
void lock_emms(int32_t lock);
// Clears the lock, releasing the MMX state when `wide` (the MMX switch as
// the caller read it on entry) and the lock was set: the clearing form of
// lock_emms without a second read of the switch.
void unlock_emms(bool wide);

}  // namespace gfx::frame
