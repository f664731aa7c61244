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
import {
  el, emptyRow, formatEnergy, pagedList, readPage, signedEnergy, wallTimeNode, writeListQuery,
} from "/shared/static/js/ui.js";

const PAGE_SIZE = 20;
const PERIODS = new Set([7, 30, 0]);
const DEFAULT_DAYS = 7;

const root = document.querySelector("[data-energy-page]");

// A signed change: "+1.0" or "-2.0", coloured by its class.
function amountCell(tenths) {
  const n = Math.trunc(Number(tenths) || 0);
  const cell = el("td", "energy-ledger__amount");
  const value = el("span", `energy-amount energy-amount--${n < 0 ? "out" : "in"}`, signedEnergy(n));
  cell.append(value);
  return cell;
}

function readQuery() {
  const params = new URLSearchParams(window.location.search);
  const days = params.has("days") ? Math.trunc(Number(params.get("days"))) : DEFAULT_DAYS;
  return {
    days: PERIODS.has(days) ? days : DEFAULT_DAYS,
    page: readPage(params),
  };
}

// The default period stays out of the address; "all days" (0) does not.
function writeQuery({ days, page }, replace) {
  writeListQuery({ days: days === DEFAULT_DAYS ? null : days }, page, replace);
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

  let state = readQuery();
  let totalPages = 0;
  let request = 0;
  const showPager = pagedList(pager, (step) => {
    go({ days: state.days, page: state.page + step }, { focus: true });
  });

  const messageRow = (text) => emptyRow(text, 4, "energy-ledger__empty");

  function logRow(item) {
    const row = el("tr");
    row.setAttribute("data-ledger-row", String(item.id));
    const time = el("td", "energy-ledger__time");
    time.append(wallTimeNode(item.created_at));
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
    showPager(state.page, totalPages);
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
