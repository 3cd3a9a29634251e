# SPDX-License-Identifier: MIT
"""Finding and loading the native libraries: libgfx and, when present, gfx_font.

libgfx is looked for next to this package, then at the file GFX_LIBRARY
names, then through the system's loader. gfx_font is looked for the same
way with GFX_FONT_LIBRARY, and before the system's loader also beside the
libgfx that GFX_LIBRARY named: in its folder, and in that folder's gfx_font/
(where a CMake build folder puts it). The first file found is the one used;
when it is not a library of major version 1 with every export, loading fails
with the reason rather than trying the next.
"""

from __future__ import annotations

import ctypes
import os
import struct
import sys
from typing import Dict, List, Optional, Sequence, Tuple

MAJOR = 1

_HERE = os.path.dirname(os.path.abspath(__file__))
_WINDOWS = sys.platform == "win32"

c_u32 = ctypes.c_uint32
c_i32 = ctypes.c_int32
c_ptr = ctypes.c_void_p


class Size(ctypes.Structure):
    _fields_ = [("width", c_i32), ("height", c_i32)]


class Point(ctypes.Structure):
    _fields_ = [("x", c_i32), ("y", c_i32)]


class Rect(ctypes.Structure):
    _fields_ = [("left", c_i32), ("top", c_i32), ("right", c_i32), ("bottom", c_i32)]


class Glyph(ctypes.Structure):
    _fields_ = [("offset", ctypes.c_uint16), ("width", ctypes.c_uint16)]


class FontRecord(ctypes.Structure):
    _fields_ = [
        ("bits", c_ptr),
        ("stripWidth", c_i32),
        ("height", c_i32),
        ("glyphs", ctypes.POINTER(Glyph)),
        ("charMap", ctypes.c_char_p),
        ("spacing", c_i32),
    ]


class SurfaceRecord(ctypes.Structure):
    _fields_ = [
        ("pixels", c_ptr),
        ("width", c_i32),
        ("height", c_i32),
        ("reserved0", c_u32 * 4),
        ("color", c_u32),
        ("mode", c_i32),
        ("reserved1", c_u32 * 2),
        ("color2", c_u32),
        ("alpha", c_i32),
        ("pitch", c_i32),
    ]


# The small records a call is given (a size, a point, a rectangle) are made
# for each call as packed bytes (`SIZE`, `POINT`, `RECT`): the parameters
# that take them are plain pointers, which take bytes (and byref() of the
# record types too). Packing costs a tenth of making a Structure, and each
# call has its own, so threads never share one. The surface and the font
# records are kept by their objects and passed as they are.
_S = ctypes.POINTER(SurfaceRecord)
_P = c_ptr  # const GFXPoint*
_R = c_ptr  # const GFXRect*
_Z = c_ptr  # const GFXSize*
_F = ctypes.POINTER(FontRecord)

SIZE = struct.Struct("=ii")   # GFXSize: width, height
POINT = struct.Struct("=ii")  # GFXPoint: x, y
RECT = struct.Struct("=iiii")  # GFXRect: left, top, right, bottom
assert SIZE.size == ctypes.sizeof(Size) and POINT.size == ctypes.sizeof(Point) \
    and RECT.size == ctypes.sizeof(Rect)


def _surface_layout() -> struct.Struct:
    """GFXSurface as struct packs it: pixels, width, height, color, mode, color2,
    alpha, pitch, the reserved words zero. A record is made from it in one
    call (`SurfaceRecord.from_buffer_copy`), a third of setting eight fields."""
    head = "@Pii16xIi8xIii"  # natural alignment, as the C compiler lays it out
    layout = struct.Struct(head + "%dx" % (ctypes.sizeof(SurfaceRecord) - struct.calcsize(head)))
    values = dict(pixels=0x1234, width=5, height=6, color=7, mode=3, color2=9, alpha=10,
                  pitch=11)
    record = SurfaceRecord.from_buffer_copy(layout.pack(*values.values()))
    assert all(getattr(record, name) == value for name, value in values.items()) \
        and not any(record.reserved0) and not any(record.reserved1), "GFXSurface's layout"
    return layout


SURFACE = _surface_layout()

