# SPDX-License-Identifier: MIT
"""Window opacity from Python, on a real X server: a window made by one
process, its opacity set by another that has loaded no X library itself."""

import ctypes
import ctypes.util
import os
import subprocess
import sys
import textwrap

import pytest

import gfx

if sys.platform == "win32":
    pytest.skip("the X11 window test", allow_module_level=True)

if not os.environ.get("DISPLAY"):
    if os.environ.get("GFX_TEST_REQUIRE_DISPLAY"):
        raise RuntimeError("GFX_TEST_REQUIRE_DISPLAY is set, but there is no DISPLAY")
    pytest.skip("no X server (DISPLAY is not set)", allow_module_level=True)

# Makes a window, prints its id, then after each line on stdin prints its
# _NET_WM_WINDOW_OPACITY (or "none").
OWNER = textwrap.dedent("""
    import ctypes, sys
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \\
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
        ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XMapWindow.argtypes = x.XSync.argtypes = None
    d = x.XOpenDisplay(None)
    w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0)
    x.XMapWindow(ctypes.c_void_p(d), ctypes.c_ulong(w))
    x.XSync(ctypes.c_void_p(d), 0)
    atom = x.XInternAtom(d, b"_NET_WM_WINDOW_OPACITY", 0)
    print(w, flush=True)
    for _ in sys.stdin:
        x.XSync(ctypes.c_void_p(d), 0)
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        x.XGetWindowProperty(d, w, atom, 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                             ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        # Format-32 items come as C longs, sign-extended.
        value = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] & 0xFFFFFFFF \
            if count.value else None
        if data.value:
            x.XFree(data)
        print("none" if value is None else value, flush=True)
""")

SETTER = "import gfx, sys; gfx.set_window_opacity(int(sys.argv[1]), int(sys.argv[2]))"


@pytest.mark.skipif(not ctypes.util.find_library("X11"), reason="no libX11")
def test_opacity_set_from_a_process_without_x():
    package_root = os.path.dirname(os.path.dirname(gfx.__file__))
    env = {**os.environ, "PYTHONPATH": package_root}
    owner = subprocess.Popen([sys.executable, "-c", OWNER], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    try:
        window = int(owner.stdout.readline())

        def opacity():
            owner.stdin.write("\n")
            owner.stdin.flush()
            return owner.stdout.readline().strip()

        assert opacity() == "none"
        for value, expected in [(128, 0x80808080), (0, 0), (255, 0xFFFFFFFF), (256, "none")]:
            subprocess.run([sys.executable, "-c", SETTER, str(window), str(value)], env=env,
                           check=True, timeout=30)
            assert opacity() == str(expected), value
    finally:
        owner.stdin.close()
        owner.wait(timeout=30)
