#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the station's page (zavaz3 live --http) in headless Chromium, for end-to-end scripts.

Needs python3-selenium, chromium and chromium-driver (Debian 12). As a library:

    with PageCheck("http://127.0.0.1:8080/", 1280, 900) as page:
        number = page.wait_record()                 # the first record shown
        page.values()["battery_volt"]["value"]      # the text of its --csv column
        number, seconds = page.wait_record_change()
        page.watch_records(); page.record_shown_at(number)  # the page's clock, ms since 1970
        page.wait_alarm("CRITICAL", key="battery_volt")
        page.choose_range("week")                   # the number of columns the chart drew
        page.chart_columns()                        # their [ms, min, max, count]
        page.wait_lost(); page.wait_back()          # the banner of a lost event stream
        page.screenshot("page.png", 360, 800)

From the command line (exit status 0 when the check holds, 1 when not, 2 for a wrong call):

    page_check.py screenshot URL OUT.png WIDTHxHEIGHT [--full] [--scheme light|dark]
    page_check.py values URL                 key, value, unit, word, level, one line each (tabs)
    page_check.py record URL                 the number of the record shown
    page_check.py record-change URL          "OLD NEW SECONDS" once another record shows
    page_check.py alarm URL WORD [KEY]       the alarm list has WORD (WARNING, CRITICAL, OK)
    page_check.py chart URL RANGE [SELECTION]  columns drawn for hour|day|week|all
    page_check.py outage URL                 waits for the lost-connection banner and then for
                                             its end (the caller stops and starts the server),
                                             prints "lost SECONDS" and "back SECONDS"
