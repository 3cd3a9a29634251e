# SPDX-License-Identifier: MIT
"""numpy versions of the library's per-byte rules, written from the documented
results. Each takes arrays of pixels and returns new ones; none calls gfx."""

import numpy as np


def as_bytes(a):
    """A copy of uint32 pixels as int32 bytes, shape a.shape + (4,)."""
    return np.ascontiguousarray(a).view(np.uint8).reshape(a.shape + (4,)).astype(np.int32)


def as_pixels(b):
    """int bytes (clipped by the caller to 0..255) back into uint32 pixels."""
    out = np.ascontiguousarray(b.astype(np.uint8))
    return out.view(np.uint32).reshape(b.shape[:-1])


def colour_bytes(c):
    return np.array([(c >> (8 * k)) & 255 for k in range(4)], np.int32)


def per_byte(result, before, lanes=4):
    """`result` bytes in lanes 0..lanes-1, `before` elsewhere."""
    out = as_bytes(before)
    out[..., :lanes] = result[..., :lanes]
    return as_pixels(out)


def add_sat(p, c):
    return np.minimum(p + c, 255)


def sub_sat(p, c):
    return np.maximum(p - c, 0)


def constant(op, src, color, ceiling=0):
    p, c = as_bytes(src), colour_bytes(color)
    if op == "add":
        return as_pixels(add_sat(p, c))
    if op == "sub":
        return as_pixels(sub_sat(p, c))
    m = colour_bytes(ceiling)
    out = add_sat(p, c)
    out[..., :3] = np.minimum(p[..., :3] + c[:3], m[:3])
    return as_pixels(out)


def pset_mode(pixel, color, mode, mmx):
    """One pixel under draw mode 0 (fill), 1 (add) or 2 (subtract)."""
    if mode == 0:
        return np.uint32(color)
    p = np.array([pixel], np.uint32)
    op = add_sat if mode == 1 else sub_sat
    return per_byte(op(as_bytes(p), colour_bytes(color)), p, 4 if mmx else 3)[0]


def rows_of(a):
    return a.reshape(1, -1) if a.ndim == 1 else a


def reach_mask(shape, unit):
    """True where a path working in whole units from each row's start reaches."""
    width = shape[-1]
    reached = np.arange(width) < width - width % unit
    return np.broadcast_to(reached, shape)


def limit_to(result, before, unit):
    """`result` where whole units from each row's start reach, `before` elsewhere."""
    return np.where(reach_mask(before.shape, unit), result, before)


def buffers(op, d, s, factor=0):
    """The two-buffer result of every byte (no path rule applied)."""
    db, sb, f = as_bytes(d), as_bytes(s), colour_bytes(factor)
    if op == "add":
        out = add_sat(db, sb)
    elif op == "subtract":
        out = sub_sat(db, sb)
    elif op == "reverse_subtract":
        out = sub_sat(sb, db)
    elif op == "add_scaled":
        out = add_sat(db, (sb * f) >> 8)
    elif op == "scale":
        out = (sb * f) >> 8
    else:
        raise ValueError(op)
    return as_pixels(out)


def blend(a, b, wa, wb):
    out = ((as_bytes(a) * colour_bytes(wa)) >> 8) + ((as_bytes(b) * colour_bytes(wb)) >> 8)
    return as_pixels(np.minimum(out, 255))


def _pull(c, g, level):
    return g + np.floor_divide((c - g) * level, 256)


def monotone(p, level, path):
    """path: "plain", "mmx" or "sse"; the pair rule is applied by the caller."""
    b = as_bytes(p)
    level = min(level, 255)
    grey = ((b[..., 0] + b[..., 1] + b[..., 2]) * 21845) >> 16
    out = b.copy()
    for k in range(3):
        out[..., k] = _pull(b[..., k], grey, level)
    if path == "mmx":
        out[..., 3] = _pull(b[..., 3], grey, level)
    elif path == "sse":
        out[..., 3] = _pull(b[..., 3], (3 * b[..., 3] * 21845) >> 16, level)
    return as_pixels(out)


def blur(dst, src, mmx):
    """Into a separate buffer: every neighbour from `src`, in element order."""
    h, w = src.shape
    flat = as_bytes(src.reshape(-1))
    out = as_bytes(dst.reshape(-1))
    lanes = 4 if mmx else 3
    i = np.arange(w, (h - 1) * w)
    mean = (flat[i - 1] + flat[i + 1] + flat[i - w] + flat[i + w]) >> 2
    out[i, :lanes] = mean[:, :lanes]
    return as_pixels(out).reshape(h, w)


def blur_in_place(p, mmx):
    """In place: left to right, top to bottom, each pixel seeing those before it."""
    h, w = p.shape
    flat = as_bytes(p.reshape(-1))
    lanes = 4 if mmx else 3
    for i in range(w, (h - 1) * w):
        mean = (flat[i - 1] + flat[i + 1] + flat[i - w] + flat[i + w]) >> 2
        flat[i, :lanes] = mean[:lanes]
    return as_pixels(flat).reshape(h, w)


