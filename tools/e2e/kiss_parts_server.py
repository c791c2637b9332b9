#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A KISS TCP server on loopback that sends frames in parts, when the script says so.

  kiss_parts_server.py WORK PORTFILE   listens on a free port of 127.0.0.1 and writes it to
                                       PORTFILE; once WORK/go<k> exists (k = 0, 1, ...) sends
                                       the connected client every frame of WORK/part<k>.txt (one
                                       hex line each) as KISS data frames, then touches
                                       WORK/sent<k>. A client that leaves (a receiver killed) is
                                       replaced by the next that connects. Ends once WORK/done
                                       exists, or after 180 s.
"""
import os
import select
import socket
import sys
import time


def kiss(frame):
    escaped = frame.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc")
    return b"\xc0\x00" + escaped + b"\xc0"


def main(work, port_path):
    deadline = time.monotonic() + 180
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        server.settimeout(0.1)
        with open(port_path + ".new", "w") as f:
            f.write("%d\n" % server.getsockname()[1])
        os.rename(port_path + ".new", port_path)  # whole or not at all
        client, part = None, 0
        while time.monotonic() < deadline and not os.path.exists(work + "/done"):
            if client is None:
                try:
                    client, _ = server.accept()
                except socket.timeout:
                    continue
            readable, _, _ = select.select([client], [], [], 0.1)
            if readable:
                try:
                    gone = not client.recv(4096)
                except OSError:
                    gone = True
                if gone:
                    client.close()
                    client = None
                    continue
            if os.path.exists("%s/go%d" % (work, part)):
                with open("%s/part%d.txt" % (work, part)) as f:
                    frames = [bytes.fromhex(line) for line in f.read().split()]
                client.settimeout(30)
                client.sendall(b"".join(kiss(frame) for frame in frames))
                open("%s/sent%d" % (work, part), "w").close()
                part += 1
        if client is not None:
            client.close()


if __name__ == "__main__":
    main(*sys.argv[1:])
