/* SPDX-License-Identifier: MIT */
/* Unloading the library while it holds its own X11 connection: the
   connection closes, the opacity it set stays on the window, and the host
   goes on using its own connection. Usage: x11_unload_host PATH */
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 32, 32, 0, 0, 0);
  XSync(d, False);
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) return 1;
  void (*set_alpha)(uintptr_t, int32_t);
  void* sym = dlsym(lib, "GFXSetLayerAlpha");
  if (!sym) return 1;
  memcpy(&set_alpha, &sym, sizeof set_alpha);
  set_alpha(w, 64);
  dlclose(lib);
  if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD)) {
    fprintf(stderr, "still loaded\n");
    return 1;
  }
  Atom atom = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False), type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = NULL;
  XGetWindowProperty(d, w, atom, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data);
  const int ok = n == 1 && (*(unsigned long*)data & 0xFFFFFFFFul) == 0x40404040ul;
  if (data) XFree(data);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  printf("x11 unload host: %s\n", ok ? "ok" : "opacity lost");
  return !ok;
}
