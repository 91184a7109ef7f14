#!/usr/bin/env python3
"""Makes the application icon's files from its one picture, res/upgrade_icon.png.

  scripts/make-icons.py           writes res/upgrade.ico and the Linux window's images
  scripts/make-icons.py --check   only says whether those files match the picture

The picture is 96 pixels square with an alpha channel; 48, 32 and 16 pixels are
exact box averages of it. The Windows icon holds each size in 16 colours (the
standard palette), 256 colours (a palette fitted to the picture) and 24-bit
colour, with a transparency mask. The Linux window gets the same sizes as PNG
images with their alpha, compiled into the program.
"""
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE = ROOT / "res" / "upgrade_icon.png"
ICO = ROOT / "res" / "upgrade.ico"
GTK_IMAGES = ROOT / "src" / "app" / "gtk" / "app_icon_images.inc"
SIZES = (48, 32, 16)

# The 16 colours every Windows display has.
STANDARD_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def read_png(path):
    """Pixels of an 8-bit RGBA, non-interlaced PNG, as rows of (r, g, b, a)."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        sys.exit(f"{path}: must be 8-bit RGBA, not interlaced")
    raw, stride = zlib.decompress(idat), width * 4
    rows, prior = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up, corner = prior[i], prior[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + pred) & 255
        rows.append([tuple(row[x * 4:x * 4 + 4]) for x in range(width)])
        prior = row
    return rows


def shrink(pixels, size):
    """The picture at `size` pixels: each pixel the average of its block, weighted by alpha."""
    factor = len(pixels) // size
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            block = [pixels[y * factor + j][x * factor + i] for j in range(factor) for i in range(factor)]
            alpha = sum(p[3] for p in block)
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            colour = tuple((sum(p[c] * p[3] for p in block) + alpha // 2) // alpha for c in range(3))
            row.append(colour + ((alpha + len(block) // 2) // len(block),))
        out.append(row)
    return out


def write_png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def opaque(pixel):
    return pixel[3] >= 128


def fit_palette(colours, count):
    """Median cut: splits the widest box of colours until there are `count` boxes."""
    boxes = [sorted(set(colours))]
    while len(boxes) < count:
        spans = [(max(max(c[k] for c in box) - min(c[k] for c in box) for k in range(3)), i)
                 for i, box in enumerate(boxes) if len(box) > 1]
        if not spans:
            break
        _, i = max(spans)
        box = boxes.pop(i)
        channel = max(range(3), key=lambda k: max(c[k] for c in box) - min(c[k] for c in box))
        box.sort(key=lambda c: (c[channel], c))
        boxes[i:i] = [box[:len(box) // 2], box[len(box) // 2:]]
    palette = [tuple(sum(c[k] for c in box) // len(box) for k in range(3)) for box in boxes]
    return palette + [(0, 0, 0)] * (count - len(palette))


def luma_chroma(colour):
    r, g, b = colour
    luma = 0.299 * r + 0.587 * g + 0.114 * b
    return luma, r - luma, b - luma


def nearest(palette, colour):
    """The closest palette entry, weighing hue above brightness, so that green stays green."""
    y, u, v = luma_chroma(colour)

    def distance(i):
        py, pu, pv = luma_chroma(palette[i])
        return (py - y) ** 2 + 2 * ((pu - u) ** 2 + (pv - v) ** 2)

    return min(range(len(palette)), key=distance)


def pack_rows(rows, bits):
    """Bottom-up rows of `bits`-bit values, each padded to four bytes."""
    out = b""
    for row in reversed(rows):
        if bits == 24:
            line = bytes(v for b, g, r in row for v in (b, g, r))
        else:
            per_byte, value, line = 8 // bits, 0, bytearray()
            for i, v in enumerate(row):
                value = (value << bits) | v
                if i % per_byte == per_byte - 1:
                    line.append(value)
                    value = 0
            if len(row) % per_byte:
                line.append(value << (bits * (per_byte - len(row) % per_byte)))
            line = bytes(line)
        out += line + b"\0" * (-len(line) % 4)
    return out


def icon_image(pixels, bits):
    """One icon image: header, palette, colour pixels and the transparency mask."""
    size = len(pixels)
    colours = [p[:3] for row in pixels for p in row if opaque(p)]
    palette = {4: lambda: STANDARD_16, 8: lambda: fit_palette(colours, 256), 24: lambda: []}[bits]()
    if bits == 24:
        rows = [[p[2::-1] if opaque(p) else (0, 0, 0) for p in row] for row in pixels]
    else:
        index = {c: nearest(palette, c) for c in set(colours)}
        rows = [[index[p[:3]] if opaque(p) else 0 for p in row] for row in pixels]
    mask = [[0 if opaque(p) else 1 for p in row] for row in pixels]
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, len(palette), 0)
    return header + b"".join(bytes((b, g, r, 0)) for r, g, b in palette) + pack_rows(rows, bits) + pack_rows(mask, 1)


def make_ico(images):
    entries = [(size, bits, icon_image(pixels, bits)) for size, pixels in images for bits in (4, 8, 24)]
    offset = 6 + 16 * len(entries)
    directory, bodies = struct.pack("<HHH", 0, 1, len(entries)), b""
    for size, bits, body in entries:
        directory += struct.pack("<BBBBHHII", size, size, 16 if bits == 4 else 0, 0, 1, bits, len(body),
                                 offset + len(bodies))
        bodies += body
    return directory + bodies


def make_gtk_images(images):
    text = "// Generated by scripts/make-icons.py from res/upgrade_icon.png: do not edit.\n"
    for size, pixels in images:
        data = write_png(pixels)
        lines = [", ".join(f"0x{b:02x}" for b in data[i:i + 12]) for i in range(0, len(data), 12)]
        text += f"constexpr unsigned char kAppIcon{size}[] = {{\n    " + ",\n    ".join(lines) + "};\n"
    return text.encode()


def main():
    source = read_png(SOURCE)
    if len(source) != 96 or len(source[0]) != 96:
        sys.exit(f"{SOURCE}: must be 96 x 96 pixels")
    images = [(size, shrink(source, size)) for size in SIZES]
    outputs = {ICO: make_ico(images), GTK_IMAGES: make_gtk_images(images)}
    if sys.argv[1:] == ["--check"]:
        stale = [str(path.relative_to(ROOT)) for path, data in outputs.items()
                 if not path.exists() or path.read_bytes() != data]
        if stale:
            sys.exit("not made from res/upgrade_icon.png, run scripts/make-icons.py: " + " ".join(stale))
        print("icon files match res/upgrade_icon.png")
        return
    for path, data in outputs.items():
        path.write_bytes(data)


if __name__ == "__main__":
    main()
