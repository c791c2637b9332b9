#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A KISS TCP server on loopback that sends a burst of frames to its first client.

  kiss_server.py FRAMES PORTFILE   listens on a free port of 127.0.0.1 and writes it to PORTFILE;
                                   sends the client every frame of FRAMES (one hex line each) as
                                   a KISS data frame in one write, then keeps the connection open
                                   until the client leaves (60 s at most).
"""
import os
import socket
import sys


def kiss(frame):
    escaped = frame.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc")
    return b"\xc0\x00" + escaped + b"\xc0"


def main(frames_path, port_path):
    frames = [bytes.fromhex(line) for line in open(frames_path).read().split()]
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        server.settimeout(60)
        with open(port_path + ".new", "w") as f:
            f.write("%d\n" % server.getsockname()[1])
        # Whole or not at all: the reader never sees half a number.
        os.rename(port_path + ".new", port_path)
        client, _ = server.accept()
        with client:
            client.sendall(b"".join(kiss(frame) for frame in frames))
            client.settimeout(60)
            try:
                while client.recv(4096):
                    pass
            except OSError:
                pass


if __name__ == "__main__":
    main(*sys.argv[1:])
