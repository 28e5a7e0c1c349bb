#!/usr/bin/env python3
"""Watches a drop folder as an MES would: every file that appears in it is
read at once and must be complete JSON.

  watch_folder.py FOLDER STOPFILE

Looks as often as it can until STOPFILE exists, then prints
"<files seen> <partial files>" and the names of the partial ones.
"""
import json
import os
import sys


def main():
    folder, stop = sys.argv[1:3]
    seen = {}
    partial = set()
    while True:
        stopping = os.path.exists(stop)
        try:
            names = os.listdir(folder)
        except FileNotFoundError:
            names = []
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                continue
            try:
                stamp = os.stat(path).st_mtime_ns
                with open(path, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                continue
            if seen.get(name) == stamp:
                continue
            seen[name] = stamp
            try:
                json.loads(data)
            except ValueError:
                partial.add(name)
        if stopping:
            break
    print(len(seen), len(partial))
    for name in sorted(partial):
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
