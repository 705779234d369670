#!/usr/bin/env python3
"""XML property lists through Python's plistlib, for the interop test.

  xml_plist_interop.py write FILE     writes the shared sample value as XML
  xml_plist_interop.py check FILE     exits 0 when FILE holds the sample value
  xml_plist_interop.py echo IN OUT    reads IN and writes the same value to OUT

The sample value must stay the same as InteropSample() in xml_plist_test.cpp.
"""
import datetime
import math
import plistlib
import sys


def sample():
    return {
        "unicode": "Gr\u00fc\u00dfe \u2013 \u30b2\u30b9\u30c8 \U0001f4f6",
        "escapes": "<&>\"' ]]> \t\n",
        "empty": "",
        "bytes": bytes([0x00, 0xFF, 0x00, 0x01, 0xFE]),
        "noBytes": b"",
        "negative": -42,
        "int64Min": -(2**63),
        "uint64Max": 2**64 - 1,
        "twoTo63": 2**63,
        "real": 0.1,
        "tiny": -1.5e-300,
        "infinity": float("inf"),
        "nan": float("nan"),
        "yes": True,
        "no": False,
        "before2001": datetime.datetime(1999, 12, 31, 23, 59, 59),
        "epoch2001": datetime.datetime(2001, 1, 1, 0, 0, 0),
        "after2038": datetime.datetime(2038, 1, 19, 3, 14, 8),
        "nested": {
            "list": [1, "two", [True, False], {}, 2.5],
            "emptyList": [],
            "deeper": {"level": {"leaf": "\u00e4"}},
        },
    }


def same(a, b):
    """Equality in which NaN equals NaN and types must agree."""
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or a == b
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        with open(argv[2], "wb") as f:
            plistlib.dump(sample(), f, fmt=plistlib.FMT_XML)
        return 0
    if len(argv) == 3 and argv[1] == "check":
        with open(argv[2], "rb") as f:
            value = plistlib.load(f)
        if same(value, sample()):
            return 0
        print("differs from the sample: %r" % (value,), file=sys.stderr)
        return 1
    if len(argv) == 4 and argv[1] == "echo":
        with open(argv[2], "rb") as f:
            value = plistlib.load(f)
        with open(argv[3], "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_XML, sort_keys=False)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