def noise(src, amplitude, values, subtract):
    """The sawtooth of the noise functions, one drawn value per row."""
    h, w = src.shape
    b = as_bytes(src)
    out = b.copy()
    threshold = 255 - (amplitude & 255)
    acc = 0
    for r in range(h):
        step = (values[r] & 0x7FFF) & 255
        for x in range(0, w, 2):
            n = max(acc - threshold, 0)
            part = b[r, x:x + 2, :3]
            out[r, x:x + 2, :3] = sub_sat(part, n) if subtract else add_sat(part, n)
            acc = (acc + step) % 256
    return as_pixels(out)


def slice_noise(p, amplitude, values):
    h, w = p.shape
    out = np.zeros_like(p)
    for k in range(h):
        o = (values[h - 1 - k] & 0x7FFF) % (2 * amplitude) - amplitude
        if o >= 0:
            out[k, o:] = p[k, :w - o]
        else:
            out[k, :w + o] = p[k, -o:]
    return out


def words_at(base, offsets):
    """The little-endian 32-bit word at each byte offset into `base`."""
    raw = np.ascontiguousarray(base).view(np.uint8).reshape(-1)
    idx = offsets.astype(np.int64)[..., None] + np.arange(4)
    return as_pixels(raw[idx].astype(np.int32))


def rgb24_row(row):
    """Three bytes a pixel, byte 3 of each pixel but a group's last ORed into the next's byte 0."""
    w = row.shape[0]
    padded = np.zeros(-(-w // 4) * 4, np.uint32)
    padded[:w] = row
    b = as_bytes(padded).reshape(-1, 4, 4)
    out = b[..., :3].copy()
    out[:, 1:, 0] |= b[:, :3, 3]
    return out.reshape(-1)[:3 * w].astype(np.uint8)


def decode_rgb(v):
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF)


def walk(x0, y0, x1, y1):
    """The solid line's pixels, walked from (x0, y0) with the error term described."""
    dx, dy = x1 - x0, y1 - y0
    sx, sy = (1 if dx >= 0 else -1), (1 if dy >= 0 else -1)
    adx, ady = abs(dx), abs(dy)
    if ady == 0:
        return [(x, y0) for x in range(min(x0, x1), max(x0, x1) + 1)]
    if adx == 0:
        return [(x0, y) for y in range(min(y0, y1), max(y0, y1) + 1)]
    x_major = adx > ady
    major, minor = (adx, ady) if x_major else (ady, adx)
    x, y, e, out = x0, y0, 0, []
    for _ in range(major + 1):
        out.append((x, y))
        e += minor
        if x_major:
            if e >= major:
                e -= major
                y += sy
            x += sx
        else:
            if e >= major:
                e -= major
                x += sx
            y += sy
    return out


def walk_from_low(x0, y0, x1, y1):
    """`walk` started from the end point with the smaller major coordinate."""
    x_major = abs(x1 - x0) > abs(y1 - y0)
    if (x1 < x0) if x_major else (y1 < y0):
        return walk(x1, y1, x0, y0)
    return walk(x0, y0, x1, y1)


def aa_plots(x0, y0, x1, y1, color):
    """(x, y, value) writes of the antialiased line, in order."""
    if x0 == x1 or y0 == y1:
        return [(x, y, color) for x, y in walk(x0, y0, x1, y1)]
    x_major = abs(x1 - x0) > abs(y1 - y0)
    if (x1 < x0) if x_major else (y1 < y0):
        x0, y0, x1, y1 = x1, y1, x0, y0
    s_major, s_minor = (x0, y0) if x_major else (y0, x0)
    d = (x1 if x_major else y1) - s_major
    m = (y1 if x_major else x1) - s_minor
    step = abs(m * 65536) // d * (1 if m > 0 else -1)  # the division truncates
    f = s_minor * 65536
    if m > 0:
        step -= 1
    else:
        step += 1
        f -= 1
    out = []
    for k in range(d + 1):
        whole, c = f >> 16, (f >> 8) & 255
        first, second = color & ((255 - c) * 0x010101), color & (c * 0x010101)
        if x_major:
            out += [(s_major + k, whole, first), (s_major + k, whole + 1, second)]
        else:
            out += [(whole, s_major + k, first), (whole + 1, s_major + k, second)]
        f += step
    return out


def blend_mix(pixel, color, alpha):
    v = (0x00FFFFFF - alpha * 0x010101) % 2**32
    out = 0
    for k in range(4):
        p, c = (int(pixel) >> (8 * k)) & 255, (color >> (8 * k)) & 255
        w = ((v >> (8 * k)) & 255) * 128
        r = c + 2 * (((p - c) * w) // 65536)
        out |= min(max(r, 0), 255) << (8 * k)
    return out


def draw_mask(p, mask, x, y, effect, color):
    """A boolean mask on a 2-D array, row 0 on array row H - 1 - y, clipped to the array."""
    out = p.copy()
    h, w = p.shape
    c = colour_bytes(color)
    for r, j in zip(*np.nonzero(mask)):
        row, col = h - 1 - y + r, x + j
        if not (0 <= row < h and 0 <= col < w):
            continue
        if effect == "put":
            out[row, col] = color
        else:
            b = as_bytes(out[row:row + 1, col])
            b[..., :3] = add_sat(b[..., :3], c[:3]) if effect == "add" \
                else sub_sat(b[..., :3], c[:3])
            out[row, col] = as_pixels(b)[0]
    return out
