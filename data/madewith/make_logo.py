#!/usr/bin/env python3
"""Draws the player's start-up logo, logo.png (a still picture of ours), and
the hand cursor shown over the logo's words, hand.png.

The build turns them into a layered picture and a cursor inside the
MADEWITH archive that is linked into opalplay. Run this again after
changing it.
"""
import math
import os
import struct
import zlib

W, H = 240, 96
HAND = 32


def write_png(path, rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for p in row:
            raw.extend(p)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def coverage(d):
    """Anti-aliased coverage of a shape whose signed distance is d."""
    return max(0.0, min(1.0, 0.5 - d))


def main():
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            # An opal: an ellipse with a play of colours, and a ring around it.
            dx, dy = (x - 48) / 34.0, (y - 48) / 30.0
            r = math.hypot(dx, dy)
            stone = coverage((r - 1.0) * 30)
            hue = math.atan2(dy, dx) * 3 + r * 4
            c = (int(180 + 70 * math.sin(hue)), int(200 + 50 * math.sin(hue + 2.1)), int(220 + 35 * math.sin(hue + 4.2)))
            ring = coverage(abs(r - 1.18) * 30 - 1.2)
            # Three bars for the word beside it.
            bar = 0.0
            for i, length in enumerate((120, 90, 105)):
                top = 30 + i * 16
                if 100 <= x < 100 + length and top <= y < top + 8:
                    bar = 1.0
            a = max(stone, ring * 0.8, bar)
            if bar >= stone and bar > 0:
                c = (60, 70, 110)
            elif ring > stone:
                c = (90, 100, 150)
            row.append(c + (int(round(a * 255)),))
        rows.append(row)
    here = os.path.dirname(os.path.abspath(__file__))
    write_png(os.path.join(here, "logo.png"), rows)
    write_png(os.path.join(here, "hand.png"), hand())


def hand():
    """A pointing hand: a finger up from a rounded palm, white with a black
    edge; its tip (12, 1) is the cursor's hot spot."""
    def inside(x, y):
        finger = 10 <= x <= 14 and 1 <= y <= 16
        knuckles = 15 <= x <= 24 and 11 <= y <= 16 and (x - 15) % 3 != 2
        palm = 8 <= x <= 24 and 14 <= y <= 27 and not (x < 10 and y > 24)
        thumb = 5 <= x <= 9 and 16 <= y <= 21
        return finger or knuckles or palm or thumb

    rows = []
    for y in range(HAND):
        row = []
        for x in range(HAND):
            if inside(x, y):
                row.append((255, 255, 255, 255))
            elif any(inside(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                row.append((0, 0, 0, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


if __name__ == "__main__":
    main()
