// Personal settings of Tessel 2026: the energy page (/settings/energy).
//
// Energy is kept in tenths (10 = 1.0) and shown with one decimal.
// GET /api/energy/info gives the balance and today's energising experience
// against its daily cap; GET /api/energy/logs?days=&page=&page_size= gives
// the ledger, newest first. Its rows are members' and staff's text, so they
// are built with textContent only. The period (7, 30 or 0 = all days) and
// the page are kept in the address with history.pushState, so back and
// forward step through what was looked at.
import { api } from "/shared/static/js/app.js";

const PAGE_SIZE = 20;
const PERIODS = new Set([7, 30, 0]);
const DEFAULT_DAYS = 7;

const root = document.querySelector("[data-energy-page]");

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// Tenths as "12.3", the sign in front of the whole.
function formatEnergy(tenths) {
  const n = Math.trunc(Number(tenths) || 0);
  const abs = Math.abs(n);
  return `${n < 0 ? "-" : ""}${Math.floor(abs / 10)}.${abs % 10}`;
}

// A signed change: "+1.0" or "-2.0", coloured by its class.
function amountCell(tenths) {
  const n = Math.trunc(Number(tenths) || 0);
  const cell = el("td", "energy-ledger__amount");
  const value = el("span", `energy-amount energy-amount--${n < 0 ? "out" : "in"}`,
    `${n < 0 ? "" : "+"}${formatEnergy(n)}`);
  cell.append(value);
  return cell;
}

// The wall time the server wrote (the site's time zone).
function timeNode(iso) {
  const time = el("time");
  const match = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})/.exec(String(iso ?? ""));
  if (!match) return time;
  time.dateTime = iso;
  time.textContent = `${match[1]} ${match[2]}`;
  return time;
}

function readQuery() {
  const params = new URLSearchParams(window.location.search);
  const days = params.has("days") ? Math.trunc(Number(params.get("days"))) : DEFAULT_DAYS;
  return {
    days: PERIODS.has(days) ? days : DEFAULT_DAYS,
    page: Math.max(1, Math.trunc(Number(params.get("page"))) || 1),
  };
}

function writeQuery({ days, page }, replace) {
  const params = new URLSearchParams();
  if (days !== DEFAULT_DAYS) params.set("days", String(days));
  if (page > 1) params.set("page", String(page));
  const query = params.toString();
  const url = `${window.location.pathname}${query ? `?${query}` : ""}`;
  if (replace) window.history.replaceState(null, "", url);
  else window.history.pushState(null, "", url);
}

function periodText(days) {
  return days === 0 ? "全部" : `近 ${days} 天`;
}

function initSummary() {
  const balance = root.querySelector("[data-energy-balance]");
  const daily = root.querySelector("[data-daily-exp]");
  const cap = root.querySelector("[data-daily-cap]");
  const bar = root.querySelector("[data-daily-bar]");
  const hint = root.querySelector("[data-daily-hint]");

  api("GET", "/api/energy/info", undefined, { silent: true }).then((result) => {
    if (!result.success || !result.data) {
      daily.textContent = "—";
      hint.textContent = "暂时无法读取今日经验，请稍后刷新";
      return;
    }
    const info = result.data;
    const earned = Math.max(0, Math.trunc(Number(info.daily_energize_exp) || 0));
    const limit = Math.max(1, Math.trunc(Number(info.daily_exp_cap) || 50));
    daily.textContent = String(earned);
    cap.textContent = String(limit);
    bar.max = limit;
    bar.value = Math.min(earned, limit);
    hint.textContent = info.daily_exp_cap_reached || earned >= limit
      ? "今日经验已满，明天再来"
      : `今天还可通过赋能获得 ${limit - earned} 经验`;
    const tenths = Math.trunc(Number(info.energy) || 0);
    balance.textContent = formatEnergy(tenths);
    balance.setAttribute("data-energy", String(tenths));
    balance.parentElement.classList.toggle("is-negative", tenths < 0);
  });
}

