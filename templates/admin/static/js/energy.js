// Back office: energy administration (/admin/energy, /admin/energy/logs,
// /admin/energy/fund-logs).
//
// Energy is kept in tenths everywhere (10 = 1.0) and shown with one
// decimal; staff type amounts in whole units ("1.5"), which are turned into
// tenths (15) here.
//
// [data-energy-admin]: the adjustment form. Member ids ("3, 4, 5") must all
// be positive integers, the amount a non-zero number with at most one
// decimal, the description 1 to 500 characters; each problem is shown
// under its field. #adjust-dialog then shows what will happen and, once
// confirmed, POST /api/admin/energy/adjust {user_ids, amount, description,
// mode} is sent; the fund's balance is read again from
// GET /api/admin/energy/fund-balance.
//
// [data-energy-log]: a ledger ("member" or "fund"), read from its
// data-log-url with type, page and page_size; rows are members' and
// staff's text, so they are built with textContent only. The type and page
// are kept in the address with history.pushState. When the API refuses
// (401, 403) its message takes the table's place and nothing more is asked.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import {
  el, charCount, emptyRow, formatEnergy, pagedList, positiveId, readPage, signedEnergy,
  wallTimeNode, writeListQuery,
} from "/shared/static/js/ui.js";

const PAGE_SIZE = 20;
const DESCRIPTION_MAX = 500;
const MODE_NAMES = { admin_transfer: "从公户转出", system_operation: "系统操作" };

// ---- the fund's balance ----

async function refreshFund(nodes) {
  if (nodes.length === 0) return;
  const result = await api("GET", "/api/admin/energy/fund-balance", undefined, { silent: true });
  if (!result.success || !result.data) return;
  const balance = Math.trunc(Number(result.data.balance) || 0);
  for (const node of nodes) {
    node.textContent = formatEnergy(balance);
    node.setAttribute("data-balance", String(balance));
  }
}

// ---- the adjustment form ----

// "3, 4，5 6" -> { ids: [3, 4, 5, 6] } or { error }.
function parseUserIds(text) {
  const parts = String(text).split(/[\s,，、;；]+/).filter(Boolean);
  if (parts.length === 0) return { error: "请填写要调整的成员 ID" };
  const ids = [];
  for (const part of parts) {
    const id = /^\d+$/.test(part) ? positiveId(part) : 0;
    if (!id) return { error: `“${part}”不是有效的成员 ID：请填写正整数，多个 ID 用逗号或空格分隔` };
    if (!ids.includes(id)) ids.push(id);
  }
  return { ids };
}

// "1.5" -> { tenths: 15 }, "-2" -> { tenths: -20 }, or { error }.
function parseAmount(text) {
  const value = String(text).trim().replace(/^＋/, "+").replace(/^[－−]/, "-");
  if (!value) return { error: "请填写每人调整的数量" };
  const match = /^([+-]?)(\d+)(?:\.(\d))?$/.exec(value);
  if (!match) return { error: "数量须为数字，最多一位小数，例如 1.5 或 -2" };
  const tenths = Number(match[2]) * 10 + Number(match[3] || 0);
  if (!Number.isSafeInteger(tenths)) return { error: "数量过大" };
  if (tenths === 0) return { error: "数量不能为 0" };
  return { tenths: match[1] === "-" ? -tenths : tenths };
}

