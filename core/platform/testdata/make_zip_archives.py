#!/usr/bin/env python3
"""Writes the ZIP archives the reader's tests read back, and manifest.json
listing every archive's entries (name, whether a directory, data as hex).
Only the plain form: what zipfile writes for zip64 differs between Python
versions, so the reader's test builds those archives byte by byte.
Usage: make_zip_archives.py OUTPUT_DIR"""
import io
import json
import os
import random
import sys
import zipfile


def settings_text():
    rows = "".join(f"  <key>row{i}</key><integer>{i * 37 % 1000}</integer>\n" for i in range(600))
    return ("<dict>\n" + rows + "</dict>\n").encode()


def write(path, entries, comment=b""):
    """entries: (name, data or None for a directory, method)."""
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, method in entries:
            if data is None:
                archive.writestr(zipfile.ZipInfo(name), b"")
            else:
                archive.writestr(name, data, compress_type=method)
        archive.comment = comment
    return [{"name": name, "directory": data is None, "data": (data or b"").hex()}
            for name, data, _ in entries]


def main(out_dir):
    stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    noise = random.Random(1).randbytes(5000)
    manifest = {}
    manifest["mixed.zip"] = write(os.path.join(out_dir, "mixed.zip"), [
        ("hello.txt", b"Hello, base station.\n", stored),
        ("data/", None, stored),
        ("data/settings.plist", settings_text(), deflated),
        ("data/noise.bin", noise, deflated),
        ("empty-stored.txt", b"", stored),
        ("empty-deflated.txt", b"", deflated),
        ("na\u00efve/\u00fcn\u00efcode.txt", "gr\u00fc\u00dfe\n".encode(), deflated),
        ("trailing-dir/", None, stored),
    ], comment=b"archive comment")
    # The stored entry comes last, right before the central directory.
    manifest["forge.zip"] = write(os.path.join(out_dir, "forge.zip"), [
        ("first.txt", settings_text()[:2000], deflated),
        ("stored.bin", noise[:300], stored),
    ])
    # The end record as far from the end as a comment can put it.
    manifest["long-comment.zip"] = write(os.path.join(out_dir, "long-comment.zip"), [
        ("note.txt", b"note\n", stored),
    ], comment=b"c" * 65535)
    manifest["empty.zip"] = write(os.path.join(out_dir, "empty.zip"), [])
    with open(os.path.join(out_dir, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1])
