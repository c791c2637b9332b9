// SPDX-License-Identifier: GPL-3.0-or-later
// The station's page: the latest record, the link, a chart of the history and the alarms, kept
// current by the server's event stream. Plain script, no build step; uPlot draws the chart.
//
// What a browser test can rely on:
//   [data-key="battery_volt"]   the value cell of a parameter (a <li>), data-level="ok|warning|critical";
//     .name                     the parameter's name (a button that charts it)
//     .value                    the value exactly as its --csv column writes it
//     .unit .word .level        unit, status word ("" if none), level badge ("WARNING", "CRITICAL", "" when ok)
//     .note                     the limit crossed and why ("below 3.6 V · limit 3.6..4.25")
//   #record-number #record-time #record-age #record-source
//   #frames #records #last-frame
//   #link (data-state="connected|connecting|disconnected"), #link-name, #link-state (state and reason)
//   #sharing (hidden without sharing), #sharing-depth, #sharing-answer, #sharing-last
//   #influx (hidden without InfluxDB), #influx-depth, #influx-answer, #influx-last
//   #connection                 the banner shown while the event stream is lost (hidden otherwise)
//   #parameter-picker           <select>: a parameter key, or "group:N" for the groups of /api/parameters
//   [data-range="hour|day|week|all"]  the range buttons (aria-pressed="true" on the chosen one)
//   #chart                      data-state="loading|ready|empty|error", data-points (columns drawn),
//                               data-loads (completed loads, counts up), data-parameter, data-range
//   #alarm-list                 <ol>, newest first; each <li> has data-number, data-key, data-level and
//                               a .level badge ("WARNING", "CRITICAL", "OK")
//   #picture-card, #picture     the camera picture (the card hidden while there is none)
//   body[data-record]           the number of the record shown; body[data-events="open|lost"]
//   window.zavaz3Chart          {points, parameter, range, from, to, loads, plot, columns}:
//                               columns are those of the first charted series, [ms, min, max, count]
// The address takes the chart's choice: #chart=battery_volt&range=week.
'use strict';