function initAdjust(root) {
  const form = root.querySelector("[data-adjust-form]");
  const submit = form.querySelector("[data-adjust-submit]");
  const fields = {
    user_ids: form.elements.namedItem("user_ids"),
    amount: form.elements.namedItem("amount"),
    description: form.elements.namedItem("description"),
  };
  const counter = form.querySelector("[data-description-count]");
  const balanceNodes = Array.from(document.querySelectorAll("[data-fund-balance]"));
  const dialog = document.getElementById("adjust-dialog");
  const summary = dialog.querySelector("[data-adjust-summary]");
  const confirmButton = dialog.querySelector("[data-adjust-confirm]");
  let pending = null;

  function setError(name, message) {
    const field = fields[name];
    const error = form.querySelector(`[data-error-for="${name}"]`);
    error.textContent = message || "";
    if (message) field.setAttribute("aria-invalid", "true");
    else field.removeAttribute("aria-invalid");
    field.closest(".field")?.classList.toggle("field--invalid", Boolean(message));
  }

  function showCount() {
    const n = charCount(fields.description.value);
    counter.textContent = `${n} / ${DESCRIPTION_MAX}`;
    counter.classList.toggle("is-over", n > DESCRIPTION_MAX);
  }

  function fundBalance() {
    const node = balanceNodes[0];
    return node ? Number(node.getAttribute("data-balance")) : NaN;
  }

  // The request body, or null after showing what is wrong.
  function read() {
    const users = parseUserIds(fields.user_ids.value);
    const amount = parseAmount(fields.amount.value);
    const description = fields.description.value.trim();
    const mode = form.querySelector('input[name="mode"]:checked')?.value || "admin_transfer";
    let descriptionError = "";
    if (!description) descriptionError = "请填写说明，成员会在域能明细中看到它";
    else if (charCount(description) > DESCRIPTION_MAX) descriptionError = `说明不能超过 ${DESCRIPTION_MAX} 个字`;
    let amountError = amount.error || "";
    if (!amountError && !users.error && mode === "admin_transfer" && amount.tenths > 0) {
      const balance = fundBalance();
      if (Number.isFinite(balance) && amount.tenths * users.ids.length > balance) {
        amountError = `公户余额不足：共需 ${formatEnergy(amount.tenths * users.ids.length)}，公户现有 ${formatEnergy(balance)}`;
      }
    }
    setError("user_ids", users.error);
    setError("amount", amountError);
    setError("description", descriptionError);
    const first = [["user_ids", users.error], ["amount", amountError], ["description", descriptionError]]
      .find(([, message]) => message);
    if (first) {
      fields[first[0]].focus();
      return null;
    }
    return { user_ids: users.ids, amount: amount.tenths, description, mode };
  }

  function describe(body) {
    const rows = [
      ["成员", body.user_ids.map((id) => `#${id}`).join("、")],
      ["每人变动", signedEnergy(body.amount)],
      ["合计", `${signedEnergy(body.amount * body.user_ids.length)}（${body.user_ids.length} 人）`],
      ["方式", MODE_NAMES[body.mode] || body.mode],
      ["说明", body.description],
    ];
    summary.replaceChildren();
    for (const [term, value] of rows) {
      const row = el("div", "energy-confirm__row");
      const amount = term === "每人变动" || term === "合计";
      const dd = el("dd", amount ? `energy-amount energy-amount--${body.amount < 0 ? "out" : "in"}` : "", value);
      row.append(el("dt", "", term), dd);
      summary.append(row);
    }
  }

  async function send(body) {
    setBusy(confirmButton, true);
    const result = await api("POST", "/api/admin/energy/adjust", body);
    setBusy(confirmButton, false);
    if (!result.success) return false; // api() has shown the message
    toast(result.message || "域能调整成功", "success");
    fields.user_ids.value = "";
    fields.amount.value = "";
    fields.description.value = "";
    showCount();
    await refreshFund(balanceNodes);
    return true;
  }

  fields.description.addEventListener("input", showCount);
  for (const name of Object.keys(fields)) {
    fields[name].addEventListener("input", () => {
      if (fields[name].hasAttribute("aria-invalid")) setError(name, "");
    });
  }
  form.addEventListener("reset", () => {
    for (const name of Object.keys(fields)) setError(name, "");
    window.setTimeout(showCount);
  });

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const body = read();
    if (!body) return;
    if (typeof dialog.showModal !== "function") {
      if (window.confirm("确定提交这次域能调整吗？")) await send(body);
      return;
    }
    pending = body;
    describe(body);
    dialog.showModal();
    dialog.querySelector("[data-dialog-cancel]").focus();
  });

  dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
  dialog.addEventListener("close", () => {
    pending = null;
    submit.focus();
  });
  dialog.querySelector("[data-adjust-confirm-form]").addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!pending) return;
    if (await send(pending)) dialog.close();
  });

  showCount();
}

// ---- the ledgers ----

function memberLink(id, text) {
  const uid = positiveId(id);
  if (!uid) return document.createTextNode("—");
  const link = el("a", "", text || `#${uid}`);
  link.href = `/space/${uid}`;
  link.target = "_blank";
  link.rel = "noopener";
  return link;
}

function relatedNode(item) {
  const id = positiveId(item.related_id);
  if (!id) return document.createTextNode("—");
  if (item.related_type === "post") {
    const link = el("a", "", `文章 #${id}`);
    link.href = `/posts/${id}`;
    link.target = "_blank";
    link.rel = "noopener";
    return link;
  }
  if (item.related_type === "user") return memberLink(id, `成员 #${id}`);
  return document.createTextNode(`${item.related_type || "关联"} #${id}`);
}

function readQuery() {
  const params = new URLSearchParams(window.location.search);
  return {
    type: (params.get("type") || "").trim(),
    page: readPage(params),
  };
}

function writeQuery({ type, page }, replace) {
  writeListQuery({ type }, page, replace);
}