All take --timeout SECONDS (default 15; outage waits that long for each of its two steps).
"""
import argparse
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

CHROMEDRIVER = "/usr/bin/chromedriver"
RANGES = ("hour", "day", "week", "all")


class CheckFailed(Exception):
    pass


class PageCheck:
    def __init__(self, url=None, width=1280, height=900, timeout=15):
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                         "--disable-gpu", "--hide-scrollbars", "--force-device-scale-factor=1",
                         f"--window-size={width},{height}"):
            options.add_argument(argument)
        options.binary_location = "/usr/bin/chromium"
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.timeout = timeout
        self.resize(width, height)
        if url:
            self.open(url)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.driver.quit()

    # ---- waiting -------------------------------------------------------------------------------

    def _wait(self, condition, what, timeout=None):
        try:
            return WebDriverWait(self.driver, timeout or self.timeout, poll_frequency=0.05).until(
                lambda d: condition())
        except TimeoutException:
            raise CheckFailed(f"timed out after {timeout or self.timeout} s waiting for {what}")

    def _js(self, script, *args):
        return self.driver.execute_script(script, *args)

    # ---- the page ------------------------------------------------------------------------------

    def open(self, url):
        self.driver.get(url)
        self._wait(lambda: self._js("return document.readyState") == "complete", "the page")

    def resize(self, width, height):
        # The window's inner size is what a phone of that size shows.
        self.driver.set_window_size(width, height)
        inner = self._js("return [window.innerWidth, window.innerHeight]") or [width, height]
        if inner != [width, height]:
            self.driver.set_window_size(2 * width - inner[0], 2 * height - inner[1])

    def record_number(self):
        text = self._js("return document.body.dataset.record || null")
        return int(text) if text else None

    def wait_record(self, timeout=None):
        """The number of the first record the page shows."""
        return self._wait(self.record_number, "a record on the page", timeout)

    def wait_record_change(self, timeout=None):
        """Waits until another record shows: (its number, seconds waited)."""
        before = self.wait_record(timeout)
        start = time.monotonic()
        number = self._wait(lambda: (n := self.record_number()) != before and n,
                            f"a record after {before}", timeout)
        return number, time.monotonic() - start

    def watch_records(self):
        """From now on the page notes when each record shows, on its own clock (the machine's):
        a measure of latency that waits for no poll. Called again, it forgets what it noted (the
        numbers start again after a restart of the server)."""
        self._js("""
            const watched = window.zavaz3Shown !== undefined;
            window.zavaz3Shown = {};
            if (watched) return;
            new MutationObserver(() => {
              const n = document.body.dataset.record;
              if (n && !(n in window.zavaz3Shown)) window.zavaz3Shown[n] = Date.now();
            }).observe(document.body, {attributes: true, attributeFilter: ['data-record']});""")

    def record_shown_at(self, number, timeout=None):
        """When record NUMBER showed (ms since 1970), once it has; watch_records first."""
        return self._wait(lambda: self._js("return (window.zavaz3Shown || {})[arguments[0]]",
                                           str(number)), f"record {number} on the page", timeout)

    def values(self):
        """{key: {"name", "value", "unit", "word", "level", "badge", "note"}} as the page shows
        them, in the page's order."""
        cells = self._js("""
            return [...document.querySelectorAll('#value-list [data-key]')].map((cell) => {
              const text = (s) => cell.querySelector(s)?.textContent ?? '';
              return [cell.dataset.key, {name: text('.name'), value: text('.value'),
                                         unit: text('.unit'),
                                         word: text('.word'), level: cell.dataset.level,
                                         badge: text('.level'), note: text('.note')}];
            });""")
        return dict((key, shown) for key, shown in cells)

    def value(self, key):
        return self.values()[key]["value"]

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def shown(self, element_id):
        return self.driver.find_element(By.ID, element_id).is_displayed()

    def link_state(self):
        return (self._js("return document.getElementById('link').dataset.state"),
                self.text("link-state"))

    # ---- alarms --------------------------------------------------------------------------------

    def alarms(self):
        """The alarm list, newest first: dicts of number, key, level and the badge's word."""
        return self._js("""
            return [...document.querySelectorAll('#alarm-list > li')].map((li) => ({
              number: Number(li.dataset.number), key: li.dataset.key, level: li.dataset.level,
              word: li.querySelector('.level').textContent,
              text: li.textContent}));""")

    def find_alarm(self, word, key=None):
        return next((a for a in self.alarms()
                     if a["word"] == word and (key is None or a["key"] == key)), None)

    def wait_alarm(self, word, key=None, timeout=None):
        return self._wait(lambda: self.find_alarm(word, key),
                          f"an alarm {word}" + (f" of {key}" if key else ""), timeout)

    # ---- the chart -----------------------------------------------------------------------------

    def chart_loads(self):
        return int(self._js("return document.getElementById('chart').dataset.loads || '0'"))

    def chart_points(self):
        return int(self._js("return document.getElementById('chart').dataset.points || '0'"))

    def _wait_chart_load(self, before, timeout, **shown):
        """Until a load after BEFORE is drawn, of the range and parameter given in SHOWN: a
        refresh for a new record may end between reading BEFORE and the click."""
        def drawn():
            chart = self._js("const c = document.getElementById('chart').dataset;"
                             "return {loads: Number(c.loads || 0), state: c.state,"
                             "        range: c.range, parameter: c.parameter};")
            return (chart["loads"] > before and chart["state"] in ("ready", "empty")
                    and all(chart[k] == v for k, v in shown.items()))
        self._wait(drawn, "the chart to load", timeout)

    def choose_range(self, name, timeout=None):
        """Clicks a range button; the number of columns the chart then drew."""
        if name not in RANGES:
            raise ValueError(f"range {name}: one of {', '.join(RANGES)}")
        self.wait_chart(timeout)
        before = self.chart_loads()
        self.driver.find_element(By.CSS_SELECTOR, f'[data-range="{name}"]').click()
        self._wait_chart_load(before, timeout, range=name)
        return self.chart_points()

    def choose_parameter(self, selection, timeout=None):
        """A key ("battery_volt") or "group:N"; the number of columns drawn."""
        self.wait_chart(timeout)
        before = self.chart_loads()
        Select(self.driver.find_element(By.ID, "parameter-picker")).select_by_value(selection)
        self._wait_chart_load(before, timeout, parameter=selection)
        return self.chart_points()

    def wait_chart(self, timeout=None):
        self._wait(lambda: self.chart_loads() > 0, "the first chart", timeout)
        return self.chart_points()

    def chart_columns(self):
        """The columns of the chart's first series: [ms, min, max, count] each, in time order."""
        return self._js("return (window.zavaz3Chart || {}).columns || []")

    def chart_info(self):
        return self._js("const i = window.zavaz3Chart || {};"
                        "return {points: i.points, parameter: i.parameter, range: i.range,"
                        "        from: i.from, to: i.to, loads: i.loads};")

    # ---- the event stream ----------------------------------------------------------------------

    def connection_lost(self):
        return self._js("return !document.getElementById('connection').hidden")

    def wait_lost(self, timeout=None):
        start = time.monotonic()
        self._wait(self.connection_lost, "the lost-connection banner", timeout)
        return time.monotonic() - start

    def wait_back(self, timeout=None):
        start = time.monotonic()
        self._wait(lambda: not self.connection_lost(), "the connection to come back", timeout)
        return time.monotonic() - start

    # ---- pictures ------------------------------------------------------------------------------

    def color_scheme(self, scheme):
        """Shows the page as a system that prefers "dark" or "light" would."""
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": scheme}]})

    def screenshot(self, path, width, height, full=False):
        """The page at WIDTHxHEIGHT; with full, as tall as the whole page."""
        self.resize(width, height)
        if full:
            tall = self._js("return document.documentElement.scrollHeight")
            self.resize(width, max(height, tall))
        time.sleep(0.4)  # the chart follows a resize after a pause of its own
        self._wait(lambda: self._js(
            "return document.getElementById('chart').dataset.state") != "loading",
            "the chart before the picture")
        if not self.driver.save_screenshot(path):
            raise CheckFailed(f"could not write {path}")
        return path


def size(text):
    width, _, height = text.partition("x")
    return int(width), int(height)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--timeout", type=float, default=15)
    commands = parser.add_subparsers(dest="command", required=True)
    shot = commands.add_parser("screenshot")
    shot.add_argument("url")
    shot.add_argument("out")
    shot.add_argument("size", type=size)
    shot.add_argument("--full", action="store_true")
    shot.add_argument("--scheme", choices=("light", "dark"))
    commands.add_parser("values").add_argument("url")
    commands.add_parser("record").add_argument("url")
    commands.add_parser("record-change").add_argument("url")
    alarm = commands.add_parser("alarm")
    alarm.add_argument("url")
    alarm.add_argument("word", choices=("WARNING", "CRITICAL", "OK"))
    alarm.add_argument("key", nargs="?")
    chart = commands.add_parser("chart")
    chart.add_argument("url")
    chart.add_argument("range", choices=RANGES)
    chart.add_argument("selection", nargs="?")
    commands.add_parser("outage").add_argument("url")
    args = parser.parse_args(argv)

    width, height = args.size if args.command == "screenshot" else (1280, 900)
    with PageCheck(args.url, width, height, args.timeout) as page:
        if args.command == "screenshot":
            if args.scheme:
                page.color_scheme(args.scheme)
                page.open(args.url)  # the chart takes its colours when it is made
            page.wait_record()
            page.wait_chart()
            print(page.screenshot(args.out, width, height, args.full))
        elif args.command == "values":
            page.wait_record()
            for key, v in page.values().items():
                print("\t".join((key, v["value"], v["unit"], v["word"], v["level"])))
        elif args.command == "record":
            print(page.wait_record())
        elif args.command == "record-change":
            before = page.wait_record()
            number, seconds = page.wait_record_change()
            print(f"{before} {number} {seconds:.3f}")
        elif args.command == "alarm":
            page.wait_record()
            found = page.wait_alarm(args.word, args.key)
            print(f"{found['number']} {found['key']} {found['word']}")
        elif args.command == "chart":
            page.wait_record()
            if args.selection:
                page.choose_parameter(args.selection)
            print(page.choose_range(args.range))
        elif args.command == "outage":
            page.wait_record()
            print(f"lost {page.wait_lost():.3f}", flush=True)
            print(f"back {page.wait_back():.3f}", flush=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except CheckFailed as failure:
        print(f"page_check: {failure}", file=sys.stderr)
        sys.exit(1)
