#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_clipboard (see its header for the format)."""
import os
import struct
import sys


def numbered(fmt, data, repeat=False):
    return bytes([2 if repeat else 0]) + struct.pack("<HH", fmt, len(data)) + data


def named(name, data, repeat=False):
    return bytes([3 if repeat else 1, len(name)]) + name + struct.pack("<H", len(data)) + data


SEEDS = {
    "empty": b"",
    "text_abc": b"\x00" + numbered(1, b"abc\x00"),
    "text_no_nul": b"\x00" + numbered(1, b"x" * 600),
    "raw_nul_fourth": b"\x00" + numbered(0x200, b"ABC\x00DEF"),
    "several": b"\x00" + numbered(1, b"one\x00") + numbered(7, b"oem\x00") + numbered(0x81, b"dsp")
    + named(b"Foo", b"xyz"),
    "link_block": b"\x00" + named(b"Link", b"srv\x00topic\x00item\x00\x00"),
    "link_no_item": b"\x00" + named(b"Link", b"s" * 20 + b"\x00" + b"t" * 11),
    "link_too_long": b"\x00" + named(b"Link", b"s" * 98 + b"\x00\x00"),
    "name_255": b"\x00" + named(b"N" * 255, b"data"),
    "name_50_case": b"\x00" + named(b"a" * 50, b"x") + named(b"A" * 50, b"y"),
    "huge": b"\x00" + numbered(1, b"0123456789abcdef", repeat=True) + named(b"Big", b"\xff" * 7, repeat=True),
    "zero_size": b"\x00" + numbered(0x300, b"") + numbered(1, b""),
    "bitmap_palette": b"\x00" + numbered(2, b"bits") + numbered(9, b"pal"),
    "held": b"\x01" + numbered(1, b"abc\x00"),
    "faults": b"\x0e" + numbered(1, b"abc\x00") + named(b"Link", b"a\x00b\x00c\x00\x00"),
    "place_link": b"\x10" + named(b"Link", b"server|topic!item"),
    "place_link_long": b"\x10" + named(b"Link", b"s|t!" + b"i" * 200),
    # more formats than the listing shows: numbers placed twice, names in two cases
    "many": b"\x00" + b"".join(numbered(0x100 + i % 150, bytes([i % 256]) * (i % 7)) for i in range(200))
    + b"".join(named(b"Fmt%d" % i if i % 2 else b"FMT%d" % (i // 2), b"d\x00") for i in range(100)),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus-clipboard")
os.makedirs(out, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
