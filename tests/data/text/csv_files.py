#!/usr/bin/env python3
"""Writes random delimited files through Python's csv module (its default dialect: comma,
double quote, CR LF), each without a final record separator, beside the values they hold.

    csv_files.py FOLDER SEED COUNT

For file N: N.csv, and N.values with one line per record holding its values in hexadecimal
(UTF-8 bytes), separated by blanks, "-" standing for an empty value.
"""
import csv
import io
import os
import random
import sys

PIECES = ["a", "b", "z", " ", ",", '"', "\r", "\n", "\r\n", "\u00e9", "\u20ac", "1", "x y"]


def value(rng):
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 5)))


def main():
    folder, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    for n in range(count):
        columns = rng.randint(1, 6)
        rows = [[value(rng) for _ in range(columns)] for _ in range(rng.randint(1, 8))]
        out = io.StringIO(newline="")
        csv.writer(out).writerows(rows)
        data = out.getvalue().encode("utf-8")
        assert data.endswith(b"\r\n")
        with open(os.path.join(folder, f"{n}.csv"), "wb") as f:
            f.write(data[:-2])
        with open(os.path.join(folder, f"{n}.values"), "w") as f:
            for row in rows:
                f.write(" ".join(v.encode("utf-8").hex() or "-" for v in row) + "\n")


if __name__ == "__main__":
    main()
