// SPDX-License-Identifier: MIT
#include "png_out.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// What went wrong inside libpng: the errno of a failed write, else its message.
struct Failure {
  int error = 0;
  char message[128] = "";
};

void on_error(png_structp png, png_const_charp message) {
  Failure* f = static_cast<Failure*>(png_get_error_ptr(png));
  f->error = errno;  // still that of the write that failed, when one did
  std::snprintf(f->message, sizeof f->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // nothing a picture of ours can cause

// libpng reports errors by a long jump back here: every object with a
// destructor lives in the caller, so the jump passes over none.
bool encode(std::FILE* f, const uint32_t* pixels, int width, int height, png_byte* row,
            Failure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    failure->error = ENOMEM;
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + size_t(height - 1 - y) * size_t(width);  // bottom-up
    for (int x = 0; x < width; ++x) {
      row[size_t(x) * 3 + 0] = png_byte(src[x] >> 16);
      row[size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
      row[size_t(x) * 3 + 2] = png_byte(src[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A new file of that name, for writing; -1 with errno set when there is one
// already or it cannot be made.
int create_new(const std::string& name) {
#ifdef _WIN32
  return _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);  // the umask applies
#endif
}

std::FILE* file_of(int fd) {
#ifdef _WIN32
  return _fdopen(fd, "wb");
#else
  return fdopen(fd, "wb");
#endif
}

void close_fd(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
}

long process_id() {
#ifdef _WIN32
  return long(_getpid());
#else
  return long(getpid());
#endif
}

// Gives `from` the name `to`, replacing any file of that name in one step.
bool replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

PngFile::~PngFile() { discard(); }

bool PngFile::fail(int error) {
  reason_ = std::strerror(error);
  discard();
  return false;
}

void PngFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

bool PngFile::open(const char* path) {
  discard();
  path_ = path;
  if (path_.empty()) return fail(ENOENT);
  struct stat st;
  if (stat(path, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR) return fail(EISDIR);
  // Beside the target, so that the last step is a rename within one folder.
  for (int n = 0;; ++n) {
    temp_ = path_ + ".part-" + std::to_string(process_id()) + "-" + std::to_string(n);
    const int fd = create_new(temp_);
    if (fd >= 0) {
      file_ = file_of(fd);
      if (file_) return true;
      const int error = errno;
      close_fd(fd);
      return fail(error);
    }
    if (errno != EEXIST || n == 99) {
      const int error = errno;
      temp_.clear();  // not ours to remove
      return fail(error);
    }
  }
}

bool PngFile::write(const uint32_t* pixels, int width, int height) {
  if (!file_) return fail(EBADF);
  std::vector<png_byte> row(size_t(width) * 3);
  Failure failure;
  errno = 0;
  if (!encode(file_, pixels, width, height, row.data(), &failure)) {
    if (failure.error) return fail(failure.error);
    reason_ = failure.message;
    discard();
    return false;
  }
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) return fail(errno);
  if (!replace(temp_, path_)) return fail(errno);
  temp_.clear();  // it is the target now
  return true;
}

bool write_png(const char* path, const uint32_t* pixels, int width, int height,
               std::string* reason) {
  PngFile file;
  const bool ok = file.open(path) && file.write(pixels, width, height);
  if (!ok && reason) *reason = file.reason();
  return ok;
}
