# SPDX-License-Identifier: MIT
"""Font.load: its arguments, the errors of files that cannot be loaded (each
the exception a Python user expects, with gfx_font's message), and the
characters a face leaves out. A small BDF face written by the tests gives
exact glyphs and exact gaps."""

import ctypes
import errno
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import gfx
from gfx import _draw, _library

try:
    _library.font_library()
except ImportError:
    pytest.skip("gfx_font is not available", allow_module_level=True)

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"

# Two glyphs, A and B, 6 pixels high: 5 above the baseline and 1 below. Each
# bitmap row is listed top row first, as BDF stores it.
A_ROWS = ["0110", "1001", "1001", "1111", "1001", "1001"]
B_ROWS = ["1110", "1001", "1110", "1001", "1001", "1110"]


def _glyph(name, code, advance, rows):
    bitmap = "\n".join(f"{int(r, 2) << 4:02X}" for r in rows)
    return (f"STARTCHAR {name}\nENCODING {code}\nSWIDTH {advance * 1000 // 6} 0\n"
            f"DWIDTH {advance} 0\nBBX 4 6 0 -1\nBITMAP\n{bitmap}\nENDCHAR\n")


def write_bdf(folder, name="box.bdf"):
    path = folder / name
    path.write_text(
        "STARTFONT 2.1\nFONT -gfx-test-medium-r-normal--6-60-75-75-c-40-iso8859-1\n"
        "SIZE 6 75 75\nFONTBOUNDINGBOX 4 6 0 -1\nSTARTPROPERTIES 5\nPIXEL_SIZE 6\n"
        "FONT_ASCENT 5\nFONT_DESCENT 1\nCHARSET_REGISTRY \"ISO8859\"\nCHARSET_ENCODING \"1\"\n"
        "ENDPROPERTIES\nCHARS 2\n" + _glyph("A", 65, 4, A_ROWS) + _glyph("B", 66, 5, B_ROWS)
        + "ENDFONT\n")
    return path


@pytest.fixture
def bdf(tmp_path):
    return write_bdf(tmp_path)


def load_quietly(*arguments):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return gfx.Font.load(*arguments)


# ---- arguments ---------------------------------------------------------------

def same(face):
    return face


# (case, the path made from the face's, pixel size, chars, exception, words). A
# path with a NUL names the face up to it: cut there, it would load.
BAD_ARGUMENTS = [
    ("pixel size 0", same, 0, None, ValueError, "pixel_size = 0"),
    ("path with NUL", lambda f: f"{f}\0.ttf", 6, None, ValueError, "NUL"),
    ("path bytes with NUL", lambda f: os.fsencode(f) + b"\0", 6, None, ValueError, "NUL"),
    ("path int", lambda f: 5, 6, None, TypeError, "path must be"),
    ("chars int", same, 6, 5, TypeError, "chars must be a str, bytes or bytearray, not int"),
    ("chars list", same, 6, ["A"], TypeError, "chars must be a str, bytes or bytearray, not list"),
    ("chars memoryview", same, 6, memoryview(b"A"), TypeError, "not memoryview"),
    ("chars not Latin-1", same, 6, "A\u20ac", ValueError, "not Latin-1"),
    ("chars NUL", same, 6, "A\0", ValueError, "NUL"),
    ("chars bytes NUL", same, 6, b"A\0", ValueError, "NUL"),
    ("chars bytearray NUL", same, 6, bytearray(b"\0A"), ValueError, "NUL"),
]


@pytest.mark.parametrize("path, size, chars, error, words", [c[1:] for c in BAD_ARGUMENTS],
                         ids=[c[0] for c in BAD_ARGUMENTS])
def test_bad_arguments_are_refused_before_the_file_is_read(bdf, monkeypatch, path, size, chars,
                                                           error, words):
    library = _library.font_library()
    calls = []
    monkeypatch.setattr(library, "gfxfont_load", lambda *a: calls.append(a) or 1)
    with pytest.raises(error) as raised:
        gfx.Font.load(path(bdf), size, chars)
    assert words in str(raised.value)
    assert calls == []


@pytest.mark.parametrize("chars", ["BA", b"BA", bytearray(b"BA")], ids=["str", "bytes",
                                                                         "bytearray"])
def test_chars_as_str_bytes_or_bytearray_build_the_same_font(bdf, chars):
    font = gfx.Font.load(bdf, 6, chars)
    assert font.chars == "BA" and font.widths == (5, 4) and font.left_out == 0


