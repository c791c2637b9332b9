#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A station on loopback for the station's page: the end-to-end check tools/e2e-web and the
pictures of tools/screenshot-page.

  web_check.py check WORK ZAVAZ3               the whole check, in the folder WORK
  web_check.py screenshot WORK ZAVAZ3 FOLDER   page-phone.png (360x800) and page-desktop.png
                                               (1280x900) of such a station, into FOLDER

The station: a daily capture of yesterday (UTC) written here, a limits file, a KISS TCP server of
its own on 127.0.0.1 that sends frames when asked, and `ZAVAZ3 live` with --http, --capture-dir,
--csv, --limits and --alarms on free ports of 127.0.0.1. The page is driven in headless Chromium
(page_check.py). The check prints what it found and exits 1 at the first check that fails,
saying why; whatever it started ends with it.
"""
import datetime
import glob
import math
import os
import select
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_check import CheckFailed, PageCheck  # noqa: E402

NAME = "e2e-web"
CALL_AND_NAME = b"VI0VEZZAVAZ3"  # frame bytes 7..18 of a telemetry frame
PAYLOAD = 101                    # bytes after the command byte of a live frame
UNITS = {"battery_volt": "V", "mcu_temp": "C", "pa_temp": "C", "processor_curr": "mA",
         "mcu_volt_3v3": "V", "mcu_volt_1v2": "V", "angular_rate_x": "°/s",
         "angular_rate_y": "°/s", "angular_rate_z": "°/s"}  # the others have none
LIMITS = "[Battery Volt]\nwarning = 3.5..4.25\n"
LOW_BATTERY = 3.4                # below the warning limit
DAY_MS = 86_400_000
CAPTURE_LABEL = "VI0VEZ (ZAVAZ3)"  # the label the live run names its daily captures with
LATENCY_LIMIT = 1.0              # seconds from a frame sent to its record on the page
SAMPLES = 5                      # single frames whose latency is measured
DEAF_LIMIT = 45                  # seconds for an event stream that is never read to be cut off


def say(text):
    print(f"{NAME}: {text}", flush=True)


# ---- frames ------------------------------------------------------------------------------------

def escape(data):
    return data.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc")


def unescape(data):
    return data.replace(b"\xdb\xdc", b"\xc0").replace(b"\xdb\xdd", b"\xdb")


def kiss(frame):
    """The KISS data frame of FRAME (command byte first), between FENDs."""
    return b"\xc0" + escape(frame) + b"\xc0"


def frame(counter, battery=None):
    """A telemetry frame, command byte 0 first and PAYLOAD bytes: every parameter taken from the
    mission counter, so that each record differs; the battery in volts when given. The padding
    holds bytes that KISS escapes."""
    b = bytearray(1 + PAYLOAD)
    b[1] = 128 if counter % 10 == 9 else 0             # OBC ID: REDUNDANT or NOMINAL
    b[2], b[3] = 0x5A, 0x33
    b[4:7] = counter.to_bytes(3, "big")                 # Mission Counter
    b[7:19] = CALL_AND_NAME
    b[19:21] = (counter // 100).to_bytes(2, "big")      # Total Resets
    b[21:23] = (counter // 1000).to_bytes(2, "big")     # Swap Resets
    b[23] = round(battery / 0.02) if battery is not None else 185 + counter % 20  # Battery Volt
    b[24] = (counter % 60 - 20) & 0xFF                  # MCU Temp
    b[25] = (counter % 40 - 5) & 0xFF                   # PA Temp
    b[26] = 80 + counter % 50                           # Processor Curr
    b[27] = 164 + counter % 3                           # MCU Volt 3V3
    b[28] = 60                                          # MCU Volt 1V2
    rate_x = 2001 if counter % 7 == 0 else counter % 200 - 100  # 2001 shows as OFF
    b[29:31] = rate_x.to_bytes(2, "big", signed=True)
    b[31:33] = (-(counter % 150)).to_bytes(2, "big", signed=True)
    b[33:35] = (counter % 37).to_bytes(2, "big", signed=True)
    b[35] = counter % 2                                 # Ant Burnwire
    b[36:] = bytes((counter + i * 7) & 0xFF for i in range(len(b) - 36))
    return bytes(b)


def counter_of(f):
    return int.from_bytes(f[4:7], "big")


def battery_of(f):
    return f[23] * 0.02


def capture_entry(f, ms):
    """A daily capture's entry: the timestamp frame of the second, then the frame."""
    stamp = bytes([9]) + (ms // 1000 * 1000).to_bytes(8, "big")
    return b"\xc0" + escape(stamp) + b"\xc0" + escape(f) + b"\xc0"


def capture_frames(path):
    """[(ms, frame)] of a daily capture file; fails on anything but timestamp-frame pairs."""
    data = open(path, "rb").read()
    parts = [p for p in data.split(b"\xc0") if p]
    if data.count(b"\xc0") != 3 * len(parts) // 2 or len(parts) % 2:
        raise CheckFailed(f"{path}: not a timestamp frame before each frame")
    found = []
    for stamp, f in zip(parts[0::2], parts[1::2]):
        stamp, f = unescape(stamp), unescape(f)
        if len(stamp) != 9 or stamp[0] != 9:
            raise CheckFailed(f"{path}: a timestamp frame is wrong: {stamp.hex()}")
        found.append((int.from_bytes(stamp[1:], "big"), f))
    return found


def day_start(ms):
    return ms // DAY_MS * DAY_MS


def day_name(ms):
    return datetime.datetime.fromtimestamp(ms / 1000, datetime.timezone.utc).strftime("%Y-%m-%d")


# ---- the KISS TCP server -----------------------------------------------------------------------

class KissServer:
    """Listens on 127.0.0.1; the newest client gets the frames sent, and every frame sent is
    kept, in order."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.client = None
        self.accepted = 0
        self.sent = []
        self.lock = threading.Condition()
        self.closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.closed:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                if self.client:
                    self.client.close()
                self.client = client
                self.accepted += 1
                self.lock.notify_all()

    def wait_client(self, count, timeout=15):
        """Until the COUNTth client has connected."""
        with self.lock:
            if not self.lock.wait_for(lambda: self.accepted >= count, timeout):
                raise CheckFailed(f"zavaz3 did not connect to the KISS server (client {count})")

    def send(self, frames):
        """Sends the frames in one write; the moment just before it (time.time())."""
        with self.lock:
            if not self.client:
                raise CheckFailed("no KISS client to send to")
            start = time.time()
            self.client.sendall(b"".join(kiss(f) for f in frames))
            self.sent.extend(frames)
            return start

    def close(self):
        self.closed = True
        with self.lock:
            if self.client:
                self.client.close()
        self.listener.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---- the station -------------------------------------------------------------------------------

class Station:
    def __init__(self, work, zavaz3, yesterday_count, history_alarms=False):
        self.work, self.zavaz3 = work, zavaz3
        self.capture = os.path.join(work, "capture")
        self.csv = os.path.join(work, "live.csv")
        self.alarms = os.path.join(work, "alarms.csv")
        self.limits = os.path.join(work, "limits.ini")
        os.makedirs(self.capture)
        with open(self.limits, "w") as f:
            f.write(LIMITS)
        self.started_ms = int(time.time() * 1000)
        self.yesterday = day_start(self.started_ms) - DAY_MS
        self.yesterday_frames = self._write_yesterday(yesterday_count, history_alarms)
        self.kiss = KissServer()
        self.http_port = free_port()
        # An InfluxDB that is never there: the page shows its queue growing.
        self.influx_url = f"http://127.0.0.1:{free_port()}/write?db=zavaz3"
        self.process = None
        self.runs = 0
        self.url = None
        self.next_counter = 100_000

    def _write_yesterday(self, count, history_alarms):
        """Records spread over the whole of yesterday, the last at 23:59:59, so that any range
        reaching a day back from today holds some of them."""
        times = [self.yesterday + (i * 86_399 // max(1, count - 1)) * 1000 for i in range(count)]
        self.yesterday_path = os.path.join(self.capture,
                                           f"{day_name(self.yesterday)}_{CAPTURE_LABEL}.kss")
        frames = self._write_capture(self.yesterday_path, times, 1, history_alarms)
        self.yesterday_bytes = open(self.yesterday_path, "rb").read()
        return frames

    def write_today_before(self, spacing_s, history_alarms):
        """Records of today up to a few minutes ago, one every SPACING_S seconds, in the daily
        capture that the live run goes on with."""
        today = self.yesterday + DAY_MS
        times = list(range(today, self.started_ms - 300_000, spacing_s * 1000))
        path = os.path.join(self.capture, f"{day_name(today)}_{CAPTURE_LABEL}.kss")
        self._write_capture(path, times, 1 + len(self.yesterday_frames), history_alarms)

    @staticmethod
    def _write_capture(path, times, first_counter, history_alarms):
        """The battery charges and discharges with each orbit; with HISTORY_ALARMS it drops
        below its limit now and then."""
        frames = []
        for i, ms in enumerate(times):
            orbit = math.sin(2 * math.pi * (ms % 5_700_000) / 5_700_000)
            battery = 3.86 + 0.16 * orbit
            if history_alarms and i % 97 == 50:
                battery = LOW_BATTERY
            frames.append((ms, frame(first_counter + i, battery)))
        with open(path, "wb") as f:
            f.write(b"".join(capture_entry(fr, ms) for ms, fr in frames))
        return frames

    def frames(self, count, battery=None):
        made = [frame(self.next_counter + i, battery) for i in range(count)]
        self.next_counter += count
        return made

    def start(self):
        self.runs += 1
        err_path = os.path.join(self.work, f"live{self.runs}.err")
        with open(err_path, "w") as err:
            self.process = subprocess.Popen(
                [self.zavaz3, "live", f"127.0.0.1:{self.kiss.port}",
                 "--http", f"127.0.0.1:{self.http_port}", "--capture-dir", self.capture,
                 "--csv", self.csv, "--limits", self.limits, "--alarms", self.alarms,
                 "--influx", self.influx_url],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        marker = "the station's page is at "
        until = time.monotonic() + 15
        while True:
            text = open(err_path).read()
            if marker in text:
                self.url = text.split(marker, 1)[1].split()[0]
                break
            if self.process.poll() is not None or time.monotonic() > until:
                raise CheckFailed(f"zavaz3 live did not tell where its page is: {text.strip()}")
            time.sleep(0.05)
        self.kiss.wait_client(self.runs)
        return self.url

    def stop(self):
        """SIGTERM; zavaz3 must end by itself, with status 0."""
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(15)
        except subprocess.TimeoutExpired:
            raise CheckFailed("zavaz3 live did not end within 15 s of SIGTERM")
        if status != 0:
            raise CheckFailed(f"zavaz3 live ended with status {status} after SIGTERM")

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.kiss.close()

    def csv_rows(self):
        """The CSV's header and rows (Latin-1, CR LF, fields ended by ";")."""
        if not os.path.exists(self.csv):
            return [], []
        text = open(self.csv, "rb").read().decode("latin-1")
        lines = [line for line in text.split("\r\n") if line]
        if not lines:
            return [], []
        header = lines[0].split(";")
        return header, [line.split(";") for line in lines[1:]]

    def wait_csv(self, count, timeout=20):
        until = time.monotonic() + timeout
        while len(self.csv_rows()[1]) < count:
            if time.monotonic() > until:
                raise CheckFailed(f"the CSV has {len(self.csv_rows()[1])} records, "
                                  f"expected {count}")
            time.sleep(0.05)


def key_of(name):
    return name.lower().replace(" ", "_")


def wait(condition, what, timeout):
    until = time.monotonic() + timeout
    while not (found := condition()):
        if time.monotonic() > until:
            raise CheckFailed(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)
    return found


# ---- the checks on the page --------------------------------------------------------------------

def check_values(station, page, records):
    """The page shows the newest record's values exactly as --csv wrote them."""
    station.wait_csv(records)
    page._wait(lambda: page.record_number() == records, f"record {records} on the page")
    header, rows = station.csv_rows()
    row = dict(zip(map(key_of, header), rows[-1]))
    names = {key_of(name): name for name in header}
    shown = page.values()
    if len(shown) != 14:
        raise CheckFailed(f"the page shows {len(shown)} values, expected 14")
    for key, cell in shown.items():
        if key not in row:
            raise CheckFailed(f"the page shows {key}, which the CSV header lacks: {header}")
        if cell["value"] != row[key]:
            raise CheckFailed(f"record {records}: the page shows {key} = {cell['value']!r}, "
                              f"the CSV {row[key]!r}")
        unit = UNITS.get(key, "")
        if (cell["name"], cell["unit"]) != (names[key], unit):
            raise CheckFailed(f"the value of {key} is labelled {cell['name']!r} in "
                              f"{cell['unit']!r}, expected {names[key]!r} in {unit!r}")
    link = page.link_state()
    if link != ("connected", "Connected"):
        raise CheckFailed(f"the link shows as {link}, expected connected")
    say(f"page shows record {records} as the CSV wrote it (14 values with their names and "
        f"units, mission counter {row['mission_counter']})")


def check_queue(page, records):
    """The page shows InfluxDB's queue, which holds every record while the database is away, and
    the answer of its first try to write them, which no record brings."""
    page._wait(lambda: page.shown("influx") and page.text("influx-depth") == str(records)
               and "Connection refused" in page.text("influx-answer"),
               f"InfluxDB's queue of {records} and its refused connection on the page")
    say(f"the page shows InfluxDB's queue: {records} records, last answer "
        f"{page.text('influx-answer')!r}")


def check_latency(station, page, records):
    """Single frames, each timed from its write to the page showing its record."""
    page.watch_records()
    latencies = []
    for _ in range(SAMPLES):
        records += 1
        [f] = station.frames(1)
        sent = station.kiss.send([f])
        shown = page.record_shown_at(records, timeout=10)
        latencies.append(shown / 1000 - sent)
        if page.value("mission_counter") != str(counter_of(f)):
            raise CheckFailed(f"record {records} shows mission counter "
                              f"{page.value('mission_counter')}, sent {counter_of(f)}")
        time.sleep(0.2)
    say("new frame shown after " + ", ".join(f"{s:.3f}" for s in latencies)
        + f" s (median {statistics.median(latencies):.3f} s)")
    if max(latencies) > LATENCY_LIMIT:
        raise CheckFailed(f"a new frame took {max(latencies):.3f} s to show, over "
                          f"{LATENCY_LIMIT} s")
    return records


def check_alarm(station, page, records):
    """A battery below its limit: WARNING on the value and in the alarm list, then OK."""
    records += 1
    station.kiss.send(station.frames(1, LOW_BATTERY))
    page._wait(lambda: page.record_number() == records, f"record {records} on the page")
    cell = page.values()["battery_volt"]
    if (cell["level"], cell["badge"], cell["value"]) != ("warning", "WARNING", "3.4"):
        raise CheckFailed(f"the low battery of record {records} shows as {cell}")
    alarm = page._wait(lambda: next((a for a in page.alarms() if a["number"] == records
                                     and a["key"] == "battery_volt"), None),
                       f"the alarm of record {records}")
    if alarm["word"] != "WARNING" or alarm["level"] != "warning":
        raise CheckFailed(f"the alarm list shows {alarm}")
    say(f"record {records}: battery {cell['value']} V shows {cell['badge']} ({cell['note']}), "
        f"and so does the alarm list")
    records += 1
    station.kiss.send(station.frames(1))
    page._wait(lambda: any(a["number"] == records and a["word"] == "OK"
                           for a in page.alarms()), f"the alarm list's OK of record {records}")
    if page.values()["battery_volt"]["badge"] != "":
        raise CheckFailed("the battery still shows a level after it came back within limits")
    rows = open(station.alarms, encoding="latin-1").read().splitlines()
    if sum("Battery Volt" in r for r in rows) < 2:
        raise CheckFailed(f"--alarms lacks the battery's changes: {rows}")
    say(f"record {records}: the battery is back, the alarm list says OK; --alarms has both")
    return records


def check_chart(station, page, records):
    """The chart over a week draws the columns of yesterday's capture and of today's."""
    shown = page.choose_range("week")
    columns = page.chart_columns()
    info = page.chart_info()
    if info["parameter"] != "battery_volt":
        raise CheckFailed(f"the chart shows {info['parameter']}, expected battery_volt")
    today = station.yesterday + DAY_MS
    before = [c for c in columns if c[0] < station.yesterday]
    old = [c for c in columns if station.yesterday <= c[0] < today]
    new = [c for c in columns if c[0] >= today]
    if before or not old or not new or len(columns) != shown:
        raise CheckFailed(f"the chart's {shown} columns: {len(old)} of yesterday, "
                          f"{len(new)} of today, {len(before)} before")
    batteries = [battery_of(f) for _, f in station.yesterday_frames]
    counted = sum(c[3] for c in old)
    if counted != len(batteries):
        raise CheckFailed(f"yesterday's columns count {counted} records, the capture has "
                          f"{len(batteries)}")
    low, high = min(c[1] for c in old), max(c[2] for c in old)
    if abs(low - min(batteries)) > 1e-9 or abs(high - max(batteries)) > 1e-9:
        raise CheckFailed(f"yesterday's columns span {low}..{high} V, the capture "
                          f"{min(batteries)}..{max(batteries)} V")
    today_count = sum(c[3] for c in new)
    if not 1 <= today_count <= records:
        raise CheckFailed(f"today's columns count {today_count} records, {records} were sent")
    say(f"chart of battery_volt over the week: {len(old)} columns of yesterday "
        f"({counted} records, {low:g}..{high:g} V) and {len(new)} of today ({today_count} "
        f"records)")


# ---- bad requests while frames arrive ----------------------------------------------------------

def status_of(port, request, timeout=10):
    """The status of the answer to REQUEST (bytes) on a connection of its own; None when the
    connection closed without one."""
    with socket.create_connection(("127.0.0.1", port), timeout) as s:
        try:
            s.sendall(request)
        except (BrokenPipeError, ConnectionResetError):
            pass  # answered and closed before all was sent; the answer may be there
        answer = b""
        try:
            while b"\r\n" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        except ConnectionResetError:
            pass
    if not answer.startswith(b"HTTP/1.1 "):
        return None
    return int(answer[9:12])


def get(target, extra=b""):
    return b"GET " + target + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + \
        b"Connection: close\r\n\r\n"


def bad_requests(port):
    """Each kind of bad request and the status it must get."""
    cases = []
    for method in (b"POST", b"PUT", b"DELETE", b"PATCH", b"OPTIONS", b"TRACE", b"BREW"):
        body = b"Content-Length: 5\r\n" if method in (b"POST", b"PUT", b"PATCH") else b""
        cases.append((method.decode() + " /", 405,
                      method + b" / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + body +
                      b"Connection: close\r\n\r\n" + (b"hello" if body else b"")))
    for target in (b"/../etc/passwd", b"/vendor/../app.js", b"/%2e%2e/%2e%2e/etc/passwd",
                   b"/vendor/uplot/..%2f..%2fLICENSE"):
        cases.append(("GET " + target.decode(), 404, get(target)))
    for target in (b"/app.js%00", b"/api/series?parameter=battery_volt%00&points=5",
                   b"/%00/../app.js"):
        cases.append(("GET " + target.decode(), 400, get(target)))
    cases.append(("GET of a 3 KiB URL", 414, get(b"/api/latest?x=" + b"a" * 3000)))
    cases.append(("GET of a 9 KiB URL", 414, get(b"/" + b"a" * 9000)))
    cases.append(("GET with 9 KiB of headers", 431,
                  get(b"/", b"".join(b"X-Filler-%02d: %s\r\n" % (i, b"f" * 300)
                                     for i in range(30)))))
    cases.append(("HEAD /", 200, b"HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
    cases.append(("GET /api/latest", 200, get(b"/api/latest")))
    for what, expected, request in cases:
        got = status_of(port, request)
        if got != expected:
            raise CheckFailed(f"{what}: status {got}, expected {expected}")
    return len(cases)


class Slowloris(threading.Thread):
    """Sends a request head a line at a time, one every half second, and notes when the
    server drops it."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.dropped_after, self.answer = port, None, b""

    def run(self):
        s = socket.create_connection(("127.0.0.1", self.port), 5)
        start = time.monotonic()
        try:
            s.sendall(b"GET / HTTP/1.1\r\n")
            for n in range(60):
                readable, _, _ = select.select([s], [], [], 0.5)
                if readable:
                    chunk = s.recv(4096)
                    self.answer += chunk
                    if not chunk:
                        break
                    continue
                s.sendall(b"X-Slow-%d: 1\r\n" % n)
        except OSError:
            pass
        if time.monotonic() - start < 30:
            self.dropped_after = time.monotonic() - start
        s.close()


class Connections:
    """A client opening many connections at once and sending nothing on them."""

    def __init__(self, port, count):
        self.sockets = []
        for _ in range(count):
            s = socket.socket()
            s.settimeout(5)
            s.connect(("127.0.0.1", port))
            self.sockets.append(s)

    def outcome(self, wait=3.0):
        """(answered 503, closed without an answer, still open) after WAIT seconds."""
        busy, closed, pending = 0, 0, set(self.sockets)
        until = time.monotonic() + wait
        while pending and time.monotonic() < until:
            readable, _, _ = select.select(list(pending), [], [], 0.2)
            for s in readable:
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                if data.startswith(b"HTTP/1.1 503"):
                    busy += 1
                elif data:
                    raise CheckFailed(f"a connection that asked nothing got {data[:40]!r}")
                else:
                    closed += 1
                pending.discard(s)
        return busy, closed, len(pending)

    def close(self):
        for s in self.sockets:
            s.close()


def connection_held(port, client_port):
    """Whether a process holds the loopback connection from CLIENT_PORT to PORT on its side:
    a socket closed while data still waits for the peer is the kernel's (inode 0)."""
    for line in open("/proc/net/tcp").read().splitlines()[1:]:
        fields = line.split()
        local, remote, inode = fields[1], fields[2], int(fields[9])
        if int(local.split(":")[1], 16) == port and int(remote.split(":")[1], 16) == client_port:
            return inode != 0
    return False


def check_bad_requests(station, page, records, burst):
    """Bad requests of every kind while a burst of frames comes in at a steady pace."""
    port = station.http_port
    frames = station.frames(burst)

    def send_burst():
        for i in range(0, burst, 25):  # 25 frames every 0.05 s
            station.kiss.send(frames[i:i + 25])
            time.sleep(0.05)
    sender = threading.Thread(target=send_burst, daemon=True)
    start = time.monotonic()
    sender.start()

    # An event stream whose client never reads.
    deaf = socket.socket()
    deaf.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    deaf.connect(("127.0.0.1", port))
    deaf_start = time.monotonic()
    deaf.sendall(get(b"/api/events").replace(b"Connection: close", b"Accept: text/event-stream"))
    slow = Slowloris(port)
    slow.start()

    cases = bad_requests(port)
    say(f"{cases} bad and good requests got their status (405, 404, 400, 414, 431, 200)")

    many = Connections(port, 200)
    busy, closed, waiting = many.outcome()
    if busy + closed == 0:
        raise CheckFailed("of 200 connections at once none was refused")
    many.close()
    wait(lambda: status_of(port, get(b"/")) == 200, "the page after 200 connections", 10)
    say(f"200 connections at once: {busy} answered 503, {closed} closed, {waiting} kept waiting "
        f"for a request; then the page is served again")

    sender.join()
    slow.join(25)
    if slow.dropped_after is None:
        raise CheckFailed("the slowloris client was not dropped within 30 s")
    if slow.dropped_after > 15:
        raise CheckFailed(f"the slowloris client was dropped only after "
                          f"{slow.dropped_after:.1f} s")
    say(f"slowloris client dropped after {slow.dropped_after:.1f} s"
        + (f" (with {slow.answer[:12].decode(errors='replace')!r})" if slow.answer else ""))
    records += burst
    say(f"{burst} frames sent in {time.monotonic() - start:.1f} s while that went on")

    # The others were served all along: the page shows the burst's last record.
    station.wait_csv(records, 30)
    page._wait(lambda: page.record_number() == records, f"record {records} on the page", 20)
    if page.value("mission_counter") != str(counter_of(frames[-1])):
        raise CheckFailed(f"record {records} shows mission counter "
                          f"{page.value('mission_counter')}, sent {counter_of(frames[-1])}")
    say(f"the page shows record {records}, the last of the burst")
    # The deaf client: the program must let it go by itself once its writes stall.
    wait(lambda: not connection_held(port, deaf.getsockname()[1]),
               "the program to cut off the event stream that is never read", DEAF_LIMIT)
    say(f"the event-stream client that never read was cut off after "
        f"{time.monotonic() - deaf_start:.1f} s")
    deaf.close()
    return records


# ---- the restart -------------------------------------------------------------------------------

def check_restart(station, page, records):
    station.stop()
    lost = page.wait_lost(10)
    link = page.link_state()[0]
    if link != "unknown":
        raise CheckFailed(f"while the station is lost its link still shows as {link}")
    say(f"zavaz3 stopped (SIGTERM, status 0); the page shows the lost-connection banner after "
        f"{lost:.2f} s, the link as unknown")
    station.start()
    back = page.wait_back(20)
    [f] = station.frames(1)
    station.kiss.send([f])
    start = time.monotonic()
    page._wait(lambda: page.value("mission_counter") == str(counter_of(f)),
               f"mission counter {counter_of(f)} on the page after the restart")
    say(f"started again on the same ports: the banner went after {back:.2f} s, a new frame "
        f"shows after {time.monotonic() - start:.2f} s (record {page.record_number()})")
    if page.link_state() != ("connected", "Connected"):
        raise CheckFailed(f"after the restart the link shows as {page.link_state()}")

    # An alarm of the new run, live; then the list of the last hour read again from the
    # history: each change of both runs once.
    number = page.record_number() + 1
    station.kiss.send(station.frames(1, LOW_BATTERY))
    page._wait(lambda: any(a["number"] == number and a["word"] == "WARNING"
                           for a in page.alarms()), f"the alarm of record {number}")
    page.choose_range("hour")
    battery = [a["word"] for a in page.alarms() if a["key"] == "battery_volt"]
    if battery != ["WARNING", "OK", "WARNING"]:
        raise CheckFailed(f"the alarm list of the last hour has the battery's {battery}, "
                          f"expected WARNING (new run), OK, WARNING (first run)")
    say("the alarm of the new run shows live, and the list of the last hour read again has "
        "each change of both runs once")


# ---- the records kept --------------------------------------------------------------------------

def check_kept(station):
    """The CSV and today's daily capture hold every frame sent, in order; yesterday's is as it
    was written."""
    sent = [counter_of(f) for f in station.kiss.sent]
    station.wait_csv(len(sent), 30)
    header, rows = station.csv_rows()
    column = list(map(key_of, header)).index("mission_counter")
    counters = [int(r[column]) if r[column].isdigit() else r[column] for r in rows]
    if counters != sent:
        first = next((i for i, (a, b) in enumerate(zip(counters, sent)) if a != b),
                     min(len(counters), len(sent)))
        raise CheckFailed(f"the CSV has {len(counters)} records, {len(sent)} were sent; they "
                          f"differ from record {first + 1} on")
    files = sorted(p for p in glob.glob(os.path.join(station.capture, "*.kss"))
                   if p != station.yesterday_path)
    captured = [f for path in files for _, f in capture_frames(path)]
    if captured != station.kiss.sent:
        raise CheckFailed(f"the daily capture of this run holds {len(captured)} frames, "
                          f"{len(sent)} were sent (or they differ)")
    if open(station.yesterday_path, "rb").read() != station.yesterday_bytes:
        raise CheckFailed("yesterday's capture changed")
    say(f"the CSV and the daily capture ({', '.join(os.path.basename(p) for p in files)}) hold "
        f"every one of the {len(sent)} frames sent, in order")


# ---- the runs ----------------------------------------------------------------------------------

def check(work, zavaz3):
    station = Station(work, zavaz3, 400)
    page = None
    try:
        station.start()
        say(f"zavaz3 live serves {station.url}; KISS server on port {station.kiss.port}; "
            f"{len(station.yesterday_frames)} records in yesterday's capture")
        page = PageCheck(station.url, 1280, 900, timeout=15)
        records = 40
        station.kiss.send(station.frames(records))
        check_values(station, page, records)
        check_queue(page, records)
        records = check_latency(station, page, records)
        records = check_alarm(station, page, records)
        check_chart(station, page, records)
        records = check_bad_requests(station, page, records, 3000)
        check_values(station, page, records)
        check_restart(station, page, records)
        station.stop()
        check_kept(station)
    finally:
        if page:
            page.close()
        station.close()


def screenshot(work, zavaz3, folder):
    station = Station(work, zavaz3, 400, history_alarms=True)
    station.write_today_before(216, history_alarms=True)
    try:
        station.start()
        # A pass: frames a moment apart, the battery sinking below its limit at the end.
        for n, battery in enumerate([3.96, 3.94, 3.92, 3.9, 3.86, 3.82, 3.78, 3.74, 3.7, 3.66,
                                     3.62, 3.58, 3.54, 3.5, 3.46]):
            station.kiss.send(station.frames(1, battery))
            time.sleep(0.05)
        for name, width, height in (("page-desktop.png", 1280, 900), ("page-phone.png", 360, 800)):
            with PageCheck(station.url, width, height) as page:
                page._wait(lambda: page.record_number() == 15, "the last record")
                page.wait_alarm("WARNING", "battery_volt")
                page.wait_chart()
                path = page.screenshot(os.path.join(folder, name), width, height)
                print(path)
    finally:
        station.close()


def main(argv):
    if len(argv) == 3 and argv[0] == "check":
        check(argv[1], argv[2])
    elif len(argv) == 4 and argv[0] == "screenshot":
        screenshot(argv[1], argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except CheckFailed as failure:
        print(f"{NAME}: FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
