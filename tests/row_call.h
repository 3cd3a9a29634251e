/* SPDX-License-Identifier: MIT */
// The export behind each of the model's row operations, for the tests and
// fuzz targets that pick the operation from a table or from their input.
// No GoogleTest here: the fuzz targets include it too.
#pragma once

#include <cstdint>

#include "gfx/gfx.h"
#include "model.h"

inline void call_row_op(model::RowOp op, uint32_t* dst, const uint32_t* src, uint32_t color,
                        uint32_t ceiling, uint32_t count, int32_t rowStep, int32_t rows) {
  switch (op) {
    case model::RowOp::Add: GFXAddValue(dst, src, color, count, rowStep, rows); break;
    case model::RowOp::Sub: GFXSubValue(dst, src, color, count, rowStep, rows); break;
    case model::RowOp::Adds: GFXAddsValue(dst, src, color, ceiling, count, rowStep, rows); break;
  }
}
