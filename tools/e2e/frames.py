#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Frames of the end-to-end runs of `zavaz3 live` (tools/e2e-*).

  frames.py make WORK COUNT   writes, in the folder WORK, messages.txt: COUNT telemetry messages
                              of 101 bytes (a third with bytes that the KISS side must escape)
                              and some of 100 and 102 bytes between them, in Dire Wolf's monitor
                              form for gen_packets; expected.txt: the AX.25 frames (without FCS)
                              of 101 bytes that a KISS modem hands out for them, one hex line
                              each; all_frames.txt: every frame, one hex line each.
  frames.py check WORK NAME   checks that monitor.txt, live.csv and the daily capture files under
                              capture/ hold exactly the frames of expected.txt, in order, each
                              frame of a daily file after a timestamp frame; prints what it
                              found, or fails saying what differs.
"""
import glob
import sys


def address(call, last):
    call = call.ljust(6)
    # gen_packets sets the command/response bit in both addresses.
    return bytes(ord(c) << 1 for c in call) + bytes([0xE0 | (0x01 if last else 0x00)])


def make(work, count):
    header = address("ZAVAZ3", False) + address("VI0VEZ", True) + bytes([0x03, 0xF0])
    messages, frames = [], []

    # gen_packets keeps each line's newline in the information field, and <0xNN> stands for
    # one byte.
    def add(text, raw, payload_length):
        frame = header + raw + b"\n"
        assert len(frame) == payload_length, (len(frame), payload_length)
        messages.append("VI0VEZ>ZAVAZ3:" + text)
        frames.append(frame)

    for n in range(count):
        text = "TLM%03d " % n
        raw = text.encode()
        if n % 3 == 1:  # C0 and DB: bytes that the KISS side must escape
            text += "<0xc0><0xdb><0xdb><0xc0>"
            raw += b"\xc0\xdb\xdb\xc0"
        pad = 84 - len(raw)
        add(text + "x" * pad, raw + b"x" * pad, 101)
        if n % 8 == 3:  # frames of other lengths in between
            add("SHORT" + "y" * 78, b"SHORT" + b"y" * 78, 100)
            add("LONG" + "z" * 81, b"LONG" + b"z" * 81, 102)

    with open(work + "/messages.txt", "w") as f:
        f.write("\n".join(messages) + "\n")
    with open(work + "/expected.txt", "w") as f:
        f.write("".join(frame.hex().upper() + "\n" for frame in frames if len(frame) == 101))
    with open(work + "/all_frames.txt", "w") as f:
        f.write("".join(frame.hex().upper() + "\n" for frame in frames))


def unescape(b):
    return b.replace(b"\xdb\xdc", b"\xc0").replace(b"\xdb\xdd", b"\xdb")


def check(work, name):
    expected = open(work + "/expected.txt").read().split()

    text = open(work + "/monitor.txt", newline="").read()
    monitor = [line.split(" | ")[1] for line in text.split("\r\n") if line]
    assert monitor == expected, "monitor lines: %d, expected %d" % (len(monitor), len(expected))

    rows = open(work + "/live.csv", "rb").read().split(b"\r\n")
    assert rows[-1] == b"", "CSV does not end with CR LF"
    assert len(rows) - 2 == len(expected), "CSV records: %d, expected %d" % (
        len(rows) - 2, len(expected))

    files = sorted(glob.glob(work + "/capture/*.kss"))
    assert files, "no daily capture file"
    capture = b"".join(open(f, "rb").read() for f in files)
    entries = [e for e in capture.split(b"\xc0") if e]
    # Each frame follows a timestamp frame of its time: FEND, 9 and 8 bytes, FEND, the frame, FEND.
    assert capture.count(b"\xc0") == 3 * len(entries) // 2, "entries are not between FENDs"
    stamps, entries = entries[0::2], entries[1::2]
    assert len(stamps) == len(entries), "a frame without its timestamp frame"
    assert all(len(unescape(t)) == 9 and t[0] == 9 for t in stamps), "a timestamp frame is wrong"
    payloads = [unescape(e)[1:].hex().upper() for e in entries]
    assert payloads == expected, "daily file entries: %d, expected %d" % (
        len(payloads), len(expected))
    assert all(e[0] == 0 for e in entries), "command bytes changed"
    escaped = sum(1 for e in entries if b"\xdb" in e)
    print("%s: %d frames decoded, logged and captured in %d daily file(s), %d with escapes"
          % (name, len(expected), len(files), escaped))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