def test_a_glyph_is_drawn_as_the_face_has_it(bdf):
    """Strip row 0 is the glyph's bottom row: drawn at y = height - 1 of a
    bottom-up picture, the glyph stands upright in it, its top row on top."""
    font = gfx.Font.load(bdf, 6)
    assert font.chars == "AB" and font.height == 6
    picture = np.zeros((6, 9), np.uint32)
    assert gfx.Surface(picture).text(font, "AB", 0, 5) == 9
    drawn = ["".join("1" if p else "0" for p in row) for row in picture[::-1]]
    assert drawn == [a + b + "0" for a, b in zip(A_ROWS, B_ROWS)]


def test_the_font_attributes_are_read_only(bdf):
    """The drawing calls check placements against them: they must stay the record's."""
    font = gfx.Font.load(bdf, 6)
    for name, value in [("height", 1), ("widths", (0, 0)), ("chars", "AB"), ("spacing", 9),
                        ("strip_width", 1), ("left_out", 0)]:
        with pytest.raises(AttributeError):
            setattr(font, name, value)
    picture = np.zeros((6, 4), np.uint32)
    with pytest.raises(ValueError, match="reaches outside"):
        gfx.Surface(picture).glyph(font, 0, 0, 0)  # 6 rows high: it does not fit at y = 0


# ---- files that cannot be loaded ---------------------------------------------


def test_a_missing_file_is_file_not_found(tmp_path):
    missing = tmp_path / "missing.ttf"
    with pytest.raises(FileNotFoundError) as raised:
        gfx.Font.load(missing, 12)
    assert raised.value.errno == errno.ENOENT
    assert raised.value.strerror == os.strerror(errno.ENOENT)
    assert os.fspath(raised.value.filename) == str(missing)


def test_a_path_through_a_file_is_not_a_directory(bdf):
    with pytest.raises(NotADirectoryError) as raised:
        gfx.Font.load(bdf / "inside.ttf", 12)
    assert raised.value.errno == errno.ENOTDIR


@pytest.mark.skipif(not hasattr(os, "geteuid") or os.geteuid() == 0,
                    reason="root reads a file without read permission")
def test_a_file_without_read_permission_is_a_permission_error(bdf):
    bdf.chmod(0)
    try:
        with pytest.raises(PermissionError) as raised:
            gfx.Font.load(bdf, 6)
        assert raised.value.errno == errno.EACCES
    finally:
        bdf.chmod(0o644)


def test_a_directory_is_a_directory_error(tmp_path):
    with pytest.raises(IsADirectoryError) as raised:
        gfx.Font.load(tmp_path, 12)
    assert raised.value.errno == errno.EISDIR
    assert os.fspath(raised.value.filename) == str(tmp_path)


def test_a_device_is_refused_as_not_a_regular_file():
    with pytest.raises(OSError, match="character device, not a regular file"):
        gfx.Font.load(os.devnull, 12)


FIFO_PROBE = """
import sys, gfx
try:
    gfx.Font.load(sys.argv[1], 12)
except OSError as error:
    print(type(error).__name__, error)
"""


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="no FIFOs here")
def test_a_fifo_is_refused_without_waiting_for_a_writer(tmp_path):
    fifo = tmp_path / "face.ttf"
    os.mkfifo(fifo)
    root = os.path.dirname(os.path.dirname(gfx.__file__))
    result = subprocess.run([sys.executable, "-c", FIFO_PROBE, str(fifo)], capture_output=True,
                            text=True, timeout=60, env={**os.environ, "PYTHONPATH": root})
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("OSError") and "a FIFO, not a regular file" in result.stdout


@pytest.mark.parametrize("content", [b"", os.urandom(64), b"STARTFONT 2.1\nENDFONT\n"],
                         ids=["empty", "random", "truncated bdf"])
def test_a_file_freetype_cannot_read_is_a_value_error(tmp_path, content):
    bad = tmp_path / "bad.ttf"
    bad.write_bytes(content)
    with pytest.raises(ValueError, match="cannot load .*bad.ttf.* at 12 pixels: .*bad.ttf"):
        gfx.Font.load(bad, 12)


def test_a_size_the_face_lacks_is_a_value_error(bdf):
    with pytest.raises(ValueError, match="box.bdf' at 7 pixels: .*7"):
        gfx.Font.load(bdf, 7)


@pytest.mark.skipif(_library.font_library().optional["gfxfont_left_out"] is None,
                    reason="this gfx_font builds an empty font (its statuses end at NO_MEMORY)")
