#!/usr/bin/env python3
"""Compares the JSON reader and appendQuoted with Python's json module.

Usage: json_oracle.py DRIVER [--seed N] [--scale K]

DRIVER is the json_oracle_driver program. A fixed corpus (hand-picked texts,
random documents, random mutations of them, random numbers and string
literals) is sent to it; for each text the reader must accept exactly what
json.loads accepts and decode the same value, and appendQuoted must produce
exactly what json.dumps(ensure_ascii=False) produces once the launcher's
extra escapes are applied.

Known differences from Python, normalised here rather than reported:
- Python accepts NaN, Infinity and -Infinity; they are refused through
  parse_constant, as RFC 8259 has no such literals.
- Python keeps a lone or mismatched surrogate escape as a lone surrogate; the
  reader decodes it to U+FFFD, so Python's surrogates are mapped to U+FFFD.
- Python decodes str, not bytes: the bytes are first decoded as strict UTF-8,
  and a text that is not valid UTF-8 counts as refused (no byte outside the
  ASCII range is valid outside a string, and the reader refuses invalid
  sequences inside strings).
- Python's nesting is bounded by its recursion limit; the corpus stays
  shallow, and deep nesting is covered by the reader's unit tests.
"""

import json
import math
import random
import re
import subprocess
import sys

INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1
SINGLE_VALUE_MESSAGE = "JSON 必须只包含一个对象"


class Refused(ValueError):
    pass


def refuse_constant(name):
    raise Refused(name)


SURROGATE = re.compile("[\ud800-\udfff]")


def normalise(value):
    if isinstance(value, str):
        return SURROGATE.sub("\ufffd", value)
    if isinstance(value, list):
        return [normalise(v) for v in value]
    if isinstance(value, dict):
        return {normalise(k): normalise(v) for k, v in value.items()}
    return value


def python_decode(data):
    """(True, value) when json.loads accepts the bytes, else (False, None)."""
    try:
        text = data.decode("utf-8")
        return True, normalise(json.loads(text, parse_constant=refuse_constant))
    except (ValueError, RecursionError):
        return False, None


def same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and math.isnan(a):
        return math.isnan(b)
    return a == b


def valid_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def expected_quoted(data):
    """appendQuoted's output for arbitrary bytes, built from json.dumps."""
    # surrogateescape turns each byte of an invalid sequence into one lone
    # surrogate, and strict UTF-8 never yields surrogates otherwise.
    text = data.decode("utf-8", errors="surrogateescape")
    out = json.dumps(text, ensure_ascii=False)
    for char, escape in (
        ("<", "\\u003c"),
        (">", "\\u003e"),
        ("&", "\\u0026"),
        ("\u2028", "\\u2028"),
        ("\u2029", "\\u2029"),
    ):
        out = out.replace(char, escape)
    out = SURROGATE.sub(lambda m: "\\ufffd", out)
    return out.encode("utf-8")


# ---------------------------------------------------------------- corpus

