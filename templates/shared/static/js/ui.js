// Page-building helpers shared by the theme's and the back office's scripts.
//
// Page scripts import from "/shared/static/js/ui.js"; like app.js, the
// layouts map that specifier to the versioned URL with an import map. The
// requests, toasts and data-attribute behaviours stay in app.js; what is
// here builds DOM from members' text (always as text, never as markup),
// formats numbers and times as the server prints them, and keeps a list's
// filter and page in the address.
//
// Exports:
//   el(tag, className, text)  a new element; text is set with textContent.
//   positiveId(value)         value as a positive safe integer, or 0 (ids
//                             fit for a URL).
//   charCount(text)           length in characters (code points), as the
//                             server counts limits.
//   formatCount(value)        a count as the server prints it: 1.2万, 3.4亿.
//   formatEnergy(tenths)      energy (kept in tenths) as "12.3", "-0.5".
//   signedEnergy(tenths)      the same with "+" in front of a gain.
//   wallTime(iso)             "YYYY-MM-DD HH:MM" of a timestamp, or "".
//   wallTimeNode(iso)         a <time> showing wallTime(iso).
//   emptyRow(text, columns, className)
//                             a table row with one cell spanning the table,
//                             for "nothing here" and load failures.
//   pagedList(pager, onStep)  wires a 上一页 / 下一页 pager; returns
//                             show(page, totalPages).
//   readPage(params)          the page number of URLSearchParams, at least 1.
//   writeListQuery(filters, page, replace)
//                             puts a list's filters and page into the address.
//   followButton(button, options)
//                             the 关注 / 已关注 / 互相关注 toggle of a member.

import { api, toast, setBusy } from "/shared/static/js/app.js";

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function positiveId(value) {
  const n = Number(value);
  return Number.isSafeInteger(n) && n > 0 ? n : 0;
}

export function charCount(text) {
  return Array.from(String(text ?? "")).length;
}

// The counts as the server prints them (formatCount): 1.2万 from ten thousand.
export function formatCount(value) {
  const n = Math.max(0, Math.trunc(Number(value) || 0));
  if (n < 10000) return String(n);
  if (n > 99999999) return `${(n / 1e8).toFixed(1)}亿`;
  return `${(n / 1e4).toFixed(1)}万`;
}

// Tenths as "12.3", with the sign in front of the whole ("-0.5", not "0.-5").
export function formatEnergy(tenths) {
  const n = Math.trunc(Number(tenths) || 0);
  const abs = Math.abs(n);
  return `${n < 0 ? "-" : ""}${Math.floor(abs / 10)}.${abs % 10}`;
}

// A change of energy: "+1.0" or "-2.0".
export function signedEnergy(tenths) {
  const n = Math.trunc(Number(tenths) || 0);
  return `${n < 0 ? "" : "+"}${formatEnergy(n)}`;
}

// Absolute times read as the server prints them: the wall time of the
// timestamp itself, in the site's time zone, not the browser's.
export function wallTime(iso) {
  const match = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})/.exec(String(iso ?? ""));
  return match ? `${match[1]} ${match[2]}` : "";
}

// A timestamp as the value of a datetime attribute: HTML allows at most
// milliseconds, while the API's times carry the database's microseconds.
export function htmlDateTime(iso) {
  return String(iso ?? "").replace(/(:\d\d\.\d{3})\d+/g, "$1");
}

// An empty <time> when the timestamp cannot be read.
export function wallTimeNode(iso) {
  const time = el("time");
  const text = wallTime(iso);
  if (!text) return time;
  time.dateTime = htmlDateTime(iso);
  time.textContent = text;
  return time;
}

export function emptyRow(text, columns, className = "table__empty") {
  const row = el("tr");
  const cell = el("td", className, text);
  cell.colSpan = columns;
  row.append(cell);
  return row;
}

// `pager` holds [data-page-info] and the buttons [data-page-step="-1"] and
// [data-page-step="1"]; a click on an enabled one calls onStep(-1 or 1).
// The returned show() hides the pager while one page holds everything.
export function pagedList(pager, onStep) {
  const info = pager.querySelector("[data-page-info]");
  const prev = pager.querySelector('[data-page-step="-1"]');
  const next = pager.querySelector('[data-page-step="1"]');
  pager.addEventListener("click", (event) => {
    const button = event.target.closest("[data-page-step]");
    if (!button || button.disabled) return;
    onStep(Number(button.getAttribute("data-page-step")));
  });
  return (page, totalPages) => {
    pager.hidden = totalPages <= 1;
    info.textContent = `第 ${page} / ${Math.max(totalPages, 1)} 页`;
    prev.disabled = page <= 1;
    next.disabled = page >= totalPages;
  };
}

export function readPage(params) {
  return Math.max(1, Math.trunc(Number(params.get("page"))) || 1);
}

// Filters whose value is null, undefined or "" are left out, and so is the
// first page, so an untouched list keeps its plain address. replace rewrites
// the current history entry; otherwise one is pushed, so back and forward
// step through what was looked at.
export function writeListQuery(filters, page, replace) {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(filters)) {
    if (value !== null && value !== undefined && value !== "") params.set(name, String(value));
  }
  if (page > 1) params.set("page", String(page));
  const query = params.toString();
  const url = `${window.location.pathname}${query ? `?${query}` : ""}`;
  if (replace) window.history.replaceState(null, "", url);
  else window.history.pushState(null, "", url);
}

function followLabel(status) {
  if (status.i_follow && status.they_follow) return "互相关注";
  return status.i_follow ? "已关注" : "关注";
}

// `button` carries data-follow-uid. Its state is read from
// GET /api/users/:uid/follow-status; a click posts /api/users/:uid/follow,
// which toggles. options.followedText is the toast after following;
// options.onFollow(data) sees the answer's data after each toggle.
export function followButton(button, { followedText = "关注成功", onFollow } = {}) {
  const uid = button.getAttribute("data-follow-uid");
  const url = `/api/users/${encodeURIComponent(uid)}`;

  function show(status) {
    button.textContent = followLabel(status);
    button.setAttribute("aria-pressed", String(Boolean(status.i_follow)));
    button.classList.toggle("is-mutual", Boolean(status.i_follow && status.they_follow));
    button.hidden = false;
  }

  button.addEventListener("click", async () => {
    setBusy(button, true);
    const result = await api("POST", `${url}/follow`);
    setBusy(button, false);
    if (!result.success || !result.data) return;
    const status = result.data.status || { i_follow: Boolean(result.data.is_following), they_follow: false };
    show(status);
    onFollow?.(result.data);
    toast(result.message || (status.i_follow ? followedText : "已取消关注"), "success");
  });

  api("GET", `${url}/follow-status`, undefined, { silent: true }).then((result) => {
    show(result.success && result.data ? result.data : { i_follow: false, they_follow: false });
  });
}
