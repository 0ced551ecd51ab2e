#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whether a screenshot shows a picture pixel for pixel: screen-shows-picture.py SHOT.xwd PICTURE.png

SHOT.xwd is what `xwd -root` writes (ZPixmap, 24 or 32 bits a pixel); PICTURE.png a picture of
the exercise as grating-pictures writes it (8-bit palette or RGB). The picture is looked for by the
top left corner of its frame, its first pixel in the frame colour; a channel may be up to 3 off,
as sixel colours are whole percentages. Exit code 0 when every pixel matches, 1 when not (with the
count and the first few), 2 when a file cannot be read.
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, _depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolors = fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("not a 24 or 32-bit ZPixmap xwd file")
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [(mask, shift(mask)) for mask in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        row = []
        for x in range(width):
            value = int.from_bytes(line[x * step:x * step + step], order)
            row.append(tuple((value & mask) >> at for mask, at in shifts))
        rows.append(row)
    return width, height, rows


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, chunks, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _c, _f, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, length, 3)]
        elif kind == b"IDAT":
            chunks += body
        at += 12 + length
    if depth != 8 or interlace != 0 or colour_type not in (2, 3):
        raise ValueError("only 8-bit palette or RGB pictures, not interlaced")
    channels = 3 if colour_type == 2 else 1
    stride = width * channels
    raw = zlib.decompress(chunks)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        if colour_type == 3:
            rows.append([palette[v] for v in line])
        else:
            rows.append([tuple(line[i:i + 3]) for i in range(0, stride, 3)])
    return width, height, rows


def close(a, b):
    return all(abs(p - q) <= 3 for p, q in zip(a, b))


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    try:
        shot_width, shot_height, shot = read_xwd(sys.argv[1])
        width, height, picture = read_png(sys.argv[2])
    except (OSError, ValueError, struct.error, zlib.error) as error:
        print(error, file=sys.stderr)
        return 2
    # The frame's top left corner: the first pixel of the picture that is not its background.
    background = picture[0][0]
    corner = next((x, y) for y in range(height) for x in range(width) if picture[y][x] != background)
    colour = picture[corner[1]][corner[0]]
    found = next(((x - corner[0], y - corner[1]) for y in range(corner[1], shot_height)
                  for x in range(corner[0], shot_width) if close(shot[y][x], colour)), None)
    if found is None:
        print("the picture's frame is nowhere on the screen")
        return 1
    left, top = found
    wrong = [(x, y) for y in range(height) for x in range(width)
             if top + y >= shot_height or left + x >= shot_width
             or not close(shot[top + y][left + x], picture[y][x])]
    if wrong:
        print(f"{len(wrong)} pixels differ from the picture at {left},{top}, first {wrong[:5]}")
        return 1
    print(f"the picture stands on the screen at {left},{top}, all {width}x{height} pixels alike")
    return 0


if __name__ == "__main__":
    sys.exit(main())