# Every export of libgfx with its C signature: (result, argument types).
EXPORTS: Dict[str, Tuple[object, Sequence[object]]] = {
    "GFXEnableMMX": (None, [c_i32]),
    "GFXEnableSSE": (None, [c_i32]),
    "GFXLockEMMS": (None, [c_i32]),
    "GFXAlloc": (c_ptr, [c_i32]),
    "GFXFree": (c_i32, [c_ptr]),
    "GFXAddValue": (None, [c_ptr, c_ptr, c_u32, c_u32, c_i32, c_i32]),
    "GFXAddsValue": (None, [c_ptr, c_ptr, c_u32, c_u32, c_u32, c_i32, c_i32]),
    "GFXSubValue": (None, [c_ptr, c_ptr, c_u32, c_u32, c_i32, c_i32]),
    "GFXFill": (None, [c_ptr, c_u32, c_i32]),
    "GFXPset": (None, [c_ptr, c_u32, c_i32]),
    "GFXAddBMP": (None, [c_ptr, c_ptr, c_i32]),
    "GFXSubBMP": (None, [c_ptr, c_ptr, c_i32]),
    "GFXXSubBMP": (None, [c_ptr, c_ptr, c_i32]),
    "GFXAddBMPScaling": (None, [c_ptr, c_ptr, c_u32, c_i32]),
    "GFXBlacken": (None, [c_ptr, c_ptr, c_u32, c_i32]),
    "GFXWhiten": (None, [c_ptr, c_ptr, c_u32, c_i32]),
    "GFXOverlay": (None, [c_ptr, c_ptr, c_i32]),
    "GFXBlendBMP": (None, [c_ptr, c_ptr, c_ptr, c_u32, c_u32, c_i32]),
    "GFXMonotone": (None, [c_ptr, c_u32, c_i32]),
    "GFXBlur": (None, [c_ptr, c_ptr, c_i32, c_i32]),
    "GFXAddNoise": (None, [c_ptr, c_ptr, c_i32, c_i32, c_i32]),
    "GFXSubNoise": (None, [c_ptr, c_ptr, c_i32, c_i32, c_i32]),
    "GFXAddSliceNoise": (None, [c_ptr, c_i32, c_i32, c_i32]),
    "GFXSIMDBlit": (None, [c_ptr, c_ptr, c_i32]),
    "GFXSIMDBlit2": (None, [c_ptr, c_ptr, c_i32, c_i32, c_i32, c_i32]),
    "GFXSIMDBlitTable": (None, [c_ptr, c_ptr, c_ptr, c_i32]),
    "GFXDisplace": (None, [c_ptr, c_ptr, c_ptr, c_i32, c_i32, c_i32]),
    "GFXRGB24": (None, [c_ptr, c_ptr, c_u32, c_i32, c_i32]),
    "GFXDecodeRGB": (c_u32, [c_u32]),
    "GFXPutMonoBMP": (None, [c_ptr, _Z, c_ptr, _Z, _P, c_u32]),
    "GFXAddMonoBMP": (None, [c_ptr, _Z, c_ptr, _Z, _P, c_u32]),
    "GFXSubMonoBMP": (None, [c_ptr, _Z, c_ptr, _Z, _P, c_u32]),
    "GFXPutMonoFontChr": (None, [c_ptr, _Z, _F, c_i32, _P, c_u32]),
    "GFXAddMonoFontChr": (None, [c_ptr, _Z, _F, c_i32, _P, c_u32]),
    "GFXSubMonoFontChr": (None, [c_ptr, _Z, _F, c_i32, _P, c_u32]),
    "GFXDrawString": (None, [c_ptr, _Z, _F, ctypes.c_char_p, _P, c_u32, c_i32]),
    "GFXFillRect": (None, [_S, _R]),
    "GFXDrawHorizontalLine": (None, [_S, _R]),
    "GFXDrawVerticalLine": (None, [_S, _R]),
    "GFXDrawLine": (c_i32, [_S, _P, _P]),
    "GFXDrawAALine": (c_i32, [_S, _P, _P]),
    "GFXDrawLineBlend": (c_i32, [_S, _P, _P]),
    "GFXSetLayerAlpha": (None, [c_ptr, c_i32]),
}

