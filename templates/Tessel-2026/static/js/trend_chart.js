// Daily trend charts of the creator studio, drawn as inline SVG.
//
// The trends API lists only the days that have data. fillDays() turns such
// a list into one point per calendar day (missing days are 0) over a range
// of local dates; mountChart() draws the points as bars with a small axis
// and redraws when its container changes width, so labels keep their size
// on a phone. Everything is built with DOM calls (no markup strings) and
// styled by classes, so it runs under the site's CSP; colours come from
// studio.css.

const SVG_NS = "http://www.w3.org/2000/svg";
const HEIGHT = 180;
const MARGIN = { top: 14, right: 8, bottom: 26, left: 44 };
const FALLBACK_WIDTH = 600;

function pad(n) {
  return String(n).padStart(2, "0");
}

// "YYYY-MM-DD" of a Date in the browser's zone.
export function isoDay(date) {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function parseDay(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text ?? ""));
  if (!m) return null;
  const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return Number.isNaN(date.getTime()) ? null : date;
}

// The local dates from `days` days before `today` up to `today`, as the
// server counts a period ("7d" starts at midnight seven days ago).
export function periodDays(days, today = new Date()) {
  const start = new Date(today.getFullYear(), today.getMonth(), today.getDate() - days);
  return { first: isoDay(start), last: isoDay(today) };
}

// One {date, value} per day from `first` to `last` (both "YYYY-MM-DD"),
// 0 where `points` has no entry. Points outside the range widen it (the
// database may count days in another zone than the browser); malformed
// points are ignored.
export function fillDays(points, first, last) {
  const values = new Map();
  for (const point of Array.isArray(points) ? points : []) {
    if (!point || !parseDay(point.date)) continue;
    const value = Number(point.value);
    if (!Number.isFinite(value)) continue;
    values.set(point.date, (values.get(point.date) ?? 0) + value);
  }
  let from = parseDay(first);
  let to = parseDay(last);
  for (const date of values.keys()) {
    const day = parseDay(date);
    if (!from || day < from) from = day;
    if (!to || day > to) to = day;
  }
  if (!from || !to) return [];
  const out = [];
  for (const day = new Date(from); day <= to; day.setDate(day.getDate() + 1)) {
    const key = isoDay(day);
    out.push({ date: key, value: values.get(key) ?? 0 });
  }
  return out;
}

// A round upper bound for the axis: 1, 2 or 5 times a power of ten.
export function niceMax(max) {
  if (!(max > 0)) return 1;
  const step = 10 ** Math.floor(Math.log10(max));
  for (const f of [1, 2, 5, 10]) {
    if (f * step >= max) return f * step;
  }
  return 10 * step;
}

function el(name, attrs = {}, text) {
  const node = document.createElementNS(SVG_NS, name);
  for (const [key, value] of Object.entries(attrs)) node.setAttribute(key, String(value));
  if (text !== undefined) node.textContent = text;
  return node;
}

function shortDay(date) {
  return date.slice(5);
}

// What the chart says to a screen reader, and the total shown beside it.
export function summarize(series, { label, unit, format }) {
  let total = 0;
  let best = null;
  for (const point of series) {
    total += point.value;
    if (point.value > 0 && (!best || point.value > best.value)) best = point;
  }
  const range = series.length ? `${series[0].date} 至 ${series[series.length - 1].date}` : "";
  const text = best
    ? `${range}${label}共 ${format(total)} ${unit}，最多的一天是 ${best.date}（${format(best.value)} ${unit}）`
    : `${range}没有${label}数据`;
  return { total, text };
}

