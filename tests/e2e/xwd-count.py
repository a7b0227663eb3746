#!/usr/bin/env python3
# Counts the pixels of an XWD screen dump (xwd -silent, from stdin) within
# 24 of a colour given as RRGGBB; with a second argument, also saves the
# dump there as a PNG for a person to look at. XWD_REGION="x y width height"
# counts only inside that rectangle (the picture stays whole).
import struct
import sys
import zlib

data = sys.stdin.buffer.read()
h = struct.unpack(">25I", data[:100])
header_size, width, height = h[0], h[4], h[5]
byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
masks = h[14:17]
step = bpp // 8
if step not in (3, 4):
    sys.exit(f"unsupported {bpp} bits per pixel")
shifts = [(m & -m).bit_length() - 1 for m in masks]
pixels = data[header_size + 12 * ncolors:]
order = "little" if byte_order == 0 else "big"
want = bytes.fromhex(sys.argv[1])
import os
region = [int(v) for v in os.environ.get("XWD_REGION", "").split()] or [0, 0, width, height]
rx, ry, rw, rh = region
count = 0
rows = []
for row in range(height):
    line = pixels[row * bpl: row * bpl + step * width]
    out = bytearray()
    for i in range(0, len(line), step):
        p = int.from_bytes(line[i:i + step], order)
        rgb = [(p & m) >> s for m, s in zip(masks, shifts)]
        x = i // step
        if rx <= x < rx + rw and ry <= row < ry + rh and all(abs(c - w) <= 24 for c, w in zip(rgb, want)):
            count += 1
        out += bytes(rgb)
    rows.append(bytes(out))
print(count)
if len(sys.argv) > 2:
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + r for r in rows)
    with open(sys.argv[2], "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
