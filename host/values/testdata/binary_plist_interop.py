#!/usr/bin/env python3
"""Peer of the binary property-list tests, built on Python's plistlib.

  binary_plist_interop.py write DIR         writes DIR/<case>.plist for every case
  binary_plist_interop.py check DIR         exit status 0 when every DIR/<case>.plist holds its case

The C++ test builds the same cases; both sides must change together.
"""
import datetime
import math
import plistlib
import sys


def _date(*fields, microsecond=0):
    return datetime.datetime(*fields, microsecond=microsecond)


def cases():
    return {
        "integers": [0, 1, 255, 256, 65535, 65536, 4294967295, 4294967296, -1, -255,
                     -(2 ** 31), 2 ** 63 - 1, -(2 ** 63), 2 ** 63, 2 ** 64 - 1],
        "reals": [0.0, 0.1, -1.5e-300, 1e300, 3.5, -2.25, math.inf, -math.inf],
        "dates": [_date(1970, 1, 1), _date(2000, 12, 31, 23, 59, 59), _date(2001, 1, 1),
                  _date(2001, 1, 1, microsecond=500000), _date(2025, 1, 1, 12, 0, 0)],
        "strings": ["", "plain ASCII \x7f", "nul\x00inside", "Grüße", "ゲスト",
                    "📶 Wi-Fi 🏠", "\U0010FFFF"],
        "data": [b"", b"\x00", b"\x00\xff\x00\xff", bytes(range(256))],
        "nested": {
            "tree": [1, [2, [3, {"deep": True}]]],
            "long": list(range(20)),
            "keys": {"k%d" % i: i for i in range(16)},
            "same": "shared",
            "again": "shared",
            "Schlüssel": "Wert",
            "flag": False,
            "emptyDict": {},
            "emptyArray": [],
        },
        "uid": {"$top": {"root": plistlib.UID(1)}, "$objects": [plistlib.UID(0), plistlib.UID(300)]},
    }


def _archived(value):
    """A UID as the program writes it: the dictionary {"CF$UID": n}."""
    if isinstance(value, plistlib.UID):
        return {"CF$UID": value.data}
    if isinstance(value, dict):
        return {k: _archived(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_archived(v) for v in value]
    return value


def _same(a, b):
    """Equal with the same types: True is not 1, and 1 is not 1.0."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(_same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(_same(x, y) for x, y in zip(a, b))
    return a == b


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        for name, value in cases().items():
            with open("%s/%s.plist" % (argv[2], name), "wb") as f:
                plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)
        return 0
    if len(argv) == 3 and argv[1] == "check":
        status = 0
        for name, value in cases().items():
            with open("%s/%s.plist" % (argv[2], name), "rb") as f:
                actual = plistlib.load(f)
            expected = _archived(value)
            if not _same(actual, expected):
                print("%s: read %r, expected %r" % (name, actual, expected), file=sys.stderr)
                status = 1
        return status
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