FONT_EXPORTS: Dict[str, Tuple[object, Sequence[object]]] = {
    "gfxfont_load": (
        c_i32,
        [ctypes.c_char_p, c_i32, ctypes.c_char_p, c_i32, ctypes.POINTER(c_ptr), ctypes.c_char_p,
         ctypes.c_size_t],
    ),
    "gfxfont_record": (_F, [c_ptr]),
    "gfxfont_free": (None, [c_ptr]),
}

# Exports that a gfx_font of major version 1 may lack (an older build):
# bound when present, None on the library object when not.
FONT_OPTIONAL: Dict[str, Tuple[object, Sequence[object]]] = {
    "gfxfont_left_out": (c_i32, [c_ptr]),
}

# gfxfont_load's statuses.
FONT_OK, FONT_BAD_ARGUMENT, FONT_NO_FILE, FONT_BAD_FACE, FONT_BAD_SIZE, FONT_TOO_WIDE, \
    FONT_NO_MEMORY, FONT_NOT_REGULAR, FONT_NO_CHARMAP, FONT_NO_GLYPHS = range(10)


def file_name(stem: str) -> str:
    """The platform's file name of library `stem` at major version 1."""
    return f"{stem}.dll" if _WINDOWS else f"lib{stem}.so.{MAJOR}"


def elf_soname(path: str) -> Optional[str]:
    """The DT_SONAME of the ELF shared object at `path`, or None if it has none.

    Raises ValueError when the file is not a little-endian ELF shared object.
    """
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[5] != 1:
        raise ValueError("not a little-endian ELF file")
    wide = data[4] == 2
    if wide:
        phoff, = struct.unpack_from("<Q", data, 32)
        phentsize, phnum = struct.unpack_from("<HH", data, 54)
        ph, dyn = "<IIQQQQQQ", "<qQ"
    else:
        phoff, = struct.unpack_from("<I", data, 28)
        phentsize, phnum = struct.unpack_from("<HH", data, 42)
        ph, dyn = "<IIIIIIII", "<iI"
    loads: List[Tuple[int, int, int]] = []
    dynamic = None
    for i in range(phnum):
        fields = struct.unpack_from(ph, data, phoff + i * phentsize)
        if wide:
            p_type, _, p_offset, p_vaddr, _, p_filesz = fields[:6]
        else:
            p_type, p_offset, p_vaddr, _, p_filesz = fields[:5]
        if p_type == 1:  # PT_LOAD
            loads.append((p_vaddr, p_offset, p_filesz))
        elif p_type == 2:  # PT_DYNAMIC
            dynamic = (p_offset, p_filesz)
    if dynamic is None:
        raise ValueError("not a shared object (no dynamic section)")
    strtab = soname = None
    step = struct.calcsize(dyn)
    for at in range(dynamic[0], dynamic[0] + dynamic[1], step):
        tag, value = struct.unpack_from(dyn, data, at)
        if tag == 0:
            break
        if tag == 5:  # DT_STRTAB
            strtab = value
        elif tag == 14:  # DT_SONAME
            soname = value
    if strtab is None or soname is None:
        return None
    for vaddr, offset, size in loads:
        if vaddr <= strtab < vaddr + size:
            start = strtab - vaddr + offset + soname
            return data[start:data.index(b"\0", start)].decode("ascii", "replace")
    raise ValueError("its string table lies outside the file")


Exports = Dict[str, Tuple[object, Sequence[object]]]


def _bind(lib: ctypes.CDLL, exports: Exports, where: str, optional: Optional[Exports] = None):
    missing = [name for name in exports if not hasattr(lib, name)]
    if missing:
        raise ImportError(
            f"{where} lacks {len(missing)} of the {len(exports)} functions it must export "
            f"({', '.join(missing[:5])}{', ...' if len(missing) > 5 else ''}): "
            f"not a gfx library of major version {MAJOR}")
    for name, (result, arguments) in exports.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = list(arguments)
    bound = {}
    for name, (result, arguments) in (optional or {}).items():
        function = getattr(lib, name, None)
        if function is not None:
            function.restype = result
            function.argtypes = list(arguments)
        bound[name] = function
    lib.optional = bound
    return lib


