#!/usr/bin/env python3
"""Writes the seeds of the `image` fuzz target (corpus/image): small files of
each launcher format with a configuration region of 64 bytes, a Mach-O with
the linker's UUID and one also with an ad-hoc code signature, and the same
Mach-O without a region. Run from anywhere; it rewrites the seed files."""

import hashlib
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
LAYOUT = os.path.join(HERE, "..", "src", "image", "region_layout.h")


def marker():
    text = open(LAYOUT).read()
    block = text[text.index("#define SL_REGION_MARKER_BYTES"):text.index("namespace sl::region")]
    return bytes(int(h, 16) for h in re.findall(r"0x([0-9a-f]{2})", block))


def region(platform, text=b"e30=", capacity=64):
    header = struct.pack("<IIII", 1, capacity, len(text), 0)
    return (marker() + header + platform.encode().ljust(16, b"\0") + b"0.1.0".ljust(32, b"\0") +
            text.ljust(capacity, b"\0"))


def elf(machine, platform):
    b = bytearray(64)
    b[0:4] = b"\x7fELF"
    b[4], b[5] = 2, 1
    struct.pack_into("<H", b, 18, machine)
    return bytes(b) + region(platform)


def pe():
    b = bytearray(0x80 + 24 + 240)
    b[0:2] = b"MZ"
    struct.pack_into("<I", b, 0x3C, 0x80)
    b[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<H", b, 0x84, 0x8664)
    struct.pack_into("<H", b, 0x80 + 24, 0x20B)
    struct.pack_into("<I", b, 0x80 + 24 + 64, 1)  # a checksum, so stamp keeps one
    return bytes(b) + region("windows-amd64")


def linker_uuid(b, hashed, field):
    z = bytearray(b[:hashed])
    z[field:field + 16] = bytes(16)
    chunk = hashed // 16
    digests = b"".join(hashlib.md5(z[i:i + chunk]).digest() for i in range(0, hashed, chunk))
    u = bytearray(hashlib.md5(digests).digest())
    u[6] = (u[6] & 0x0F) | 0x30
    u[8] = (u[8] & 0x3F) | 0x80
    return bytes(u)


def macho(cpu, platform, signed, with_region=True):
    commands = 72 + 24 + (16 if signed else 0)
    body = region(platform) if with_region else b"\xab" * 160
    code = bytearray(32 + commands) + body
    code += bytes(-len(code) % 16)
    ident = b"skill-launcher\0"
    cd_size = 88 + len(ident) + 32
    sig_size = 20 + cd_size if signed else 0
    total = len(code) + sig_size
    struct.pack_into("<IiIIIIII", code, 0, 0xFEEDFACF, cpu, 0, 2, 3 if signed else 2,
                     commands, 0x200085, 0)
    struct.pack_into("<II16sQQQQIIII", code, 32, 0x19, 72, b"__LINKEDIT", 0x100000000, 0x4000,
                     32 + commands, total - 32 - commands, 1, 1, 0, 0)
    struct.pack_into("<II", code, 104, 0x1B, 24)
    if signed:
        struct.pack_into("<IIII", code, 128, 0x1D, 16, len(code), sig_size)
    code[112:128] = linker_uuid(bytes(code) + bytes(sig_size), len(code) if signed else total,
                                112)
    if not signed:
        return bytes(code)
    page_hash = hashlib.sha256(bytes(code)).digest()
    cd = struct.pack(">IIIIIIIIIBBBBIIIIQQQQ", 0xFADE0C02, cd_size, 0x20400, 0x20002,
                     88 + len(ident), 88, 0, 1, len(code), 32, 2, 0, 12, 0, 0, 0, 0, 0, 0,
                     len(code), 1)
    blob = struct.pack(">IIIII", 0xFADE0CC0, sig_size, 1, 0, 20) + cd + ident + page_hash
    return bytes(code) + blob


SEEDS = [
    elf(62, "linux-amd64"),
    elf(183, "linux-arm64"),
    pe(),
    macho(0x01000007, "darwin-amd64", signed=False),
    macho(0x0100000C, "darwin-arm64", signed=True),
    macho(0x0100000C, "darwin-arm64", signed=True, with_region=False),
]

if __name__ == "__main__":
    out = os.path.join(HERE, "corpus", "image")
    os.makedirs(out, exist_ok=True)
    for i, seed in enumerate(SEEDS):
        with open(os.path.join(out, "seed-%02d" % i), "wb") as f:
            f.write(seed)
