#!/usr/bin/env python3
"""Draws the chat's 86 emotion pictures as small animated GIFs (resources/emotion/<code>.gif).

Each face has a colour, eyes and a mouth of its own (from its number) and blinks or moves its
mouth in a three-frame loop. Run it again after changing the drawing; the output is committed.
Plain Python, no imaging library: the GIF writer below does its own LZW.
"""
import colorsys
import os
import struct
import sys

SIZE = 24
DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"
COUNT = 86


def code_of(i):
    return DIGITS[i // 36] + DIGITS[i % 36]


def lzw(pixels, min_size):
    """GIF LZW stream of the colour indices, with a clear code at the start and on a full table."""
    clear = 1 << min_size
    end = clear + 1
    out = []
    bits = 0
    nbits = 0

    def put(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    width = min_size + 1
    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    put(clear, width)
    prefix = (pixels[0],)
    for p in pixels[1:]:
        candidate = prefix + (p,)
        if candidate in table:
            prefix = candidate
            continue
        put(table[prefix], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            put(clear, width)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            width = min_size + 1
        prefix = (p,)
    put(table[prefix], width)
    put(end, width)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(frames, palette, delay_cs):
    """An endlessly looping GIF of equally long frames; colour 0 is transparent."""
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", SIZE, SIZE, 0xF3, 0, 0)   # global table of 16 colours
    for r, g, b in palette:
        data += bytes((r, g, b))
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in frames:
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", delay_cs) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data += bytes((4,))
        stream = lzw(frame, 4)
        for i in range(0, len(stream), 255):
            chunk = stream[i:i + 255]
            data += bytes((len(chunk),)) + chunk
        data += b"\x00"
    data += b"\x3B"
    return bytes(data)


def face(i, phase):
    """Colour indices of face i in animation phase 0..2."""
    px = [0] * (SIZE * SIZE)
    c = (SIZE - 1) / 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d <= 10.5:
                px[y * SIZE + x] = 2 if d > 9.5 else 1
    eye_kind = i % 3
    mouth_kind = (i // 3) % 4
    blink = phase == 1 and eye_kind != 2
    for ex in (8, 15):
        if blink:
            for x in range(ex - 1, ex + 2):
                px[9 * SIZE + x] = 3
        elif eye_kind == 0:
            for y in range(7, 11):
                px[y * SIZE + ex] = 3
        elif eye_kind == 1:
            for y in range(8, 11):
                for x in range(ex - 1, ex + 1):
                    px[y * SIZE + x] = 3
        else:
            shift = phase - 1
            px[8 * SIZE + ex + shift] = 3
            px[9 * SIZE + ex + shift] = 3
    open_by = phase if mouth_kind in (1, 3) else 0
    if mouth_kind == 0:   # smile
        for x in range(7, 17):
            y = 15 + (1 if 9 <= x <= 14 else 0) + (phase == 2)
            px[y * SIZE + x] = 4
    elif mouth_kind == 1:   # open mouth
        for y in range(14, 16 + open_by):
            for x in range(10, 14):
                px[y * SIZE + x] = 4
    elif mouth_kind == 2:   # flat
        for x in range(8 + phase, 16 - phase):
            px[16 * SIZE + x] = 4
    else:   # frown
        for x in range(8, 16):
            y = 17 - (1 if 10 <= x <= 13 else 0) - (open_by == 2)
            px[y * SIZE + x] = 4
    if i % 5 == 0:   # cheeks
        for x, y in ((5, 13), (18, 13)):
            px[y * SIZE + x] = 5
    return px


def palette_of(i):
    r, g, b = colorsys.hsv_to_rgb((i * 0.137) % 1.0, 0.55, 1.0)
    skin = (int(r * 255), int(g * 255), int(b * 255))
    edge = tuple(int(v * 0.6) for v in skin)
    pal = [(0, 0, 0), skin, edge, (40, 30, 30), (150, 30, 40), (255, 120, 120)]
    return pal + [(0, 0, 0)] * (16 - len(pal))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "emotion")
    os.makedirs(folder, exist_ok=True)
    for i in range(COUNT):
        frames = [face(i, phase) for phase in (0, 1, 2)]
        with open(os.path.join(folder, code_of(i) + ".gif"), "wb") as f:
            f.write(gif(frames, palette_of(i), 30))


if __name__ == "__main__":
    main()
