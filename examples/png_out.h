/* SPDX-License-Identifier: MIT */
// Writes a gfx pixel buffer as a PNG file: byte 2 is red, byte 1 green,
// byte 0 blue, and memory row 0 is the bottom row of the picture.
//
// The file appears whole or not at all: the picture goes into a temporary
// file beside the target, which takes the target's name only once it is
// complete, and is removed when anything fails. A failure comes with the
// system's reason, as strerror gives it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class PngFile {
 public:
  PngFile() = default;
  PngFile(const PngFile&) = delete;
  PngFile& operator=(const PngFile&) = delete;
  ~PngFile();  // removes the temporary file of a picture never written

  // Makes the temporary file, so that a target that cannot be written (an
  // empty name, a folder, a missing or read-only folder) is known before
  // any work is done.
  bool open(const char* path);
  // Writes the picture into the temporary file and gives it the target's
  // name. Once only, after open.
  bool write(const uint32_t* pixels, int width, int height);
  // Why the last call failed, e.g. "No such file or directory".
  const std::string& reason() const { return reason_; }

 private:
  bool fail(int error);
  void discard();

  std::string path_, temp_;
  std::FILE* file_ = nullptr;
  std::string reason_;
};

// open and write in one; on failure *reason (when given) says why.
bool write_png(const char* path, const uint32_t* pixels, int width, int height,
               std::string* reason = nullptr);
