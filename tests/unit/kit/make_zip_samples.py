#!/usr/bin/env python3
"""Writes zip_samples.inc: archives made by Python's zipfile (and so zlib),
for the kit's ZIP reader tests, with what each entry holds.

    python3 tests/unit/kit/make_zip_samples.py > tests/unit/kit/zip_samples.inc

The archives are made once and committed: the test reads what another
writer made, whatever that writer's version does today.
"""
import hashlib
import io
import random
import zipfile

DATE = (1980, 1, 1, 0, 0, 0)


def members():
    rng = random.Random(19)
    noise = bytes(rng.getrandbits(8) for _ in range(6000))
    repeat = b"the same line, again and again\n" * 8000  # 248,000 bytes: several pieces
    return [
        # name, bytes, mode, method
        ("empty", b"", 0o100644, zipfile.ZIP_DEFLATED),
        ("hello.txt", b"hello\n", 0o100644, zipfile.ZIP_STORED),
        ("bin/", b"", 0o40755, zipfile.ZIP_STORED),
        ("bin/run", b"#!/bin/sh\necho run\n", 0o100755, zipfile.ZIP_DEFLATED),
        ("link", b"hello.txt", 0o120777, zipfile.ZIP_STORED),
        ("repeat.txt", repeat, 0o100644, zipfile.ZIP_DEFLATED),
        ("noise.bin", noise, 0o100600, zipfile.ZIP_DEFLATED),
        ("caf\u00e9/\u00e9t\u00e9.txt", "\u00e9t\u00e9\n".encode(), 0o100644, zipfile.ZIP_DEFLATED),
    ]


def write(out, force_zip64=False):
    with zipfile.ZipFile(out, "w", compresslevel=9) as z:
        for name, data, mode, method in members():
            info = zipfile.ZipInfo(name, DATE)
            info.external_attr = mode << 16
            info.compress_type = method
            with z.open(info, "w", force_zip64=force_zip64) as member:
                member.write(data)


class Unseekable(io.RawIOBase):
    """An output that can't seek: zipfile then writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def samples():
    plain = io.BytesIO()
    write(plain)
    yield "plain", plain.getvalue()

    # Every size, offset and count in ZIP64 form: zipfile switches to it
    # past these limits, lowered here so the sample stays small.
    limits = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 1, 1
    try:
        zip64 = io.BytesIO()
        write(zip64, force_zip64=True)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = limits
    yield "zip64", zip64.getvalue()

    stream = Unseekable()
    write(stream)
    yield "data_descriptors", bytes(stream.data)

    commented = io.BytesIO()
    with zipfile.ZipFile(commented, "w", zipfile.ZIP_DEFLATED) as z:
        z.comment = b"PK\x05\x06 an archive comment that looks like an end record"
        z.writestr(zipfile.ZipInfo("a.txt", DATE), b"a\n")
    yield "comment", commented.getvalue()


def literal(data):
    # Octal escapes of three digits never run into the next character.
    lines, line = [], ""
    for b in data:
        line += "\\%03o" % b
        if len(line) >= 96:
            lines.append('"%s"' % line)
            line = ""
    if line or not lines:
        lines.append('"%s"' % line)
    return "\n    ".join(lines)


def main():
    print("// Made by tests/unit/kit/make_zip_samples.py (Python's zipfile and zlib); do not edit.")
    print("struct ZipSampleEntry {\n  const char* name;\n  std::uint64_t size;\n  std::uint32_t mode;\n"
          "  bool link;\n  bool directory;\n  const char* sha256;\n};\n")
    print("struct ZipSample {\n  const char* label;\n  std::string_view bytes;\n};\n")
    entries = []
    for name, data, mode, _ in members():
        kind = mode & 0o170000
        entries.append('    {"%s", %d, 0%o, %s, %s, "%s"},' % (
            "".join(chr(b) if 32 <= b < 127 and b not in b'"\\' else "\\%03o" % b
                    for b in name.encode()),
            len(data), mode, "true" if kind == 0o120000 else "false",
            "true" if kind == 0o040000 else "false", hashlib.sha256(data).hexdigest()))
    print("// The entries of every sample but \"comment\", in order.")
    print("inline const ZipSampleEntry kZipSampleEntries[] = {")
    print("\n".join(entries))
    print("};\n")
    print("inline const ZipSample kZipSamples[] = {")
    for label, data in samples():
        print('  {"%s", std::string_view(\n    %s,\n    %d)},' % (label, literal(data), len(data)))
    print("};")


if __name__ == "__main__":
    main()