function initLedger() {
  const periods = root.querySelector("[data-ledger-periods]");
  const summary = root.querySelector("[data-ledger-summary]");
  const table = root.querySelector("[data-ledger-table]");
  const rows = root.querySelector("[data-ledger-rows]");
  const pager = root.querySelector("[data-ledger-pager]");
  const pageInfo = pager.querySelector("[data-page-info]");
  const prev = pager.querySelector('[data-page-step="-1"]');
  const next = pager.querySelector('[data-page-step="1"]');

  let state = readQuery();
  let totalPages = 0;
  let request = 0;

  function messageRow(text) {
    const row = el("tr");
    const cell = el("td", "energy-ledger__empty", text);
    cell.colSpan = 4;
    row.append(cell);
    return row;
  }

  function logRow(item) {
    const row = el("tr");
    row.setAttribute("data-ledger-row", String(item.id));
    const time = el("td", "energy-ledger__time");
    time.append(timeNode(item.created_at));
    const type = el("td", "energy-ledger__type", item.type_name || item.type || "—");
    const desc = el("td", "energy-ledger__desc", item.description || "—");
    row.append(time, type, desc, amountCell(item.amount));
    return row;
  }

  function showPeriod() {
    for (const button of periods.querySelectorAll("[data-days]")) {
      button.setAttribute("aria-pressed", String(Number(button.getAttribute("data-days")) === state.days));
    }
  }

  async function load({ focus = false } = {}) {
    const mine = ++request;
    showPeriod();
    table.setAttribute("aria-busy", "true");
    const result = await api("GET", "/api/energy/logs",
      { days: state.days, page: state.page, page_size: PAGE_SIZE }, { silent: true });
    if (mine !== request) return;
    table.setAttribute("aria-busy", "false");

    if (!result.success) {
      summary.textContent = "";
      rows.replaceChildren(messageRow(result.message || "明细加载失败，请稍后重试"));
      pager.hidden = true;
      return;
    }
    const data = result.data || {};
    const items = Array.isArray(data.items) ? data.items : [];
    const total = Math.max(0, Number(data.total) || 0);
    totalPages = Math.max(0, Number(data.total_pages) || 0);
    state.page = Number(data.page) || state.page;

    if (items.length === 0 && total > 0 && state.page > 1) {
      // an old link past the last page: show the last one
      state.page = Math.max(1, totalPages);
      writeQuery(state, true);
      load({ focus });
      return;
    }

    summary.textContent = `${periodText(state.days)}共 ${total} 条记录`;
    rows.replaceChildren(...(items.length
      ? items.map(logRow)
      : [messageRow(state.days === 0 ? "还没有域能记录" : `${periodText(state.days)}没有域能变动`)]));
    pager.hidden = totalPages <= 1;
    pageInfo.textContent = `第 ${state.page} / ${Math.max(totalPages, 1)} 页`;
    prev.disabled = state.page <= 1;
    next.disabled = state.page >= totalPages;
    if (focus) summary.focus();
  }

  function go(nextState, options) {
    state = nextState;
    writeQuery(state, false);
    load(options);
  }

  periods.addEventListener("click", (event) => {
    const button = event.target.closest("[data-days]");
    if (!button) return;
    const days = Number(button.getAttribute("data-days"));
    if (days === state.days && state.page === 1) return;
    go({ days, page: 1 });
  });
  pager.addEventListener("click", (event) => {
    const button = event.target.closest("[data-page-step]");
    if (!button || button.disabled) return;
    go({ days: state.days, page: state.page + Number(button.getAttribute("data-page-step")) }, { focus: true });
  });
  window.addEventListener("popstate", () => {
    state = readQuery();
    load();
  });

  writeQuery(state, true);
  load();
}

if (root) {
  initSummary();
  initLedger();
}
