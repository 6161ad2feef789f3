#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Reads translate.dat on its own, to check what the program writes.

Prints "columns C", "rows R", then one JSON list per row with its texts. Exits non-zero when the
file is shorter than its counts say, holds a negative count or length, or has bytes after its last row.
"""
import json
import struct
import sys


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    at = 0

    def int32():
        nonlocal at
        if at + 4 > len(data):
            sys.exit("file ends inside a count at byte %d" % at)
        (value,) = struct.unpack_from("<i", data, at)
        at += 4
        return value

    columns = int32()
    rows = int32()
    if columns < 0 or rows < 0:
        sys.exit("negative count")
    print("columns", columns)
    print("rows", rows)
    for _ in range(rows):
        texts = []
        for _ in range(columns):
            length = int32()
            if length < 0 or at + 2 * length > len(data):
                sys.exit("bad text length %d at byte %d" % (length, at - 4))
            texts.append(data[at:at + 2 * length].decode("utf-16-le"))
            at += 2 * length
        print(json.dumps(texts, ensure_ascii=False))
    if at != len(data):
        sys.exit("%d bytes after the last row" % (len(data) - at))


if __name__ == "__main__":
    main(sys.argv[1])