HANDPICKED = [
    b"", b" ", b"null", b"true", b"false", b"0", b"-0", b"-0.0", b"1e5", b"1E-5",
    b"1e+5", b"0.5", b"12.50e0", b"-1.5E+10", b"1e400", b"-1e400",
    b"123456789012345678901234567890", b"01", b"-01", b"00", b"+1", b".5", b"1.",
    b"1.e1", b"-", b"--1", b"1e", b"1e+", b"0x1", b"1_0", b"NaN", b"-NaN",
    b"Infinity", b"-Infinity", b"nul", b"tru", b"fals", b"True", b"nulll",
    b'""', b'"a"', b'"\\"\\\\\\/\\b\\f\\n\\r\\t"', b'"\\u0000"', b'"\\u001F"',
    b'"\\ud834\\udd1e"', b'"\\ud834"', b'"\\udd1e"', b'"\\ud834\\ud834\\udd1e"',
    b'"\\ud834x"', b'"\\ud834\\n"', b'"\\ud834\\u0041"', b'"\\uDBFF\\uDFFF"',
    b'"\\u12"', b'"\\u12g4"', b'"\\x41"', b'"\\U0041"', b'"\\a"', b'"\\', b'"abc',
    b'"\x7f"', b'"\x1f"', b'"a\tb"', b'"a\nb"', b'"\xc3\xa9"', b'"\xff"', b'"\x80"',
    b'"\xc0\xaf"', b'"\xe0\x80\xaf"', b'"\xed\xa0\x80"', b'"\xf4\x90\x80\x80"',
    b'"\xe4\xb8"', b'"\xe4\xb8\xad"', b'"\xf0\x9f\x98\x80"', b"\xef\xbb\xbfnull",
    b"\xc2\xa0null", b"\fnull", b"null\f", b" \t\r\n[] \t\r\n", b"[]", b"{}",
    b"[", b"]", b"{", b"}", b"[1,]", b"[,1]", b"[1 2]", b"[1:2]", b"[1,,2]",
    b'{"a":1}', b'{"a":1,}', b'{"a" 1}', b'{"a",1}', b"{a:1}", b"{1:1}",
    b"{'a':1}", b'{"a":}', b'{"a"}', b'{"a":1 "b":2}', b'{"a":1,"a":2}',
    b'{"":[]}', b"[}", b"{]", b"[1]]", b"[][]", b"{}{}", b"{} {}", b"1 2",
    b'[[[[[[[[[[["deep"]]]]]]]]]]]', b'{"a":{"b":{"c":[null,{"d":true}]}}}',
    b"[1e1,-0,0.0e-0,1E+1]", b'["\\u00e9","\xc3\xa9"]', b"[-]", b"[0-1]",
    b"[1.0e]", b"[.1]", b"[01]", b"[1e-]", b'{"k":nul}', b'{"k":tr}',
]

JSON_WHITESPACE = [" ", "\t", "\n", "\r"]


def random_code_point(rng):
    pick = rng.random()
    if pick < 0.45:
        return chr(rng.randrange(0x20, 0x7F))
    if pick < 0.55:
        return chr(rng.randrange(0x00, 0x20))
    if pick < 0.60:
        return rng.choice('"\\/<>&\x7f')
    if pick < 0.75:
        return chr(rng.randrange(0x80, 0x800))
    if pick < 0.85:
        return chr(rng.choice([rng.randrange(0x800, 0xD800), rng.randrange(0xE000, 0x10000)]))
    if pick < 0.90:
        return rng.choice("\u2028\u2029\ufffd\ufeff\uffff")
    return chr(rng.randrange(0x10000, 0x110000))


def random_text(rng, max_len=12):
    return "".join(random_code_point(rng) for _ in range(rng.randrange(max_len + 1)))


def random_number_text(rng):
    parts = []
    if rng.random() < 0.3:
        parts.append(rng.choice(["-", "+", "--", "-", "-"]))
    parts.append(rng.choice(["0", "00", "01", "7", "19", "9223372036854775807",
                             "9223372036854775808", "9223372036854775806",
                             str(rng.randrange(0, 10**rng.randrange(1, 25))), ""]))
    if rng.random() < 0.25:
        parts.append("." + rng.choice(["", "0", "5", "25", "000"]))
    if rng.random() < 0.2:
        parts.append(rng.choice("eE") + rng.choice(["", "+", "-"]) + rng.choice(["", "0", "2", "400"]))
    return "".join(parts)


def random_value(rng, depth=0):
    pick = rng.random()
    if depth < 4 and pick < 0.15:
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    if depth < 4 and pick < 0.30:
        return {random_text(rng, 5): random_value(rng, depth + 1) for _ in range(rng.randrange(4))}
    if pick < 0.55:
        return random_text(rng)
    if pick < 0.70:
        return rng.randrange(-(2**70), 2**70) >> rng.randrange(70)
    if pick < 0.80:
        return rng.uniform(-1e6, 1e6)
    return rng.choice([None, True, False])


def space(rng):
    if rng.random() < 0.7:
        return ""
    return "".join(rng.choice(JSON_WHITESPACE) for _ in range(rng.randrange(1, 3)))


