"""Writes a ZIP archive of a product bundle for the data-cache tests.

Usage: make_bundle_archive.py MANIFEST.json OUTPUT.zip
The manifest is a list of {"name": entry name, "hex": the bytes in hex,
"stored": true to store instead of deflating}; names ending in "/" are
folders. Names are written exactly as given.
"""
import json
import sys
import zipfile


def main():
    with open(sys.argv[1], encoding="utf-8") as manifest:
        entries = json.load(manifest)
    with zipfile.ZipFile(sys.argv[2], "w") as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry["name"], date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if entry.get("stored") else zipfile.ZIP_DEFLATED
            archive.writestr(info, bytes.fromhex(entry["hex"]))


if __name__ == "__main__":
    main()
