#!/usr/bin/env python3
"""Makes a benchmark tree: make_tree.py ROOT FILES FOLDERS [MAX_BYTES]

FILES files of 100 B to MAX_BYTES (default 8 KiB) spread over FOLDERS folders
(two levels deep), the same bytes on every run."""
import os
import random
import sys

root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
largest = int(sys.argv[4]) if len(sys.argv) > 4 else 8192
rnd = random.Random(42)
per_folder = max(1, files // folders)
made = 0
for d in range(folders):
    folder = os.path.join(root, f"d{d // 50:03d}", f"f{d:05d}")
    os.makedirs(folder, exist_ok=True)
    count = per_folder if d < folders - 1 else files - made
    for f in range(count):
        with open(os.path.join(folder, f"file{f:03d}.dat"), "wb") as out:
            out.write(rnd.randbytes(rnd.randint(100, largest)))
    made += count