def render(rng, value):
    """A JSON text of value with random white space and escape choices."""
    if isinstance(value, list):
        inner = ",".join(space(rng) + render(rng, v) + space(rng) for v in value)
        return "[" + (inner or space(rng)) + "]"
    if isinstance(value, dict):
        inner = ",".join(
            space(rng) + render(rng, k) + space(rng) + ":" + space(rng) + render(rng, v) + space(rng)
            for k, v in value.items())
        return "{" + (inner or space(rng)) + "}"
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=rng.random() < 0.3)
    return json.dumps(value)


def random_string_literal(rng):
    """A string literal built from raw characters, escapes and faults."""
    pieces = ['"']
    for _ in range(rng.randrange(8)):
        pick = rng.random()
        if pick < 0.35:
            pieces.append(random_code_point(rng))
        elif pick < 0.55:
            hex_digits = "%04x" % rng.choice([
                rng.randrange(0x10000), rng.randrange(0xD800, 0xDC00), rng.randrange(0xDC00, 0xE000)])
            if rng.random() < 0.5:
                hex_digits = hex_digits.upper()
            pieces.append("\\u" + hex_digits)
        elif pick < 0.65:
            pieces.append("\\" + rng.choice('"\\/bfnrt'))
        elif pick < 0.70:
            pieces.append("\\" + rng.choice("aUx0 '\n"))
        elif pick < 0.75:
            pieces.append("\\u" + "".join(rng.choice("0123456789abcdefgG") for _ in range(rng.randrange(5))))
        else:
            pieces.append(rng.choice(["\\ud83d\\ude00", "\\ud83d", "\\ude00", "\\ud83d\\ud83d\\ude00"]))
    if rng.random() < 0.9:
        pieces.append('"')
    data = "".join(pieces).encode("utf-8", errors="surrogatepass")
    if rng.random() < 0.1:
        at = rng.randrange(1, len(data) + 1)
        data = data[:at] + bytes([rng.randrange(0x80, 0x100)]) + data[at:]
    return data


MUTATION_BYTES = b'[]{}:,"\\ 0123456789-+.eEtrufalsn\t\n\r\x00\x1f\x7f\x80\xc3\xe4\xff/ux'


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randrange(1, 4)):
        pick = rng.random()
        at = rng.randrange(len(data) + 1)
        if pick < 0.35 and data:
            del data[min(at, len(data) - 1)]
        elif pick < 0.70:
            data.insert(at, rng.choice(MUTATION_BYTES))
        elif pick < 0.90 and data:
            data[min(at, len(data) - 1)] = rng.choice(MUTATION_BYTES)
        else:
            end = rng.randrange(at, len(data) + 1)
            data[at:at] = data[at:end]
    return bytes(data)


def random_bytes_for_quoting(rng):
    if rng.random() < 0.6:
        return random_text(rng, 20).encode("utf-8")
    pool = [b"\x80", b"\xbf", b"\xc0\xaf", b"\xc2", b"\xe0\x80\xaf", b"\xed\xa0\x80", b"\xed\xbf\xbf",
            b"\xef\xbf\xbd", b"\xf0\x8f\xbf\xbf", b"\xf4\x90\x80\x80", b"\xf5", b"\xff", b"\xe4\xb8",
            b"\xf0\x9f\x98", b"a", b"<", b"\\", b'"', b"\x00", b"\xe2\x80\xa8", b"\xc3\xa9"]
    return b"".join(rng.choice(pool) for _ in range(rng.randrange(1, 10)))


def build_corpus(rng, scale):
    documents = list(HANDPICKED)
    for _ in range(600 * scale):
        text = space(rng) + render(rng, random_value(rng)) + space(rng)
        documents.append(text.encode("utf-8"))
    documents += [random_string_literal(rng) for _ in range(1500 * scale)]
    documents += [random_number_text(rng).encode() for _ in range(500 * scale)]
    seeds = list(documents)
    documents += [mutate(rng, rng.choice(seeds)) for _ in range(4000 * scale)]
    numbers = [random_number_text(rng).encode() for _ in range(1000 * scale)]
    numbers += [space(rng).encode() + n + space(rng).encode() for n in numbers[:200]]
    numbers += [b'"1"', b"null", b"[1]", b"1 2", b""]
    quoted = [random_bytes_for_quoting(rng) for _ in range(1500 * scale)]
    quoted += [b"", b"\x7f", b"\x1b", b"\xe2\x80\xa9"]
    return documents, numbers, quoted


