#!/usr/bin/env python3
"""Draws Zorva Code's icon files into this directory.

The images are committed as source files; rerun this script after changing
the drawing and commit its output:

    python3 desktop/host/icons/draw_icons.py [output directory]

Standard library only (zlib + struct write the PNG files), and deterministic:
the same drawing always gives the same pixels.
"""

import math
import os
import struct
import sys
import zlib

GROUND = (0x12, 0x0A, 0x24)
DISC = (0x2D, 0x1B, 0x4E)
GLOW = (0x8F, 0x5F, 0xFD)  # brightest violet of the window icon's ring
TRAY_RING = (0x8B, 0x5C, 0xF6)

# Window icon geometry, in pixels of the 32 x 32 drawing (larger sizes scale
# it). The ring brightens from the disc's edge to a short plateau around
# GLOW_RADIUS and fades into the ground by FADE_END. These values, the 4 x 4
# supersampling and the 4 x 4 ordered dither together give the 32 x 32 icon
# its 124 colours; the unit test holds the committed file to that count.
DISC_RADIUS = 6.5
GLOW_RADIUS = 10.0
GLOW_HALF_WIDTH = 0.3
FADE_END = 12.6
SUPERSAMPLING = 4

# Ordered dither applied when rounding to 8 bits, so the gradient does not
# band; flat areas stay exactly on their colour.
BAYER_4X4 = ((0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9), (15, 7, 13, 5))


def _mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def _ease(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def _ring_colour(distance):
    """Colour of the window icon at `distance` pixels from its centre."""
    rise_end = GLOW_RADIUS - GLOW_HALF_WIDTH
    fall_start = GLOW_RADIUS + GLOW_HALF_WIDTH
    if distance <= DISC_RADIUS:
        return DISC
    if distance < rise_end:
        return _mix(DISC, GLOW, _ease((distance - DISC_RADIUS) / (rise_end - DISC_RADIUS)))
    if distance <= fall_start:
        return GLOW
    if distance < FADE_END:
        return _mix(GLOW, GROUND, _ease((distance - fall_start) / (FADE_END - fall_start)))
    return GROUND


def window_icon(size):
    """The window and package icon at `size` x `size` pixels, as RGB triples."""
    scale = size / 32.0
    centre = size / 2.0
    samples = SUPERSAMPLING * SUPERSAMPLING
    offsets = [(i + 0.5) / SUPERSAMPLING for i in range(SUPERSAMPLING)]
    pixels = []
    for y in range(size):
        for x in range(size):
            total = [0.0, 0.0, 0.0]
            for oy in offsets:
                dy = y + oy - centre
                for ox in offsets:
                    colour = _ring_colour(math.hypot(x + ox - centre, dy) / scale)
                    for c in range(3):
                        total[c] += colour[c]
            threshold = (BAYER_4X4[y % 4][x % 4] + 0.5) / 16.0
            pixels.append(tuple(int(math.floor(v / samples + threshold)) for v in total))
    return pixels


def tray_picture():
    """The 32 x 32 tray picture: a hard-edged ring around a disc.

    Exact integer geometry around the centre of pixel (16, 16): an even canvas
    has no middle pixel, and centring on one keeps the outline symmetric. A
    pixel belongs to a circle when the circle overlaps it; the disc takes the
    pixels of the circle of radius 7.5, the ring the remaining pixels of the
    circle of radius 13.5 (its outer corners reach about 14.5), the ground
    everything else.
    """
    disc_reach = 15  # radius 7.5, in half pixels
    ring_reach = 27  # radius 13.5, in half pixels
    pixels = []
    for y in range(32):
        for x in range(32):
            # Nearest point of the pixel to the centre, in half pixels.
            nx = max(2 * abs(x - 16) - 1, 0)
            ny = max(2 * abs(y - 16) - 1, 0)
            nearest = nx * nx + ny * ny
            if nearest < disc_reach * disc_reach:
                pixels.append(DISC)
            elif nearest < ring_reach * ring_reach:
                pixels.append(TRAY_RING)
            else:
                pixels.append(GROUND)
    return pixels


def png(size, pixels):
    """An 8-bit RGBA PNG (fully opaque) of a square image."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for y in range(size):
        raw.append(0)  # filter type: none
        for r, g, b in pixels[y * size:(y + 1) * size]:
            raw += bytes((r, g, b, 255))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def icns(entries):
    """Apple icon file from (type code, PNG bytes) pairs."""
    body = b"".join(struct.pack(">4sI", kind, len(data) + 8) + data for kind, data in entries)
    return struct.pack(">4sI", b"icns", len(body) + 8) + body


def ico(entries):
    """Windows icon file from (size, PNG bytes) pairs; PNG payloads need Vista or later."""
    header = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(header) + 16 * len(entries)
    directory = b""
    for size, data in entries:
        side = 0 if size >= 256 else size  # 0 means 256 in the directory
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + directory + b"".join(data for _, data in entries)


# Sizes of the icon installed into the desktop's hicolor theme, one file each
# under hicolor/<size>x<size>.png; the install rules rename them to the
# application id.
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    small = png(32, window_icon(32))
    medium = png(128, window_icon(128))
    large = png(256, window_icon(256))
    files = {
        "32x32.png": small,
        "128x128.png": medium,
        "128x128@2x.png": large,
        "icon.icns": icns([(b"icp5", small), (b"ic07", medium), (b"ic13", large), (b"ic08", large)]),
        "icon.ico": ico([(32, small), (128, medium), (256, large)]),
        "tray-icon.png": png(32, tray_picture()),
    }
    drawn = {32: small, 128: medium, 256: large}
    for size in HICOLOR_SIZES:
        data = drawn.get(size) or png(size, window_icon(size))
        files["hicolor/%dx%d.png" % (size, size)] = data
    os.makedirs(os.path.join(out_dir, "hicolor"), exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    icon = window_icon(32)
    tray = tray_picture()
    print("window icon: %d colours" % len(set(icon)))
    print("tray picture: %d ring, %d ground, %d disc pixels"
          % (tray.count(TRAY_RING), tray.count(GROUND), tray.count(DISC)))


if __name__ == "__main__":
    main(sys.argv)