(() => {
  const RANGES = {hour: 3600e3, day: 86400e3, week: 7 * 86400e3, all: null};
  const LEVEL_WORDS = {warning: 'WARNING', critical: 'CRITICAL', ok: 'OK'};
  const CHART_REFRESH_MS = 3000;  // at most one history reload this often while records come
  const PICTURE_RELOAD_MS = 15000;
  const WATCHDOG_MS = 35000;      // no event for this long: ask /api/latest whether the server lives
  const ALARMS_SHOWN = 300;

  const $ = (id) => document.getElementById(id);

  const state = {
    parameters: [],       // /api/parameters
    groups: [],
    byKey: new Map(),
    byIndex: new Map(),
    skew: 0,              // this clock minus the server's, ms
    recordMs: null,
    recordNumber: null,
    lastEventId: 0,
    lastEventAt: 0,
    source: null,
    lost: false,
    ready: false,         // the parameters are known (or could not be read)
    alarms: [],           // newest first
    alarmSeen: new Set(),
  };

  const chart = {
    selection: null,      // a key or "group:N"
    range: 'day',
    zoom: null,           // {min, max} while zoomed in, ms
    plot: null,
    xRange: [0, 1],
    limits: [],
    loads: 0,
    loading: null,        // AbortController of the load in flight
    lastLoad: 0,
    refreshTimer: null,
    info: {points: 0, parameter: null, range: 'day', from: null, to: null, loads: 0, plot: null,
           columns: []},
  };
  window.zavaz3Chart = chart.info;

  // ---- small helpers -------------------------------------------------------------------------

  async function getJson(url, signal) {
    const answer = await fetch(url, {signal, cache: 'no-store'});
    if (!answer.ok) throw new Error(`${url}: ${answer.status}`);
    return answer.json();
  }

  const pad2 = (n) => String(n).padStart(2, '0');

  function utcText(ms, withSeconds = true) {
    if (ms == null || Number.isNaN(ms)) return '—';
    const d = new Date(ms);
    const day = `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
    const time = `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}`;
    return withSeconds ? `${day} ${time}:${pad2(d.getUTCSeconds())}` : `${day} ${time}`;
  }

  function timeMs(text) {
    if (text == null) return null;
    const ms = Date.parse(text);
    return Number.isNaN(ms) ? null : ms;
  }

  function setTime(element, ms) {
    element.textContent = utcText(ms);
    if (ms == null) element.removeAttribute('datetime');
    else element.setAttribute('datetime', new Date(ms).toISOString());
  }

  function ageText(ms) {
    const s = Math.floor(ms / 1000);
    if (s < 1) return 'just now';
    if (s < 60) return `${s} s ago`;
    const m = Math.floor(s / 60);
    if (m < 60) return `${m} min ${s % 60} s ago`;
    const h = Math.floor(m / 60);
    if (h < 48) return `${h} h ${m % 60} min ago`;
    return `${Math.floor(h / 24)} d ago`;
  }

  const serverNow = () => Date.now() - state.skew;

  function numberText(v) {
    if (v == null || !Number.isFinite(v)) return '—';
    return String(Number(v.toPrecision(10)));
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text != null) e.textContent = text;
    return e;
  }

  function cssVar(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  }

  // ---- the latest record, the link and the counters -----------------------------------------

  // A record's parameters carry no names or units: those come from /api/parameters, which may
  // answer after the first record has shown.
  function valueCell(key) {
    const li = element('li', 'value-cell');
    li.dataset.key = key;
    li.dataset.level = 'ok';
    const name = element('button', 'name', key);
    name.type = 'button';
    name.addEventListener('click', () => {
      selectChart(key);
      $('chart').scrollIntoView({behavior: 'smooth', block: 'center'});
    });
    const reading = element('div', 'reading');
    reading.append(element('span', 'value', '—'), element('span', 'unit', ''),
                   element('span', 'word', ''));
    li.append(name, element('span', 'level badge', ''), reading, element('div', 'note', ''));
    labelCell(li);
    return li;
  }

  function labelCell(li) {
    const p = state.byKey.get(li.dataset.key);
    if (!p) return;
    const name = li.querySelector('.name');
    name.textContent = p.name;
    name.title = `Chart ${p.name}`;
    li.querySelector('.unit').textContent = p.unit || '';
  }

  function showValues(parameters) {
    const list = $('value-list');
    for (const p of parameters) {
      let li = list.querySelector(`[data-key="${CSS.escape(p.key)}"]`);
      if (!li) {
        li = valueCell(p.key);
        list.append(li);
      }
      li.dataset.level = p.level || 'ok';
      li.querySelector('.value').textContent = p.csv;
      li.querySelector('.word').textContent = p.word || '';
      const level = li.querySelector('.level');
      level.textContent = p.level && p.level !== 'ok' ? LEVEL_WORDS[p.level] : '';
      level.className = `level badge ${p.level || 'ok'}`;
      const note = [];
      if (p.level && p.level !== 'ok') {
        if (p.reason) note.push(p.reason);
        if (p.limit) note.push(`limit ${p.limit}`);
      }
      li.querySelector('.note').textContent = note.join(' · ');
    }
    $('values-empty').hidden = true;
  }

  function showLink(link) {
    const box = $('link');
    if (!link) return;
    // The lamp's three colours; the words stay the window's ("Resolving host", "Error"…).
    box.dataset.state = link.connected ? 'connected'
        : ['Connecting', 'Resolving host'].includes(link.state) ? 'connecting' : 'disconnected';
    $('link-name').textContent = link.name || '';
    $('link-state').textContent = link.reason ? `${link.state} — ${link.reason}` : link.state;
  }

  // A queue of what goes out: the sharing's (#sharing…) or InfluxDB's (#influx…).
  function showQueue(id, queue, last) {
    $(id).hidden = !queue;
    if (!queue) return;
    $(`${id}-depth`).textContent = String(queue.depth);
    $(`${id}-answer`).textContent = queue.last_answer || '—';
    setTime($(`${id}-last`), timeMs(last));
  }

  function showAge() {
    $('record-age').textContent =
        state.recordMs == null ? '—' : ageText(serverNow() - state.recordMs);
  }

  function applyLatest(latest) {
    const serverTime = timeMs(latest.server_time);
    if (serverTime != null) state.skew = Date.now() - serverTime;
    showLink(latest.link);
    $('frames').textContent = latest.frames ?? '—';
    $('records').textContent = latest.records ?? '—';
    setTime($('last-frame'), timeMs(latest.last_frame));
    showQueue('sharing', latest.sharing, latest.sharing?.last_shared);
    showQueue('influx', latest.influx, latest.influx?.last_written);

    const record = latest.record;
    if (!record) return;
    const fresh = record.number !== state.recordNumber;
    state.recordNumber = record.number;
    state.recordMs = record.ms ?? timeMs(record.time);
    $('record-number').textContent = String(record.number);
    setTime($('record-time'), state.recordMs);
    $('record-source').textContent = record.source || '';
    document.body.dataset.record = String(record.number);
    showValues(record.parameters || []);
    showAge();
    // Without /api/parameters the picker offers the record's parameters, without groups.
    if (!state.parameters.length && !$('parameter-picker').options.length) {
      fillPicker(record.parameters || [], []);
      if (state.ready && !chart.loads) loadChart();
    }
    if (fresh) chartFollow();
  }

  async function fetchLatest() {
    const latest = await getJson('/api/latest');
    applyLatest(latest);
    return latest;
  }

  // ---- the event stream ----------------------------------------------------------------------

  function setLost(lost) {
    if (lost === state.lost) return;
    state.lost = lost;
    document.body.dataset.events = lost ? 'lost' : 'open';
    $('connection').hidden = !lost;
    // What the link does is not known while the station cannot be reached.
    if (lost) $('link').dataset.state = 'unknown';
    $('connection-since').textContent = lost ? `since ${utcText(serverNow())} UTC` : '';
  }

  // Events of one run have increasing ids: one seen already (a replay after a reconnect) is
  // passed over. A `latest` starts afresh, as after a restart of the server the ids do too.
  function eventIsNew(event, restart) {
    state.lastEventAt = Date.now();
    const id = Number(event.lastEventId);
    if (!event.lastEventId || Number.isNaN(id)) return true;
    if (!restart && id <= state.lastEventId) return false;
    state.lastEventId = id;
    return true;
  }

  function onLatestEvent(event, restart) {
    if (!eventIsNew(event, restart)) return;
    try {
      applyLatest(JSON.parse(event.data));
    } catch (error) {
      console.warn('event', event.type, error);
    }
  }

  function onAlarmEvent(event) {
    if (!eventIsNew(event, false)) return;
    try {
      addLiveAlarm(JSON.parse(event.data));
    } catch (error) {
      console.warn('alarm event', error);
    }
  }

  function connect() {
    if (state.source) state.source.close();
    const source = new EventSource('/api/events');
    state.source = source;
    source.addEventListener('open', () => {
      state.lastEventAt = Date.now();
      if (state.lost) {
        setLost(false);
        // What happened meanwhile: the latest record, alarms the server no longer holds.
        fetchLatest().catch(() => {});
        loadAlarms();
        loadChart();
      }
      document.body.dataset.events = 'open';
    });
    source.addEventListener('error', () => {
      setLost(true);
      // A refused stream (an answer other than 200) is not tried again by the browser.
      if (source.readyState === EventSource.CLOSED && state.source === source) {
        setTimeout(() => { if (state.source === source) connect(); }, 3000);
      }
    });
    source.addEventListener('latest', (e) => onLatestEvent(e, true));
    source.addEventListener('record', (e) => onLatestEvent(e, false));
    source.addEventListener('link', (e) => onLatestEvent(e, false));
    source.addEventListener('queues', (e) => onLatestEvent(e, false));
    source.addEventListener('alarm', onAlarmEvent);
  }

  // The keep-alive comments never reach the script, so a stream that went silent is checked by
  // asking for the latest record: a failure means the station is gone, a newer record that the
  // stream missed means the stream is stale.
  async function watchdog() {
    if (Date.now() - state.lastEventAt < WATCHDOG_MS) return;
    state.lastEventAt = Date.now();
    const shown = state.recordNumber;
    try {
      const latest = await fetchLatest();
      if (latest.record && shown != null && latest.record.number > shown) connect();
    } catch {
      setLost(true);
      connect();
    }
  }

  // ---- parameters and the chart --------------------------------------------------------------

  function fillPicker(parameters, groups) {
    const picker = $('parameter-picker');
    picker.replaceChildren();
    const single = element('optgroup');
    single.label = 'Parameters';
    for (const p of parameters) {
      const option = element('option', null, p.unit ? `${p.name} (${p.unit})` : p.name);
      option.value = p.key;
      single.append(option);
    }
    picker.append(single);
    if (groups.length) {
      const together = element('optgroup');
      together.label = 'Groups';
      groups.forEach((group, g) => {
        const names = group.members.map((i) => state.byIndex.get(i)?.name ?? `#${i}`);
        const option = element('option', null, names.join(' + '));
        option.value = `group:${g}`;
        together.append(option);
      });
      picker.append(together);
    }
    const wanted = chart.selection;
    const known = [...picker.options].some((o) => o.value === wanted);
    chart.selection = known ? wanted
        : (parameters.some((p) => p.key === 'battery_volt') ? 'battery_volt' : parameters[0]?.key);
    picker.value = chart.selection ?? '';
  }

  async function loadParameters() {
    try {
      const answer = await getJson('/api/parameters');
      state.parameters = answer.parameters || [];
      state.groups = answer.groups || [];
      for (const p of state.parameters) {
        state.byKey.set(p.key, p);
        state.byIndex.set(p.index, p);
      }
      fillPicker(state.parameters, state.groups);
      for (const li of $('value-list').children) labelCell(li);
    } catch (error) {
      console.warn('parameters', error);
    }
  }

  function chartMembers() {
    const selection = chart.selection;
    if (selection == null) return [];
    if (selection.startsWith('group:')) {
      const group = state.groups[Number(selection.slice(6))];
      return group ? group.members.map((i) => state.byIndex.get(i)).filter(Boolean) : [];
    }
    return [state.byKey.get(selection) ?? {key: selection, name: selection, unit: ''}];
  }

  // The limits of the charted parameters that are numbers, each value and level once.
  function chartLimits(members) {
    const lines = [];
    const seen = new Set();
    for (const p of members) {
      for (const level of ['warning', 'critical']) {
        const limit = p[level];
        if (!limit) continue;
        for (const side of ['low', 'high']) {
          const value = limit[side];
          if (typeof value !== 'number' || seen.has(`${level}${value}`)) continue;
          seen.add(`${level}${value}`);
          lines.push({level, value});
        }
      }
    }
    return lines;
  }

  function rangeFrom() {
    const span = RANGES[chart.range];
    return span == null ? null : serverNow() - span;
  }

  function query(params) {
    return Object.entries(params)
        .filter(([, v]) => v != null)
        .map(([k, v]) => `${k}=${encodeURIComponent(v)}`)
        .join('&');
  }

  function chartSize() {
    const box = $('chart');
    const width = Math.max(200, Math.floor(box.clientWidth));
    const height = window.innerWidth < 600 ? 220 : 300;
    return {width, height};
  }

  // One row of x and, per member, a row of maxima and one of minima, on the union of the
  // members' column times. A pause much longer than both a column and the usual spacing of the
  // columns (the time between passes) breaks the lines: a null after the last column before it.
  function alignSeries(answers, width) {
    const times = new Set();
    for (const a of answers) for (const c of a.columns) times.add(c[0]);
    const xs = [...times].sort((a, b) => a - b);
    const rows = [xs];
    for (const a of answers) {
      const byTime = new Map(a.columns.map((c) => [c[0], c]));
      rows.push(xs.map((t) => byTime.get(t)?.[2] ?? null));
      rows.push(xs.map((t) => byTime.get(t)?.[1] ?? null));
    }
    const steps = xs.slice(1).map((t, i) => t - xs[i]).sort((a, b) => a - b);
    const usual = steps.length ? steps[Math.floor(steps.length / 2)] : 0;
    const pause = Math.max(2.5 * width, 4 * usual);
    const gapped = rows.map(() => []);
    for (let i = 0; i < xs.length; ++i) {
      if (i > 0 && xs[i] - xs[i - 1] > pause) {
        gapped[0].push(xs[i - 1] + width);
        for (let r = 1; r < rows.length; ++r) gapped[r].push(null);
      }
      for (let r = 0; r < rows.length; ++r) gapped[r].push(rows[r][i]);
    }
    return gapped;
  }

  function drawLimits(u) {
    const {ctx} = u;
    const {left, top, width, height} = u.bbox;
    const dpr = devicePixelRatio || 1;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, width, height);
    ctx.clip();
    ctx.font = `${Math.round(11 * dpr)}px system-ui, sans-serif`;
    ctx.textAlign = 'right';
    const labelled = [];
    for (const line of chart.limits) {
      const y = Math.round(u.valToPos(line.value, 'y', true)) + 0.5;
      const colour = cssVar(line.level === 'critical' ? '--critical' : '--warning');
      ctx.strokeStyle = colour;
      ctx.fillStyle = colour;
      ctx.lineWidth = dpr * 1.25;
      ctx.setLineDash(line.level === 'critical' ? [8 * dpr, 4 * dpr] : [3 * dpr, 3 * dpr]);
      ctx.beginPath();
      ctx.moveTo(left, y);
      ctx.lineTo(left + width, y);
      ctx.stroke();
      // The label on a halo of the background, readable over the lines it crosses; none where
      // it would cover another.
      if (labelled.some((other) => Math.abs(other - y) < 13 * dpr)) continue;
      labelled.push(y);
      const label = `${line.level} ${numberText(line.value)}`;
      ctx.setLineDash([]);
      ctx.lineWidth = 3 * dpr;
      ctx.strokeStyle = cssVar('--card');
      ctx.strokeText(label, left + width - 4 * dpr, y - 4 * dpr);
      ctx.fillText(label, left + width - 4 * dpr, y - 4 * dpr);
    }
    ctx.restore();
  }

  // The y scale takes in the limits, so that they stay in view over values far from them.
  function yRange(u, min, max) {
    let lo = min;
    let hi = max;
    for (const line of chart.limits) {
      lo = lo == null ? line.value : Math.min(lo, line.value);
      hi = hi == null ? line.value : Math.max(hi, line.value);
    }
    if (lo == null || hi == null) return [0, 1];
    if (lo === hi) return [lo - 1, hi + 1];
    const pad = (hi - lo) * 0.08;
    return [lo - pad, hi + pad];
  }

  // Where the lines are too dense for dots, a column with no neighbour would draw nothing:
  // those get a dot of their own.
  function lonePoints(u, index, showAll) {
    if (showAll) return null;
    const d = u.data[index];
    const lone = [];
    for (let i = 0; i < d.length; ++i) {
      if (d[i] != null && d[i - 1] == null && d[i + 1] == null) lone.push(i);
    }
    return lone.length ? lone : null;
  }

  // Times on the axis in UTC, 24 hours: the date under the first tick and where it changes.
  function timeTicks(u, ticks, axis, space, step) {
    let day = null;
    return ticks.map((t) => {
      const text = utcText(t);
      const date = text.slice(5, 10);
      if (step >= 86400e3) return date;
      const time = step < 60e3 ? text.slice(11, 19) : text.slice(11, 16);
      const label = date !== day ? `${time}\n${date}` : time;
      day = date;
      return label;
    });
  }

  function makePlot(members, data) {
    const colours = ['--series-1', '--series-2', '--series-3'].map(cssVar);
    const grid = {stroke: cssVar('--grid'), width: 1};
    const axisStroke = cssVar('--muted');
    const narrow = window.innerWidth < 600;
    const series = [{label: 'Time (UTC)', value: (u, v) => (v == null ? '—' : utcText(v))}];
    const bands = [];
    members.forEach((p, m) => {
      const stroke = colours[m % colours.length];
      const value = (u, v) => (v == null ? '—' : `${numberText(v)}${p.unit ? ' ' + p.unit : ''}`);
      const prefix = `${p.name} `;
      const points = {size: 5, fill: stroke, stroke, filter: lonePoints};
      series.push({label: `${prefix}max`, stroke, width: 1.5, value, points});
      series.push({label: `${prefix}min`, stroke, width: 1.5, value, points});
      bands.push({series: [1 + 2 * m, 2 + 2 * m], fill: `${stroke}33`});
    });
    const {width, height} = chartSize();
    const options = {
      width,
      height,
      ms: 1,
      tzDate: (ts) => uPlot.tzDate(new Date(ts), 'Etc/UTC'),
      series,
      bands,
      legend: {live: true},
      cursor: {
        drag: {x: true, y: false, setScale: false},
        bind: {dblclick: () => null},
      },
      scales: {
        x: {time: true, range: () => chart.xRange},
        y: {range: yRange},
      },
      axes: [
        {stroke: axisStroke, grid, ticks: grid, values: timeTicks},
        {stroke: axisStroke, grid, ticks: grid, size: narrow ? 44 : 56,
         values: (u, ticks) => ticks.map(numberText)},
      ],
      hooks: {
        draw: [drawLimits],
        setSelect: [(u) => {
          if (u.select.width < 3) return;
          const min = u.posToVal(u.select.left, 'x');
          const max = u.posToVal(u.select.left + u.select.width, 'x');
          u.setSelect({left: 0, top: 0, width: 0, height: 0}, false);
          zoomTo({min: Math.floor(min), max: Math.ceil(max)});
        }],
      },
    };
    const box = $('chart');
    box.replaceChildren();
    const plot = new uPlot(options, data, box);
    plot.over.addEventListener('dblclick', () => zoomTo(null));
    return plot;
  }

  function zoomTo(zoom) {
    if (zoom && zoom.max - zoom.min < 1000) return;
    chart.zoom = zoom;
    if (zoom) chart.xRange = [zoom.min, zoom.max];
    // The view moves at once; the finer columns of the new range follow.
    if (chart.plot && zoom) chart.plot.setData(chart.plot.data);
    loadChart();
  }

  function setChartState(name, message) {
    const box = $('chart');
    box.dataset.state = name;
    if (message) box.dataset.message = message;
    else delete box.dataset.message;
  }

  function chartLabel(members) {
    const names = members.map((p) => p.name).join(', ');
    const range = chart.zoom ? `${utcText(chart.zoom.min)} to ${utcText(chart.zoom.max)} UTC`
        : chart.range === 'all' ? 'all records' : `the last ${chart.range}`;
    return `Chart of ${names} over ${range}`;
  }

  async function loadChart() {
    if (!state.ready) return;  // the parameters' names and limits first
    const members = chartMembers();
    if (!members.length || typeof uPlot === 'undefined') return;
    if (chart.loading) chart.loading.abort();
    const loading = new AbortController();
    chart.loading = loading;
    chart.lastLoad = Date.now();
    const box = $('chart');
    if (!chart.plot) setChartState('loading');
    const points = Math.min(10000, Math.max(1, chartSize().width - 70));
    const from = chart.zoom ? chart.zoom.min : rangeFrom();
    const to = chart.zoom ? chart.zoom.max : null;
    $('csv-link').href = `/api/records.csv?${query({from, to})}`;
    try {
      const answers = await Promise.all(members.map((p) => getJson(
          `/api/series?${query({parameter: p.key, from, to, points})}`, loading.signal)));
      if (chart.loading !== loading) return;
      chart.loading = null;
      const first = answers[0];
      const width = Math.max(1, Math.ceil((first.to - first.from) / points));
      chart.xRange = [first.from, Math.max(first.to, first.from + 1)];
      chart.limits = chartLimits(members);
      const data = alignSeries(answers, width);
      // A new plot when what is charted changes; otherwise its data only, so the cursor stays.
      const shape = `${members.map((p) => p.name)}|${window.innerWidth < 600}`;
      if (!chart.plot || chart.plot.zavaz3Shape !== shape) {
        if (chart.plot) chart.plot.destroy();
        chart.plot = makePlot(members, data);
        chart.plot.zavaz3Shape = shape;
      } else {
        chart.plot.setData(data);
      }
      const count = first.columns.length;
      chart.loads += 1;
      Object.assign(chart.info, {points: count, parameter: chart.selection, range: chart.range,
                                 from: first.from, to: first.to, loads: chart.loads,
                                 zoomed: !!chart.zoom, plot: chart.plot, columns: first.columns});
      box.dataset.points = String(count);
      box.dataset.loads = String(chart.loads);
      box.dataset.parameter = chart.selection;
      box.dataset.range = chart.range;
      box.setAttribute('aria-label', chartLabel(members));
      const records = answers.reduce((n, a) => n + a.columns.reduce((k, c) => k + c[3], 0), 0)
          / answers.length;
      $('chart-status').textContent = count
          ? `${records} records in ${count} columns, ${utcText(first.from, false)} – ${utcText(first.to, false)} UTC`
          : 'No record in this range.';
      setChartState(count ? 'ready' : 'empty', count ? null : 'No record in this range');
    } catch (error) {
      if (error.name === 'AbortError') return;
      if (chart.loading === loading) chart.loading = null;
      console.warn('series', error);
      // A chart drawn before stays; the next record or reconnection tries again.
      if (!chart.plot) setChartState('error', 'The history could not be read');
      $('chart-status').textContent = chart.plot
          ? 'The history could not be read again: the chart shows what was read before.'
          : 'The history could not be read.';
    }
  }

  // A new record: reload the history of a range that ends now, at most every few seconds.
  function chartFollow() {
    if (chart.zoom || chart.refreshTimer) return;
    const wait = Math.max(0, chart.lastLoad + CHART_REFRESH_MS - Date.now());
    chart.refreshTimer = setTimeout(() => {
      chart.refreshTimer = null;
      if (!chart.zoom) loadChart();
    }, wait);
  }

  function saveChoice() {
    const hash = `#chart=${encodeURIComponent(chart.selection ?? '')}&range=${chart.range}`;
    if (location.hash !== hash) history.replaceState(null, '', hash);
  }

  function selectChart(selection) {
    chart.selection = selection;
    chart.zoom = null;
    $('parameter-picker').value = selection;
    saveChoice();
    loadChart();
  }

  function selectRange(range) {
    chart.range = range;
    chart.zoom = null;
    for (const button of document.querySelectorAll('[data-range]'))
      button.setAttribute('aria-pressed', String(button.dataset.range === range));
    saveChoice();
    loadChart();
    loadAlarms();
  }

  function readChoice() {
    const params = new URLSearchParams(location.hash.slice(1));
    if (params.get('chart')) chart.selection = params.get('chart');
    const range = params.get('range');
    if (range in RANGES) chart.range = range;
    for (const button of document.querySelectorAll('[data-range]'))
      button.setAttribute('aria-pressed', String(button.dataset.range === chart.range));
  }

  // ---- alarms --------------------------------------------------------------------------------

  const alarmMs = (a) => a.ms ?? timeMs(a.time);
  // One change told live and then by the history: the history numbers the records of its range,
  // not those of the run, and keeps their times to the second; the second, the parameter, the
  // level and the value tell the change in both (and across restarts of the server).
  const alarmId = (a) => `${Math.floor(alarmMs(a) / 1000)}|${a.key}|${a.level}|${a.csv}`;

  function alarmItem(a) {
    const li = element('li');
    li.dataset.number = String(a.number);
    li.dataset.key = a.key;
    li.dataset.level = a.level;
    const badge = element('span', `level badge ${a.level}`, LEVEL_WORDS[a.level] || a.level);
    const value = [a.csv, state.byKey.get(a.key)?.unit, a.word ? `(${a.word})` : '']
        .filter(Boolean).join(' ');
    const what = element('span', 'what', `${a.parameter} ${value}`);
    const ms = alarmMs(a);
    const when = element('time', 'when', utcText(ms));
    if (ms != null) when.setAttribute('datetime', new Date(ms).toISOString());
    const why = a.level === 'ok' ? 'back within limits' : a.reason;
    const detail = element('span', 'detail',
                           [`record ${a.number}`, why, a.limit ? `limit ${a.limit}` : '']
                               .filter(Boolean).join(' · '));
    li.append(badge, what, when, detail);
    return li;
  }

  function showAlarms() {
    const list = $('alarm-list');
    list.replaceChildren(...state.alarms.slice(0, ALARMS_SHOWN).map(alarmItem));
    $('alarms-empty').hidden = state.alarms.length > 0;
    const n = state.alarms.length;
    $('alarm-count').textContent = n > ALARMS_SHOWN ? `(newest ${ALARMS_SHOWN} of ${n})`
        : n ? `(${n})` : '';
  }

  async function loadAlarms() {
    const from = rangeFrom();
    try {
      const answer = await getJson(`/api/alarms?${query({from})}`);
      const alarms = (answer.alarms || []).slice().reverse();
      // Live alarms that came while the list was asked for stay; those of another range go.
      const seen = new Set(alarms.map(alarmId));
      const newest = alarms.length ? Math.floor(alarmMs(alarms[0]) / 1000) * 1000 : -Infinity;
      const since = Math.max(newest, from ?? -Infinity);
      const newer = state.alarms.filter((a) => a.live && !seen.has(alarmId(a)) &&
                                              alarmMs(a) >= since);
      state.alarms = [...newer, ...alarms];
      state.alarmSeen = new Set(state.alarms.map(alarmId));
      showAlarms();
    } catch (error) {
      console.warn('alarms', error);
    }
  }

  function addLiveAlarm(a) {
    const id = alarmId(a);
    if (state.alarmSeen.has(id)) return;
    state.alarmSeen.add(id);
    a.live = true;
    state.alarms.unshift(a);
    showAlarms();
    $('alarm-list').firstElementChild?.classList.add('fresh');
  }

  // ---- the camera picture --------------------------------------------------------------------

  function loadPicture() {
    const next = new Image();
    next.onload = () => {
      $('picture').src = next.src;
      $('picture-card').hidden = false;
    };
    next.onerror = () => { $('picture-card').hidden = true; };
    next.src = `/picture.jpg?t=${Date.now()}`;
  }

  // ---- start ---------------------------------------------------------------------------------

  function watchSize() {
    let width = $('chart').clientWidth;
    let timer = null;
    new ResizeObserver(() => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        const now = $('chart').clientWidth;
        if (!chart.plot || Math.abs(now - width) < 8) return;
        chart.plot.setSize(chartSize());
        // Columns follow the width: load again when it changed much.
        if (Math.abs(now - width) > width * 0.2) loadChart();
        width = now;
      }, 200);
    }).observe($('chart'));
  }

  async function start() {
    readChoice();
    document.body.dataset.events = 'connecting';
    $('parameter-picker').addEventListener('change', (e) => selectChart(e.target.value));
    for (const button of document.querySelectorAll('[data-range]'))
      button.addEventListener('click', () => selectRange(button.dataset.range));
    connect();
    setInterval(showAge, 1000);
    setInterval(watchdog, 5000);
    loadPicture();
    setInterval(loadPicture, PICTURE_RELOAD_MS);
    // The chart takes its colours when it is made: a new one when the system's scheme turns.
    matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
      if (chart.plot) chart.plot.zavaz3Shape = null;
      loadChart();
    });
    await Promise.all([loadParameters(), fetchLatest().catch(() => {})]);
    state.ready = true;
    saveChoice();
    loadChart();
    loadAlarms();
    watchSize();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