# ---------------------------------------------------------------- checks

OFFSET_FAULT = re.compile(r"invalid (?:character '(\\'|[^'])'|(?:UTF-8 )?byte 0x([0-9a-f]{2})) at offset (\d+) ")


def check_error_text(data, message):
    """The reader's texts are ASCII, and a named byte is the one at its offset."""
    if message == SINGLE_VALUE_MESSAGE:
        return None
    if not message.isascii():
        return "error text is not ASCII"
    match = OFFSET_FAULT.search(message)
    if match:
        char, hex_byte, offset = match.group(1), match.group(2), int(match.group(3))
        want = ord("'") if char == "\\'" else ord(char) if char else int(hex_byte, 16)
        if offset >= len(data) or data[offset] != want:
            return "error text names a byte that is not at its offset"
    return None


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    driver, seed, scale = args[0], 20240601, 1
    if "--seed" in args:
        seed = int(args[args.index("--seed") + 1])
    if "--scale" in args:
        scale = int(args[args.index("--scale") + 1])
    rng = random.Random(seed)
    documents, numbers, quoted = build_corpus(rng, scale)

    requests = [("v", d) for d in documents] + [("i", n) for n in numbers] + [("q", q) for q in quoted]
    stdin = "".join("%s %s\n" % (mode, data.hex()) for mode, data in requests)
    run = subprocess.run([driver], input=stdin.encode(), capture_output=True, check=True)
    answers = run.stdout.decode("ascii").split("\n")

    failures = []

    def fail(kind, data, detail):
        failures.append("%s %r: %s" % (kind, data, detail))

    accepted = 0
    for (mode, data), answer in zip(requests, answers):
        fields = answer.split(" ")
        if mode == "v":
            ok, skip_ok, payload = fields[0] == "1", fields[1] == "1", bytes.fromhex(fields[2])
            py_ok, py_value = python_decode(data)
            accepted += ok
            if ok != py_ok:
                fail("acceptance", data, "reader %s, Python %s (%s)" % (
                    ok, py_ok, "" if ok else payload.decode("utf-8", "replace")))
            elif ok and not same(python_decode(payload)[1], py_value):
                fail("value", data, "reader gave %r" % payload)
            if skip_ok != ok:
                fail("skipValue", data, "skipValue %s, full decoding %s" % (skip_ok, ok))
            if not ok:
                problem = check_error_text(data, payload.decode("utf-8", "replace"))
                if problem:
                    fail("error text", data, "%s: %r" % (problem, payload))
        elif mode == "i":
            py_ok, py_value = python_decode(data)
            integral = re.fullmatch(rb"[ \t\n\r]*-?[0-9]+[ \t\n\r]*", data) is not None
            want = py_ok and integral and type(py_value) is int and INT64_MIN <= py_value <= INT64_MAX
            got = fields[0] == "1"
            if got != want:
                fail("readInt64", data, "reader %s, expected %s (%s)" % (
                    got, want, "" if got else bytes.fromhex(fields[1]).decode("utf-8", "replace")))
            elif got and int(fields[1]) != py_value:
                fail("readInt64 value", data, "reader gave %s" % fields[1])
        else:
            got = bytes.fromhex(fields[1])
            want = expected_quoted(data)
            if got != want:
                fail("appendQuoted", data, "got %r, want %r" % (got, want))
            elif valid_utf8(data) and json.loads(got.decode("utf-8")).encode("utf-8") != data:
                fail("appendQuoted round trip", data, "json.loads gives another text")

    for line in failures[:40]:
        print(line)
    print("%d texts (%d accepted), %d integers, %d quoted strings; %d failures" % (
        len(documents), accepted, len(numbers), len(quoted), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