function initLog(root) {
  const fund = root.getAttribute("data-energy-log") === "fund";
  const url = root.getAttribute("data-log-url");
  const form = root.querySelector("[data-log-filter]");
  const select = form.elements.namedItem("type");
  const reset = root.querySelector("[data-log-reset]");
  const errorBox = root.querySelector("[data-log-error]");
  const results = root.querySelector("[data-log-results]");
  const summary = root.querySelector("[data-log-summary]");
  const table = root.querySelector("[data-log-table]");
  const rows = root.querySelector("[data-log-rows]");
  const pager = root.querySelector("[data-log-pager]");
  const columns = table.querySelectorAll("thead th").length;
  const typeNames = new Map(Array.from(select.options).map((o) => [o.value, o.textContent]));

  let state = readQuery();
  let totalPages = 0;
  let request = 0;
  let refused = false;
  const showPager = pagedList(pager, (step) => {
    go({ type: state.type, page: state.page + step }, { focus: true });
  });

  const messageRow = (text) => emptyRow(text, columns);

  function cell(className, content) {
    const td = el("td", className);
    if (content instanceof Node) td.append(content);
    else td.textContent = content;
    return td;
  }

  function logRow(item) {
    const row = el("tr");
    row.setAttribute("data-log-row", String(item.id));
    const amount = Math.trunc(Number(item.amount) || 0);
    const type = el("span", "badge badge--muted", item.type_name || typeNames.get(item.type) || item.type || "—");
    const cells = [cell("table__num energy-log__id", `#${item.id}`)];
    if (!fund) cells.push(cell("energy-log__member", memberLink(item.user_id)));
    cells.push(
      cell("energy-log__type", type),
      cell("table__num", el("span", `energy-amount energy-amount--${amount < 0 ? "out" : "in"}`, signedEnergy(amount))),
      cell("energy-log__desc", item.description || "—"),
      cell("energy-log__related", relatedNode(item)),
      cell("energy-log__operator", item.operator_uid ? memberLink(item.operator_uid) : "—"),
      cell("energy-log__time", wallTimeNode(item.created_at)),
    );
    row.append(...cells);
    return row;
  }

  function showRefusal(message) {
    refused = true;
    errorBox.textContent = message;
    errorBox.hidden = false;
    results.hidden = true;
    form.hidden = true;
  }

  async function load({ focus = false } = {}) {
    if (refused) return;
    const mine = ++request;
    select.value = typeNames.has(state.type) ? state.type : "";
    reset.hidden = !state.type;
    table.setAttribute("aria-busy", "true");
    const result = await api("GET", url,
      { type: state.type || undefined, page: state.page, page_size: PAGE_SIZE }, { silent: true });
    if (mine !== request) return;
    table.setAttribute("aria-busy", "false");

    if (!result.success) {
      if (result.status === 401 || result.status === 403) {
        showRefusal(result.message || "权限不足");
        return;
      }
      summary.textContent = "";
      rows.replaceChildren(messageRow(result.message || "日志加载失败，请稍后重试"));
      pager.hidden = true;
      return;
    }
    errorBox.hidden = true;
    results.hidden = false;

    const data = result.data || {};
    const items = Array.isArray(data.items) ? data.items : [];
    const total = Math.max(0, Number(data.total) || 0);
    totalPages = Math.max(0, Number(data.total_pages) || 0);
    state.page = Number(data.page) || state.page;

    if (items.length === 0 && total > 0 && state.page > 1) {
      state.page = Math.max(1, totalPages);
      writeQuery(state, true);
      load({ focus });
      return;
    }

    const typeName = state.type ? typeNames.get(state.type) || state.type : "";
    summary.textContent = `共 ${total} 条${typeName ? `，类型“${typeName}”` : ""}`;
    rows.replaceChildren(...(items.length
      ? items.map(logRow)
      : [messageRow(state.type ? "没有这一类的记录" : (fund ? "公户还没有流水" : "还没有域能日志"))]));
    showPager(state.page, totalPages);
    if (focus) summary.focus();
  }

  function go(nextState, options) {
    state = nextState;
    writeQuery(state, false);
    load(options);
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    go({ type: select.value, page: 1 });
  });
  reset.addEventListener("click", () => {
    go({ type: "", page: 1 });
    select.focus();
  });
  window.addEventListener("popstate", () => {
    state = readQuery();
    load();
  });

  writeQuery(state, true);
  load().then(() => {
    if (fund && !refused) refreshFund(Array.from(document.querySelectorAll("[data-fund-balance]")));
  });
}

const adjustRoot = document.querySelector("[data-energy-admin]");
if (adjustRoot) initAdjust(adjustRoot);
const logRoot = document.querySelector("[data-energy-log]");
if (logRoot) initLog(logRoot);
