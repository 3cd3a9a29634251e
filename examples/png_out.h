/* SPDX-License-Identifier: MIT */
// Writes a gfx pixel buffer as a PNG file: byte 2 is red, byte 1 green,
// byte 0 blue, and memory row 0 is the bottom row of the picture.
#pragma once

#include <cstdint>

bool write_png(const char* path, const uint32_t* pixels, int width, int height);
