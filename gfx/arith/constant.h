/* SPDX-License-Identifier: MIT */
// Constant-colour spans and pixels, as the primitives call them.
#pragma once

#include <cstdint>

namespace gfx::arith {

void add_value(uint32_t* dst, const uint32_t* src, uint32_t color, uint32_t count, int32_t rowStep,
               int32_t rows);
void adds_value(uint32_t* dst, const uint32_t* src, uint32_t color, uint32_t ceiling,
                uint32_t count, int32_t rowStep, int32_t rows);
void sub_value(uint32_t* dst, const uint32_t* src, uint32_t color, uint32_t count, int32_t rowStep,
               int32_t rows);
void fill(uint32_t* dst, uint32_t color, int32_t count);
// The same on the path given (wide: the MMX switch set), read by the caller.
void fill_on(uint32_t* dst, uint32_t color, int32_t count, bool wide);
void pset(uint32_t* pixel, uint32_t color, int32_t mode);
// The pixel on the path given (wide: the MMX switch set), without reading a
// switch or releasing the MMX state.
void pset_on(uint32_t* pixel, uint32_t color, int32_t mode, bool wide);

}  // namespace gfx::arith