def bare(lib: ctypes.CDLL, name: str):
    """A second foreign function for export `name` of libgfx: its result type, no argument types.

    The prepared function (``lib.NAME``) converts each argument through its
    argument type, which is most of what a small call costs. The bare one
    passes what it is given as it is, so it is only ever given:

    * a pointer as a ctypes object (``c_void_p``, ``byref()``, a ctypes
      pointer) or as ``bytes`` (the packed records, which the library only
      reads): never as a Python int, which would be passed as a C int;
    * an ``int32_t`` or ``uint32_t`` as a Python int already checked to lie
      in its range (ctypes passes an int as a C int, its low 32 bits, which
      is the value for either type).

    The package's quick paths call these, after their checks; everything
    else calls the prepared functions.
    """
    function = lib[name]  # a new function object each time, unlike lib.NAME
    function.restype = EXPORTS[name][0]
    function.argtypes = None
    return function


def _open_file(path: str, stem: str) -> ctypes.CDLL:
    if not _WINDOWS:
        expected = file_name(stem)
        try:
            soname = elf_soname(path)
        except (OSError, ValueError) as error:
            raise ImportError(f"{path} is not a shared library: {error}") from None
        if soname != expected:
            raise ImportError(f"{path} is {soname or 'a library without a soname'}, "
                              f"not {expected}: another major version or another library")
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        raise ImportError(f"{path} could not be loaded: {error}") from None


def load(stem: str, variable: str, exports: Exports, optional: Optional[Exports] = None,
         folders: Sequence[Tuple[str, str]] = ()) -> Tuple[ctypes.CDLL, str]:
    """Loads library `stem`; returns it with the place it was found.

    Looks next to the package, at the file `variable` names, in each of
    `folders` (pairs of a folder and what it is), then through the system's
    loader. Raises ImportError saying where it looked when no file is found,
    or why the file found cannot be used.
    """
    name = file_name(stem)
    looked: List[str] = []
    beside = os.path.join(_HERE, name)
    if os.path.exists(beside):
        return _bind(_open_file(beside, stem), exports, beside, optional), beside
    looked.append(f"next to the package ({beside}: no such file)")

    named = os.environ.get(variable)
    if named:
        if os.path.isfile(named):
            return _bind(_open_file(named, stem), exports, named, optional), named
        looked.append(f"{variable} ({named}: no such file)")
    else:
        looked.append(f"{variable} (not set)")

    for folder, what in folders:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return _bind(_open_file(candidate, stem), exports, candidate, optional), candidate
        looked.append(f"{what} ({candidate}: no such file)")

    try:
        lib = ctypes.CDLL(name)
    except OSError as error:
        looked.append(f"the system's loader ({name}: {error})")
        raise ImportError(f"{name} not found; looked " + "; ".join(looked)) from None
    return _bind(lib, exports, f"{name} from the system's loader", optional), name


_gfx: Optional[ctypes.CDLL] = None
_gfx_path = ""
_gfx_from_variable = False


def gfx() -> ctypes.CDLL:
    """libgfx, loaded on first use."""
    global _gfx, _gfx_path, _gfx_from_variable
    if _gfx is None:
        _gfx, _gfx_path = load("gfx", "GFX_LIBRARY", EXPORTS)
        _gfx_from_variable = _gfx_path == os.environ.get("GFX_LIBRARY") \
            and _gfx_path != os.path.join(_HERE, file_name("gfx"))
    return _gfx


def gfx_path() -> str:
    gfx()
    return _gfx_path


_font: Optional[ctypes.CDLL] = None
_font_path = ""
_font_error: Optional[str] = None


def font_library() -> ctypes.CDLL:
    """gfx_font, loaded on first use; raises ImportError when it is not there."""
    global _font, _font_path, _font_error
    if _font is None:
        if _font_error is not None:
            raise ImportError(_font_error)
        gfx()  # gfx_font needs libgfx in the process first
        folders: List[Tuple[str, str]] = []
        if _gfx_from_variable:
            folder = os.path.dirname(_gfx_path) or os.curdir
            folders = [(folder, "beside the libgfx GFX_LIBRARY names"),
                       (os.path.join(folder, "gfx_font"), "in its gfx_font folder")]
        try:
            _font, _font_path = load("gfx_font", "GFX_FONT_LIBRARY", FONT_EXPORTS, FONT_OPTIONAL,
                                     folders)
        except ImportError as error:
            _font_error = f"gfx_font is not available: {error}"
            raise ImportError(_font_error) from None
    return _font


def font_path() -> str:
    """The file gfx_font was loaded from (or the name the system's loader took)."""
    font_library()
    return _font_path
