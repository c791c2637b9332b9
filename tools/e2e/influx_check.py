#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads points of the line protocol back from an InfluxDB 1.x HTTP API and compares them.

  influx_check.py compare URL LINES...   every point of the files, and no other, must be in the
                                          database zavaz3: its tags, its time and each field exact
  influx_check.py compare-db URL DB LINES...
                                          the same in the database DB
  influx_check.py write URL FILE          posts FILE to /write?db=zavaz3; prints the status and
                                          the answer's body
  influx_check.py live-csv URL CSV         the records of a CSV of `zavaz3 live` (";" between
                                          columns, "." in numbers, times in UTC), and no other,
                                          must be the points of the measurement zavaz3: one
                                          series of source=modem, each time (the n-th record of
                                          a millisecond n ns later) and each value exact
  influx_check.py count URL               prints the number of points of the measurement zavaz3
  influx_check.py csv URL DB SOURCE RECORDS.csv ALARMS.csv
                                          the points of the tag source=SOURCE in the database DB
                                          are the rows of a --csv and an --alarms export (";" and
                                          "." for separators, UTC): every time and every value

Only the standard library: the lines are parsed here by the rules they are written with (a tag
holds "\\," "\\=" "\\ " and no other backslash; a string field "\\"" and "\\\\")."""
import collections
import datetime
import json
import sys
import urllib.error
import urllib.parse
import urllib.request


def split_unescaped(text, separator, quoted=False):
    parts, start, i, in_quotes = [], 0, 0, False
    while i < len(text):
        c = text[i]
        if c == "\\":
            i += 2
            continue
        if quoted and c == '"':
            in_quotes = not in_quotes
        elif c == separator and not in_quotes:
            parts.append(text[start:i])
            start = i + 1
        i += 1
    parts.append(text[start:])
    return parts


def unescape_tag(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\":
            assert i + 1 < len(text) and text[i + 1] in ", =", "a bare backslash in %r" % text
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out)


def unescape_string(text):
    assert text[0] == '"' and text[-1] == '"', text
    out, i, body = [], 0, text[1:-1]
    while i < len(body):
        if body[i] == "\\":
            assert body[i + 1] in '"\\', "a bare backslash in %r" % text
            i += 1
        else:
            assert body[i] != '"', "an unescaped quote in %r" % text
        out.append(body[i])
        i += 1
    return "".join(out)


def parse_line(line):
    # The series ends at the first unescaped space (a tag may hold a lone quote), the time is
    # after the last space.
    series = split_unescaped(line, " ")[0]
    rest = line[len(series) + 1:]
    fields, time = rest.rsplit(" ", 1)
    measurement, *tags = split_unescaped(series, ",")
    tag_map = {}
    for tag in tags:
        key, value = split_unescaped(tag, "=")
        tag_map[unescape_tag(key)] = unescape_tag(value)
    field_map = {}
    for field in split_unescaped(fields, ",", quoted=True):
        key, value = field.split("=", 1)
        if value.startswith('"'):
            field_map[key] = unescape_string(value)
        else:
            assert not value.endswith("i"), "an integer field: " + field
            field_map[key] = float(value)
    return unescape_tag(measurement), tag_map, int(time), field_map


def expected_points(files):
    points = {}
    for name in files:
        with open(name, encoding="utf-8") as f:  # invalid UTF-8 fails here
            for line in f:
                measurement, tags, time, fields = parse_line(line.rstrip("\n"))
                key = (measurement, tuple(sorted(tags.items())), time)
                assert key not in points, "two points of one series and time: %r" % (key,)
                points[key] = fields
    return points


def query(url, q, db="zavaz3"):
    target = url + "/query?" + urllib.parse.urlencode({"db": db, "q": q, "epoch": "ns"})
    with urllib.request.urlopen(target, timeout=60) as answer:
        result = json.load(answer)["results"][0]
    assert "error" not in result and not result.get("partial"), result
    return result.get("series", [])


def stored_points(url, measurements, db="zavaz3"):
    points = {}
    for measurement in measurements:
        for series in query(url, 'SELECT * FROM "%s" GROUP BY *' % measurement, db):
            tags = tuple(sorted((k, v) for k, v in series.get("tags", {}).items() if v != ""))
            columns = series["columns"]
            for row in series["values"]:
                fields = {c: v for c, v in zip(columns, row) if c != "time" and v is not None}
                key = (series["name"], tags, row[0])
                assert key not in points, key
                points[key] = fields
    return points


def compare(url, files, db="zavaz3"):
    expected = expected_points(files)
    stored = stored_points(url, sorted({key[0] for key in expected}), db)
    missing = [key for key in expected if key not in stored]
    extra = [key for key in stored if key not in expected]
    assert not missing, "%d points missing, first %r" % (len(missing), missing[:3])
    assert not extra, "%d points more than written, first %r" % (len(extra), extra[:3])
    fields = 0
    for key, written in expected.items():
        got = stored[key]
        assert got == written, "point %r: wrote %r, read %r" % (key, written, got)
        for k, v in got.items():  # a float stays a float, a word a string
            assert isinstance(v, str) == isinstance(written[k], str), (key, k)
        fields += len(written)
    series = len({key[:2] for key in expected})
    print("%d points in %d series, %d fields, all as written" % (len(expected), series, fields))


def count(url):
    try:
        series = query(url, 'SELECT count("mission_counter") FROM "zavaz3"')
    except (OSError, AssertionError, ValueError):
        series = []
    print(series[0]["values"][0][1] if series else 0)


def write(url, name):
    with open(name, "rb") as f:
        body = f.read()
    request = urllib.request.Request(url + "/write?db=zavaz3", data=body, method="POST")
    try:
        with urllib.request.urlopen(request, timeout=60) as answer:
            status, text = answer.status, answer.read()
    except urllib.error.HTTPError as error:
        status, text = error.code, error.read()
    print(status, text.decode("utf-8", "replace").strip())


def csv_ms(text):
    """A time of the CSV exports as milliseconds since 1970 UTC; None for no time."""
    for shape in ("%Y-%m-%d %H:%M:%S.%f UTC", "%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S"):
        try:
            moment = datetime.datetime.strptime(text, shape)
        except ValueError:
            continue
        moment = moment.replace(tzinfo=datetime.timezone.utc)
        return int(moment.timestamp() * 1000 + 0.5)
    return None


def csv_rows(name):
    with open(name, encoding="utf-8") as f:
        rows = [line.rstrip("\r\n").split(";") for line in f]
    return rows[0], rows[1:]


def parameter_key(name):
    return name.strip().lower().replace(" ", "_")


def csv_points(name):
    """The points the rows of a live CSV make, in order: (time in ns, {field: value})."""
    header, rows = csv_rows(name)
    keys = [parameter_key(column) for column in header[1:] if column]
    points, last_ms, n = [], None, 0
    for row in (row for row in rows if any(row)):
        ms = csv_ms(row[0])
        n = n + 1 if ms == last_ms else 0
        last_ms = ms
        values = {key: float(text) for key, text in zip(keys, row[1:]) if text != ""}
        points.append((ms * 1000000 + n, values))
    return points


def csv_compare(url, name):
    expected = csv_points(name)
    series = query(url, 'SELECT * FROM "zavaz3" GROUP BY *')
    assert len(series) == 1, "%d series, expected one" % len(series)
    assert series[0]["tags"].get("source") == "modem", series[0]["tags"]
    columns = series[0]["columns"]
    stored = [{c: v for c, v in zip(columns, row) if v is not None} for row in series[0]["values"]]
    assert len(stored) == len(expected), "%d points stored, %d rows in the CSV" % (
        len(stored), len(expected))
    for (time, values), point in zip(expected, stored):
        assert point["time"] == time, "a point at %d, the CSV's row at %d" % (point["time"], time)
        got = {k: v for k, v in point.items() if k != "time" and not k.endswith("_word")}
        assert got == values, "the point at %d: %r, the CSV's row: %r" % (time, got, values)
    print("%d points, each as its row of the CSV" % len(expected))


def stored_of_source(url, db, measurement, source):
    """The points of the measurement and source: (ms, nanoseconds past the ms, tags, fields)."""
    points = []
    q = "SELECT * FROM \"%s\" WHERE source = '%s' GROUP BY *" % (measurement, source)
    for series in query(url, q, db):
        columns = series["columns"]
        for row in series["values"]:
            fields = {c: v for c, v in zip(columns, row) if c != "time" and v is not None}
            points.append((row[0] // 1000000, row[0] % 1000000, series.get("tags", {}), fields))
    return points


def compare_csv(url, db, source, records_csv, alarms_csv):
    header, rows = csv_rows(records_csv)
    keys = [parameter_key(name) for name in header[1:] if name]
    expected = collections.Counter()
    timeless = 0
    for row in rows:
        ms = csv_ms(row[0])
        if ms is None:
            timeless += 1
            continue
        expected[(ms,) + tuple(float(v) for v in row[1:1 + len(keys)])] += 1
    points = stored_of_source(url, db, "zavaz3", source)
    stored = collections.Counter((ms,) + tuple(f.get(k) for k in keys) for ms, _, _, f in points)
    assert stored == expected, "records: %d stored, %d rows; rows not stored %r, points not in it %r" % (
        sum(stored.values()), sum(expected.values()), list((expected - stored).elements())[:2],
        list((stored - expected).elements())[:2])
    # The n-th point of a series and millisecond lies n nanoseconds past it: no more than that.
    per_ms = collections.Counter((ms, tuple(sorted(t.items()))) for ms, _, t, _ in points)
    assert all(ns < per_ms[(ms, tuple(sorted(t.items())))] for ms, ns, t, _ in points)

    _, alarm_rows = csv_rows(alarms_csv)
    expected = collections.Counter()
    for time, _, name, value, level, limit in alarm_rows:
        try:
            number = float(value)
        except ValueError:
            number = None  # a status word: the point keeps the value's number
        expected[(csv_ms(time), parameter_key(name), level, limit, number)] += 1
    words = {key[:4] for key in expected if key[4] is None}
    stored = collections.Counter()
    for ms, _, tags, fields in stored_of_source(url, db, "zavaz3_alarm", source):
        key = (ms, tags["parameter"], fields["level"], fields["limit"])
        stored[key + (None if key in words else fields["value"],)] += 1
    assert stored == expected, "alarms: %d stored, %d rows; first rows not stored %r" % (
        sum(stored.values()), sum(expected.values()), list((expected - stored).elements())[:2])
    print("%d records (%d without a time) and %d alarm changes of %s, all as the CSV has them" % (
        len(rows), timeless, len(alarm_rows), source))


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 5 and sys.argv[1] == "compare-db":
        compare(sys.argv[2], sys.argv[4:], sys.argv[3])
    elif len(sys.argv) == 7 and sys.argv[1] == "csv":
        compare_csv(*sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "live-csv":
        csv_compare(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "count":
        count(sys.argv[2])
    else:
        sys.exit(__doc__)