def test_a_request_of_characters_the_face_has_none_of_is_a_value_error(bdf):
    """No glyph for any character asked for: no font to draw with."""
    with pytest.raises(ValueError, match="box.bdf"):
        load_quietly(bdf, 6, "xyz")


# gfxfont_load's statuses, as gfx_font numbers them.
OK, BAD_ARGUMENT, NO_FILE, BAD_FACE, BAD_SIZE, TOO_WIDE, NO_MEMORY, NOT_REGULAR, NO_CHARMAP, \
    NO_GLYPHS = range(10)

# (status, what the path is, the exception, the words of its message)
STATUSES = [
    (BAD_ARGUMENT, "file", ValueError, "gfx_font says"),
    (NO_FILE, "missing", FileNotFoundError, "No such file"),
    (NO_FILE, "file", OSError, "gfx_font says"),  # it opens now: the library's message
    (BAD_FACE, "file", ValueError, "gfx_font says"),
    (BAD_SIZE, "file", ValueError, "gfx_font says"),
    (TOO_WIDE, "file", ValueError, "gfx_font says"),
    (NO_MEMORY, "file", MemoryError, "gfx_font says"),
    (NOT_REGULAR, "folder", IsADirectoryError, "gfx_font says"),
    (NOT_REGULAR, "file", OSError, "gfx_font says"),
    (NO_CHARMAP, "file", ValueError, "gfx_font says"),
    (NO_GLYPHS, "file", ValueError, "gfx_font says"),
    (OK, "file", RuntimeError, "without a font"),
    (42, "file", RuntimeError, "status 42"),
]


@pytest.mark.parametrize("status, what, error, words", STATUSES)
def test_each_status_is_its_exception(bdf, status, what, error, words):
    path = {"file": bdf, "missing": bdf.parent / "gone.ttf", "folder": bdf.parent}[what]
    raised = _draw._load_error(status, path, 6, "gfx_font says so")
    assert type(raised) is error, raised
    assert words in str(raised)
    if isinstance(raised, OSError) and raised.errno is not None:
        assert os.fspath(raised.filename) == str(path)


# ---- characters left out -----------------------------------------------------


def test_characters_the_face_lacks_are_counted_and_warned_of(bdf):
    with pytest.warns(UserWarning, match="box.bdf") as warned:
        font = gfx.Font.load(bdf, 6, "AxBy")
    assert len(warned) == 1 and "2 of" in str(warned[0].message)
    assert font.chars == "AB" and font.left_out == 2
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert gfx.Font.load(bdf, 6, "BA").left_out == 0
        default = gfx.Font.load(bdf, 6)  # the default set: counted, not warned of
    assert default.left_out == 191 - 2  # printable Latin-1 is 95 + 96 characters


@pytest.mark.parametrize("chars", [None, "AxBy", "AAB"], ids=["default", "gaps", "again"])
def test_the_count_is_the_same_without_the_librarys_own(bdf, monkeypatch, chars):
    """An older gfx_font lacks gfxfont_left_out: the package counts the
    characters asked for that the font does not draw, as the library does."""
    reported = load_quietly(bdf, 6, chars)
    library = _library.font_library()
    monkeypatch.setitem(library.optional, "gfxfont_left_out", None)
    counted = load_quietly(bdf, 6, chars)
    assert counted.chars == reported.chars
    assert counted.left_out == reported.left_out == len(set(chars or _draw._PRINTABLE.decode(
        "latin-1")) - set("AB"))


def test_a_library_without_the_left_out_count_still_binds():
    fake = os.environ.get("GFX_TEST_FAKE_PARTIAL")
    if not fake:
        pytest.skip("the stand-in libraries are built by CMake")
    lib = _library._bind(ctypes.CDLL(fake), {"GFXFill": (None, [])}, fake,
                         _library.FONT_OPTIONAL)
    assert lib.optional == {"gfxfont_left_out": None}


@pytest.mark.skipif(not os.path.exists(DEJAVU), reason="DejaVu Sans Mono is not installed")
def test_a_scalable_face_leaves_out_the_characters_it_has_no_glyph_for():
    # U+0080 to U+009F are control characters, which DejaVu has no glyphs for.
    with pytest.warns(UserWarning, match="DejaVuSansMono"):
        font = gfx.Font.load(DEJAVU, 12, b"A\x80\x81B")
    assert font.chars == "AB" and font.left_out == 2