function draw(container, series, options) {
  const width = Math.max(240, Math.round(container.clientWidth || FALLBACK_WIDTH));
  const plotW = width - MARGIN.left - MARGIN.right;
  const plotH = HEIGHT - MARGIN.top - MARGIN.bottom;
  const max = niceMax(Math.max(0, ...series.map((p) => p.value)));
  const y = (v) => MARGIN.top + plotH - (v / max) * plotH;
  const { text } = summarize(series, options);

  const svg = el("svg", {
    class: "trend-chart",
    width,
    height: HEIGHT,
    viewBox: `0 0 ${width} ${HEIGHT}`,
    role: "img",
    "aria-label": text,
  });

  const ticks = max % 2 === 0 ? [0, max / 2, max] : [0, max];
  for (const tick of ticks) {
    const ty = y(tick);
    svg.append(el("line", { class: "trend-chart__grid", x1: MARGIN.left, x2: width - MARGIN.right, y1: ty, y2: ty }));
    svg.append(el("text", { class: "trend-chart__axis", x: MARGIN.left - 6, y: ty + 4, "text-anchor": "end" },
      options.format(tick)));
  }

  const band = series.length ? plotW / series.length : plotW;
  const barW = Math.max(1, Math.min(28, band * 0.7));
  series.forEach((point, i) => {
    if (point.value <= 0) return;
    const top = y(point.value);
    const bar = el("rect", {
      class: "trend-chart__bar",
      x: (MARGIN.left + i * band + (band - barW) / 2).toFixed(2),
      y: top.toFixed(2),
      width: barW.toFixed(2),
      height: Math.max(1, MARGIN.top + plotH - top).toFixed(2),
      rx: Math.min(3, barW / 3).toFixed(2),
    });
    bar.append(el("title", {}, `${point.date}：${options.format(point.value)} ${options.unit}`));
    svg.append(bar);
  });

  // First, middle and last day under the axis; fewer when they would touch.
  const labelled = series.length > 2 && plotW > 200
    ? [0, Math.floor((series.length - 1) / 2), series.length - 1]
    : [0, series.length - 1];
  for (const i of new Set(labelled)) {
    if (!series[i]) continue;
    const anchor = i === 0 ? "start" : i === series.length - 1 ? "end" : "middle";
    const x = i === 0 ? MARGIN.left : i === series.length - 1 ? width - MARGIN.right : MARGIN.left + (i + 0.5) * band;
    svg.append(el("text", { class: "trend-chart__axis", x, y: HEIGHT - 8, "text-anchor": anchor },
      shortDay(series[i].date)));
  }

  if (!series.some((p) => p.value > 0)) {
    svg.append(el("text", { class: "trend-chart__empty", x: MARGIN.left + plotW / 2, y: MARGIN.top + plotH / 2, "text-anchor": "middle" },
      "这段时间还没有数据"));
  }
  container.replaceChildren(svg);
}

const observed = new WeakMap();
let observer = null;

function watchWidth(container) {
  if (typeof ResizeObserver !== "function") return;
  observer ??= new ResizeObserver((entries) => {
    for (const entry of entries) {
      const state = observed.get(entry.target);
      const width = Math.round(entry.contentRect.width);
      if (!state || width === state.width || width === 0) continue;
      state.width = width;
      draw(entry.target, state.series, state.options);
    }
  });
  observer.observe(container);
}

// Draws `series` (from fillDays) into `container` and keeps it fitted to
// the container's width. options: label (e.g. "阅读"), unit ("次"),
// format (value → text; values of the energy series are tenths).
export function mountChart(container, series, options) {
  const known = observed.has(container);
  observed.set(container, { series, options, width: Math.round(container.clientWidth) });
  draw(container, series, options);
  if (!known) watchWidth(container);
}

// The points as a small table (newest first) for reading the exact numbers.
export function renderTable(container, series, { label, unit, format }) {
  const table = document.createElement("table");
  table.className = "table trend-table";
  const caption = table.createCaption();
  caption.className = "visually-hidden";
  caption.textContent = `${label}逐日数据`;
  const head = table.createTHead().insertRow();
  for (const text of ["日期", `${label}（${unit}）`]) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = text;
    head.append(th);
  }
  const body = table.createTBody();
  for (const point of [...series].reverse()) {
    const row = body.insertRow();
    row.insertCell().textContent = point.date;
    const cell = row.insertCell();
    cell.className = "trend-table__num";
    cell.textContent = format(point.value);
  }
  container.replaceChildren(table);
}
