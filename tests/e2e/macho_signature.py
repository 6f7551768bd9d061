#!/usr/bin/env python3
"""An independent check of the code signature of a thin 64-bit Mach-O file,
written for the tests from the public format (Mach-O load commands, the
embedded signature's SuperBlob, its CodeDirectory blobs and special slots),
sharing no code with the kit: every page hash and every special-slot hash is
recomputed and compared with what the code directories hold.

    python3 macho_signature.py FILE...   prints each file's problems;
                                         exit 0 when there are none
"""

import hashlib
import struct
import sys

LC_SEGMENT_64 = 0x19
LC_CODE_SIGNATURE = 0x1D
SUPERBLOB = 0xFADE0CC0
CODEDIRECTORY = 0xFADE0C02
BLOBWRAPPER = 0xFADE0B01
CMS_SLOT = 0x10000
CD_SLOTS = {0} | set(range(0x1000, 0x1005))
HASHES = {1: ("sha1", 20), 2: ("sha256", 32), 3: ("sha256", 20), 4: ("sha384", 48)}
CS_ADHOC = 0x2


def verify(data):
    """Returns (problems, facts): a list of texts (empty when the signature
    is valid) and what was found (hash types, page size, identifier, ...)."""
    facts = {}
    if len(data) < 32 or struct.unpack_from("<I", data, 0)[0] != 0xFEEDFACF:
        return ["not a 64-bit little-endian Mach-O file"], facts
    ncmds, sizeofcmds = struct.unpack_from("<II", data, 16)
    pos, sig = 32, None
    text_segment = None
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", data, pos)
        if cmd == LC_CODE_SIGNATURE:
            sig = struct.unpack_from("<II", data, pos + 8)
        elif cmd == LC_SEGMENT_64 and data[pos + 8:pos + 24].rstrip(b"\0") == b"__TEXT":
            text_segment = struct.unpack_from("<QQQQ", data, pos + 24)  # vmaddr, vmsize, off, size
        pos += cmdsize
    if sig is None:
        return ["no LC_CODE_SIGNATURE"], facts
    dataoff, datasize = sig
    if dataoff + datasize > len(data):
        return ["the signature lies outside the file"], facts
    blob = data[dataoff:dataoff + datasize]
    magic, length, count = struct.unpack_from(">III", blob, 0)
    if magic != SUPERBLOB:
        return ["no embedded-signature SuperBlob at dataoff"], facts
    index = {}
    for i in range(count):
        slot, off = struct.unpack_from(">II", blob, 12 + 8 * i)
        index[slot] = off
    problems = []
    if CMS_SLOT in index:
        m, l = struct.unpack_from(">II", blob, index[CMS_SLOT])
        facts["cms_bytes"] = l - 8
        if m != BLOBWRAPPER:
            problems.append("the CMS slot holds no blob wrapper")
    directories = [s for s in index if s in CD_SLOTS]
    if not directories:
        return ["no code directory"], facts
    facts["directories"] = []
    for slot in sorted(directories):
        off = index[slot]
        (m, cd_len, version, flags, hash_off, ident_off, n_special, n_code, code_limit,
         hash_size, hash_type, _platform, page_shift) = struct.unpack_from(">9I4B", blob, off)
        cd = blob[off:off + cd_len]
        if m != CODEDIRECTORY:
            problems.append("slot %#x holds no code directory" % slot)
            continue
        name, size = HASHES[hash_type]
        ident = cd[ident_off:cd.index(b"\0", ident_off)].decode()
        facts["directories"].append({"slot": slot, "hash": name, "hash_size": hash_size,
                                     "page_size": 1 << page_shift if page_shift else 0,
                                     "code_slots": n_code, "special_slots": n_special,
                                     "identifier": ident, "flags": flags, "version": version})
        if hash_size != size:
            problems.append("slot %#x: hash size %d for %s" % (slot, hash_size, name))
        if code_limit != dataoff:
            problems.append("slot %#x: code limit %d is not the signature offset %d"
                            % (slot, code_limit, dataoff))
        page = (1 << page_shift) if page_shift else code_limit
        pages = (code_limit + page - 1) // page
        if n_code != pages:
            problems.append("slot %#x: %d code slots for %d pages" % (slot, n_code, pages))
        for i in range(min(n_code, pages)):
            want = hashlib.new(name, data[i * page:min((i + 1) * page, code_limit)]).digest()[:size]
            got = cd[hash_off + i * hash_size:hash_off + (i + 1) * hash_size]
            if got != want:
                problems.append("slot %#x: page %d (bytes %d to %d) hashes to %s, the code "
                                "directory says %s" % (slot, i, i * page,
                                                       min((i + 1) * page, code_limit),
                                                       want.hex(), got.hex()))
        # Special slot -k holds the hash of the blob in slot k, or zeros.
        for k in range(1, n_special + 1):
            got = cd[hash_off - k * hash_size:hash_off - (k - 1) * hash_size]
            if k in index:
                b_off = index[k]
                b_len = struct.unpack_from(">I", blob, b_off + 4)[0]
                want = hashlib.new(name, blob[b_off:b_off + b_len]).digest()[:size]
            else:
                want = bytes(hash_size)
            if got != want:
                problems.append("slot %#x: special slot -%d does not match" % (slot, k))
        if version >= 0x20400 and text_segment is not None:
            base, limit, exec_flags = struct.unpack_from(">QQQ", cd, 64)
            if (base, limit) != (text_segment[2], text_segment[3]):
                problems.append("slot %#x: executable segment %d+%d is not __TEXT %d+%d"
                                % (slot, base, limit, text_segment[2], text_segment[3]))
    facts["adhoc"] = all(d["flags"] & CS_ADHOC for d in facts["directories"])
    return problems, facts


def main(paths):
    bad = 0
    for path in paths:
        with open(path, "rb") as f:
            problems, facts = verify(f.read())
        print("%s: %s %s" % (path, "valid" if not problems else "INVALID", facts))
        for p in problems:
            print("  " + p)
        bad += bool(problems)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
