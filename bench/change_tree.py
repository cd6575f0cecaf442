#!/usr/bin/env python3
"""Changes a copy of a benchmark tree: change_tree.py ROOT EVERY

Appends one byte to every EVERY-th file in name order, so that a comparison
finds those files different on both sides; the same files on every run."""
import os
import sys

root, every = sys.argv[1], int(sys.argv[2])
seen = changed = 0
for folder, subfolders, files in os.walk(root):
    subfolders.sort()
    for name in sorted(files):
        seen += 1
        if seen % every == 0:
            with open(os.path.join(folder, name), "ab") as out:
                out.write(b"!")
            changed += 1
print(f"{changed} of {seen} files changed")
