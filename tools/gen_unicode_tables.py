#!/usr/bin/env python3
"""Writes src/support/unicode_tables.inc and unicode_decompositions.inc from
the Unicode Character Database.

The tables of unicode_tables.inc are compact sorted ranges that
src/support/unicode.cpp searches:

  kFoldRanges   simple case folding (CaseFolding.txt, statuses C and S)
  kLowerRanges  simple lower-case mapping (UnicodeData.txt, field 13)
  kSpaceRanges  the White_Space property (PropList.txt)
  kPrintRanges  general categories L*, M*, N*, P*, S* and U+0020
  kFormatRanges general category Cf (format characters: the bidirectional
                controls, zero-width characters, tags)

unicode_decompositions.inc, for src/support/unicode_names.cpp (which the kit
alone links), holds

  kDecompositions  canonical decompositions (UnicodeData.txt, field 5 without a
                   <tag>), one or two code points each, applied again to their
                   result; Hangul syllables are decomposed by arithmetic
  kCombiningClasses  canonical combining classes other than 0 (UnicodeData.txt,
                   field 3) as {lo, hi, class} ranges, for the canonical order
                   of the marks after a decomposition

A mapping range {lo, hi, delta, stride} maps lo, lo+stride, ..., hi to
themselves plus delta; the code points between the strided ones are not mapped.

The output is committed; run this again only when moving to another Unicode
version. `--check` regenerates in memory and fails when a committed file
differs (exit 1), or exits 77 when the database files are not installed.

Usage: gen_unicode_tables.py [--ucd DIR] [--output DIR] [--check]
"""

import argparse
import os
import re
import sys

SKIP = 77
DEFAULT_UCD = "/usr/share/unicode"
DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "src",
                              "support")
TABLES = "unicode_tables.inc"
DECOMPOSITIONS = "unicode_decompositions.inc"
PRINT_CATEGORIES = ("L", "M", "N", "P", "S")


