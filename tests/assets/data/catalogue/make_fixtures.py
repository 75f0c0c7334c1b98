#!/usr/bin/env python3
"""Writes the catalogue fixtures of this folder from the file formats alone (not from our writer).

Run from this folder: python3 make_fixtures.py
"""
import struct


def text(s):
    b = s.encode("utf-8")
    n, out = len(b), bytearray()
    while n >= 0x80:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out) + b


def record(name, md5, size, priority):
    return text(name) + text(md5) + struct.pack("<ii", size, priority)


MD5_A = "0123456789ABCDEF0123456789ABCDEF"
MD5_B = "FEDCBA9876543210FEDCBA9876543210"

# One record of 47 bytes: 1 + 5 + 1 + 32 + 4 + 4.
open("set_one_record.bin", "wb").write(record("a.abd", MD5_A, 1234, 7))
# Names whose length prefixes take 1, 2, 2 and 3 bytes; sorted by name as the writer emits them.
open("set_long_names.bin", "wb").write(
    record("a" * 127, MD5_A, 1, 0)
    + record("b" * 128, MD5_B, 2, -1)
    + record("c" * 200, MD5_A, 3, 10000)
    + record("d" * 16384, MD5_B, 2147483647, -2147483648)
)
# Sorted state with two MD5s.
open("state_two.bin", "wb").write(text(MD5_A) + text(MD5_B))
open("version_plain.txt", "wb").write(("42\n" + MD5_A + "\n2024-05-01 10:00:00\n").encode())
open("version_server.txt", "wb").write(
    ("\ufeff  42 \r\n\t" + MD5_A + "  \r\n 2024-05-01 10:00:00\r\n  http://cdn.invalid/v42/ \r\n").encode()
)
