#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks what the SiDS stand-in got in an end-to-end run (tools/e2e-sids).

  sids_check.py WORK NAME   every frame of WORK/all_frames.txt must be in WORK/state/posts.jsonl,
                            in order, once (one post at most twice: the frame in flight when
                            zavaz3 was killed, whose first post the stand-in may finish after
                            the next ones), with every field as the station gives it; prints
                            what it found, or fails saying what differs.
"""
import json
import re
import sys


def check(work, name):
    expected = open(work + "/all_frames.txt").read().split()
    posts = [json.loads(line) for line in open(work + "/state/posts.jsonl") if line.strip()]
    # At most one post repeats an earlier one (the same frame and timestamp): without it, the
    # posts are the recording's frames in order.
    def same(a, b):
        return (a["frame"], a["timestamp"]) == (b["frame"], b["timestamp"])
    choices = [(posts, 0)] + [(posts[:k] + posts[k + 1:], 1) for k in range(len(posts))
                              if any(same(posts[k], p) for p in posts[:k])]
    first, repeats = next(((c, r) for c, r in choices if [p["frame"] for p in c] == expected),
                          choices[0])
    unique = [p["frame"] for p in first]
    assert unique == expected, "frames shared: %d, expected %d; first difference at %s" % (
        len(unique), len(expected),
        next((k for k, (a, b) in enumerate(zip(unique, expected)) if a != b),
             min(len(unique), len(expected))))
    assert repeats <= 1, "%d frames were shared twice" % repeats
    stamp = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
    for p in posts:
        assert sorted(p) == sorted(["noradID", "source", "timestamp", "frame", "locator",
                                    "longitude", "latitude", "version"]), sorted(p)
        assert p["noradID"] == "99999" and p["source"] == "VI0VEZ", p
        assert p["locator"] == "longLat", p
        assert p["longitude"] == "11.5820W" and p["latitude"] == "48.1351N", p
        assert p["version"] == open(work + "/version.txt").read().split()[-1], p["version"]
        assert stamp.match(p["timestamp"]), p["timestamp"]
    stamps = [p["timestamp"] for p in first]
    assert stamps == sorted(stamps), "frames left out of order"
    print("%s: %d frames shared in order, %d of them twice, every field exact"
          % (name, len(expected), repeats))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    check(sys.argv[1], sys.argv[2])
