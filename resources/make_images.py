#!/usr/bin/env python3
"""Draws the installer's icon (kelvox.ico, 32x32) and side bitmap (kelvox.bmp, 80x240), both in
16 colours (the bitmap run-length encoded) to keep the installer small. Run it after changing the drawing; the two files are
kept in the repository so that the build needs no Python."""
import struct

# The 16-colour palette (B, G, R): shades from deep blue to white, an amber accent, black.
PALETTE = [(0, 0, 0)] + [(90 + i * 11, 40 + i * 12, 10 + i * 8) for i in range(12)] + [
    (40, 170, 250), (255, 255, 255), (60, 60, 60)]
AMBER, WHITE, GREY = 13, 14, 15


def box(x, y, w, h):
    """A parcel drawn as a square with a band across: the accent of both pictures."""
    def inside(px, py):
        if not (x <= px < x + w and y <= py < y + h):
            return None
        if px in (x, x + w - 1) or py in (y, y + h - 1):
            return GREY
        if abs(px - (x + w // 2)) <= max(1, w // 12) or abs(py - (y + h // 2)) <= max(1, h // 12):
            return AMBER
        return WHITE
    return inside


def pixels(width, height, shapes):
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            colour = 1 + (py * 12) // height  # vertical gradient
            for shape in shapes:
                c = shape(px, py)
                if c is not None:
                    colour = c
            row.append(colour)
        rows.append(row)
    return rows


def dib(rows, mask_rows=None):
    """A 4-bit bottom-up DIB: header, palette, pixels (and the AND mask for an icon)."""
    height, width = len(rows), len(rows[0])
    stride = ((width * 4 + 31) // 32) * 4
    data = b""
    for row in reversed(rows):
        line = bytes((row[i] << 4) | (row[i + 1] if i + 1 < width else 0) for i in range(0, width, 2))
        data += line.ljust(stride, b"\0")
    header_height = height * 2 if mask_rows is not None else height
    header = struct.pack("<IiiHHIIiiII", 40, width, header_height, 1, 4, 0, len(data), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for b, g, r in PALETTE)
    if mask_rows is not None:
        mask_stride = ((width + 31) // 32) * 4
        data += b"\0" * (mask_stride * height)  # every pixel opaque
    return header + palette + data


def rle8(rows):
    """An 8-bit run-length encoded bottom-up DIB (the picture is mostly long runs): far
    smaller in the installer than plain pixels."""
    height, width = len(rows), len(rows[0])
    data = b""
    for row in reversed(rows):
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 255 and row[x + run] == row[x]:
                run += 1
            data += bytes((run, row[x]))
            x += run
        data += b"\0\0"  # end of line
    data += b"\0\1"  # end of bitmap
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for b, g, r in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 0, 0, 16, 0)
    return header + palette + data


def main():
    side = rle8(pixels(80, 240, [box(16, 150, 48, 48), box(28, 104, 32, 32)]))
    with open("kelvox.bmp", "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + len(side), 0, 0, 14 + 40 + 64) + side)
    icon = dib(pixels(32, 32, [box(3, 3, 26, 26)]), mask_rows=True)
    with open("kelvox.ico", "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(icon), 22))
        f.write(icon)


if __name__ == "__main__":
    main()