def data_lines(path):
    """Yields the data fields of a UCD file, comments and blank lines removed."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def ucd_version(path):
    with open(path, encoding="utf-8") as f:
        match = re.match(r"#\s*\S+-(\d+\.\d+\.\d+)\.txt", f.readline())
    return match.group(1) if match else "unknown"


def parse_unicode_data(path):
    """Returns ({code point: category}, {code point: simple lower-case mapping},
    {code point: canonical decomposition}, {code point: combining class > 0})."""
    categories = {}
    lower = {}
    decompositions = {}
    classes = {}
    first = None
    for fields in data_lines(path):
        cp = int(fields[0], 16)
        name, category = fields[1], fields[2]
        if name.endswith(", First>"):
            first = cp
            continue
        if name.endswith(", Last>"):
            for c in range(first, cp + 1):
                categories[c] = category
            first = None
            continue
        categories[cp] = category
        if int(fields[3]) != 0:
            classes[cp] = int(fields[3])
        if fields[13]:
            lower[cp] = int(fields[13], 16)
        if fields[5] and not fields[5].startswith("<"):
            decompositions[cp] = [int(part, 16) for part in fields[5].split()]
    return categories, lower, decompositions, classes


def parse_case_folding(path):
    fold = {}
    for fields in data_lines(path):
        if fields[1] in ("C", "S"):
            fold[int(fields[0], 16)] = int(fields[2], 16)
    return fold


def parse_property(path, name):
    points = set()
    for fields in data_lines(path):
        if fields[1] != name:
            continue
        lo, _, hi = fields[0].partition("..")
        points.update(range(int(lo, 16), int(hi or lo, 16) + 1))
    return points


def mapping_ranges(mapping):
    """Groups a {code point: target} mapping into (lo, hi, delta, stride) runs.

    A run takes consecutive entries of the sorted mapping with one delta and a
    step of 1 or 2, so runs never interleave and stay sorted by lo.
    """
    items = sorted((cp, target - cp) for cp, target in mapping.items() if target != cp)
    ranges = []
    i = 0
    while i < len(items):
        lo, delta = items[i]
        hi, stride = lo, 1
        j = i + 1
        if j < len(items) and items[j][1] == delta and items[j][0] - lo in (1, 2):
            stride = items[j][0] - lo
            while j < len(items) and items[j][1] == delta and items[j][0] - hi == stride:
                hi = items[j][0]
                j += 1
        ranges.append((lo, hi, delta, stride))
        i = j
    return ranges


def set_ranges(points):
    ranges = []
    for cp in sorted(points):
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return [tuple(r) for r in ranges]


def emit_table(out, ctype, name, rows, per_line):
    out.append(f"constexpr {ctype} {name}[] = {{")
    line = ""
    for row in rows:
        cell = "{" + ", ".join(row) + "},"
        if line and (len(line) + 1 + len(cell) > 98 or line.count("{") >= per_line):
            out.append(line)
            line = ""
        line = (line + " " + cell) if line else "    " + cell
    if line:
        out.append(line)
    out.append("};")
    out.append("")


def hexcp(cp):
    return f"0x{cp:04X}"


def generate(ucd):
    categories, lower, decompositions, classes = parse_unicode_data(os.path.join(ucd, "UnicodeData.txt"))
    fold = parse_case_folding(os.path.join(ucd, "CaseFolding.txt"))
    space = parse_property(os.path.join(ucd, "PropList.txt"), "White_Space")
    printable = {cp for cp, cat in categories.items() if cat[0] in PRINT_CATEGORIES}
    printable.add(0x20)
    formats = {cp for cp, cat in categories.items() if cat == "Cf"}
    version = ucd_version(os.path.join(ucd, "CaseFolding.txt"))

    header = [
        "// Generated by tools/gen_unicode_tables.py from the Unicode Character Database",
        f"// {version}. Do not edit; regenerate instead.",
        "",
    ]
    out = list(header)
    for name, mapping in (("kFoldRanges", fold), ("kLowerRanges", lower)):
        rows = [(hexcp(lo), hexcp(hi), str(delta), str(stride))
                for lo, hi, delta, stride in mapping_ranges(mapping)]
        emit_table(out, "CaseRange", name, rows, 4)
    for name, points in (("kSpaceRanges", space), ("kPrintRanges", printable),
                         ("kFormatRanges", formats)):
        rows = [(hexcp(lo), hexcp(hi)) for lo, hi in set_ranges(points)]
        emit_table(out, "CodeRange", name, rows, 6)
    decomposed = list(header)
    rows = [(hexcp(cp), hexcp(parts[0]), hexcp(parts[1] if len(parts) > 1 else 0))
            for cp, parts in sorted(decompositions.items())]
    emit_table(decomposed, "Decomposition", "kDecompositions", rows, 4)
    class_ranges = []
    for cp in sorted(classes):
        if class_ranges and class_ranges[-1][1] == cp - 1 and class_ranges[-1][2] == classes[cp]:
            class_ranges[-1][1] = cp
        else:
            class_ranges.append([cp, cp, classes[cp]])
    rows = [(hexcp(lo), hexcp(hi), str(cls)) for lo, hi, cls in class_ranges]
    emit_table(decomposed, "CombiningClass", "kCombiningClasses", rows, 5)
    return {TABLES: "\n".join(out).rstrip("\n") + "\n",
            DECOMPOSITIONS: "\n".join(decomposed).rstrip("\n") + "\n"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", default=DEFAULT_UCD, help="directory of the UCD text files")
    parser.add_argument("--output", default=DEFAULT_OUTPUT, help="the directory of the .inc files")
    parser.add_argument("--check", action="store_true",
                        help="fail when the committed file differs from a fresh generation")
    args = parser.parse_args()

    needed = ("UnicodeData.txt", "CaseFolding.txt", "PropList.txt")
    missing = [n for n in needed if not os.path.isfile(os.path.join(args.ucd, n))]
    if missing:
        print(f"Unicode data files missing in {args.ucd}: {', '.join(missing)} "
              "(Debian package unicode-data)", file=sys.stderr)
        return SKIP if args.check else 1

    texts = generate(args.ucd)
    if not args.check:
        for name, text in texts.items():
            with open(os.path.join(args.output, name), "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
        return 0

    failed = 0
    for name, text in texts.items():
        path = os.path.join(args.output, name)
        try:
            with open(path, encoding="utf-8", newline="") as f:
                committed = f.read()
        except OSError as e:
            print(f"cannot read {path}: {e}", file=sys.stderr)
            failed = 1
            continue
        if committed == text:
            continue
        match = re.search(r"^// (\S+)\. Do not edit", committed, re.MULTILINE)
        print(f"{path} differs from the tables generated from {args.ucd} "
              f"(installed data: Unicode {ucd_version(os.path.join(args.ucd, 'CaseFolding.txt'))}; "
              f"committed tables: Unicode {match.group(1) if match else 'unknown'}). "
              "Run tools/gen_unicode_tables.py to regenerate.", file=sys.stderr)
        failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
