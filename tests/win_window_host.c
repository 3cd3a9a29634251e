/* SPDX-License-Identifier: MIT */
/* A Windows host with a real window: GFXSetLayerAlpha makes it layered with
   the opacity that GetLayeredWindowAttributes reads back, 256 makes it an
   ordinary window again, and handles that are no window, or a window of
   another process, do not end the host. Run where wine has a display
   (xvfb-run). */
#include <gfx/gfx.h>
#include <stdio.h>
#include <windows.h>

static int failures;

static void check(int ok, const char* what, long value) {
  if (!ok) {
    fprintf(stderr, "win window host: %s (%ld)\n", what, value);
    failures++;
  }
}

static LONG exstyle(HWND w) { return GetWindowLongA(w, GWL_EXSTYLE); }

int main(void) {
  static const struct {
    int32_t opacity;
    BYTE alpha;
  } cases[] = {{0, 0}, {128, 128}, {255, 255}, {257, 1}, {512, 0}, {-1, 255}};
  WNDCLASSA wc = {0};
  HWND w, desktop;
  LONG desktopStyle;
  size_t i;

  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = "gfx_window_host";
  if (!RegisterClassA(&wc)) return 1;
  w = CreateWindowExA(0, wc.lpszClassName, "gfx", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, NULL, NULL,
                      wc.hInstance, NULL);
  if (w == NULL) {
    fprintf(stderr, "win window host: no window (%lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  ShowWindow(w, SW_SHOW);
  check((exstyle(w) & WS_EX_LAYERED) == 0, "a new window is layered", exstyle(w));

  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    COLORREF key = 1;
    BYTE alpha = 0;
    DWORD flags = 0;
    GFXSetLayerAlpha(w, cases[i].opacity);
    check((exstyle(w) & WS_EX_LAYERED) != 0, "not layered after opacity", cases[i].opacity);
    check(GetLayeredWindowAttributes(w, &key, &alpha, &flags) != 0,
          "GetLayeredWindowAttributes failed", cases[i].opacity);
    check(alpha == cases[i].alpha, "opacity read back", (long)alpha);
    check((flags & LWA_ALPHA) != 0 && (flags & LWA_COLORKEY) == 0, "flags", (long)flags);
  }

  GFXSetLayerAlpha(w, 256);
  check((exstyle(w) & WS_EX_LAYERED) == 0, "still layered after 256", exstyle(w));
  GFXSetLayerAlpha(w, 256); /* already ordinary */
  check((exstyle(w) & WS_EX_LAYERED) == 0, "layered after a second 256", exstyle(w));
  GFXSetLayerAlpha(w, 77);
  check((exstyle(w) & WS_EX_LAYERED) != 0, "not layered again after 256", exstyle(w));

  /* No window at all, and a window of another process: nothing happens to
     the host, and the desktop keeps its style. */
  GFXSetLayerAlpha((HWND)(UINT_PTR)0x7FFFFFF0u, 77);
  GFXSetLayerAlpha(NULL, 256);
  desktop = GetDesktopWindow();
  desktopStyle = exstyle(desktop);
  GFXSetLayerAlpha(desktop, 100);
  GFXSetLayerAlpha(desktop, 256);
  check(exstyle(desktop) == desktopStyle, "the desktop's style changed", exstyle(desktop));
  GFXSetLayerAlpha(w, 200);
  check((exstyle(w) & WS_EX_LAYERED) != 0, "no opacity after bad handles", exstyle(w));

  DestroyWindow(w);
  if (failures == 0) printf("win window host: ok\n");
  return failures != 0;
}
