// Back office: profile review (/admin/audits).
//
// Reads GET /api/admin/audits?type=&status=&page=&page_size= (the status is
// pending unless chosen otherwise) and builds the rows with textContent
// only: names, requested names and signatures are members' text. A
// requested avatar is shown as a picture only when its address is under
// /uploads/avatars/; anything else is shown as text. The filters and the
// page are kept in the address with history.pushState, so back and forward
// step through what was looked at.
// Pending rows offer 通过 (POST /api/admin/audits/:id/approve) and 拒绝,
// which asks for an optional reason (at most 500 characters) in
// #audit-reject-dialog before POST /api/admin/audits/:id/reject {reason}.
// The API's refusals (该用户名已被其他用户占用，审批失败, 该审核记录已处理)
// are shown as they come; the page is read again after each decision.
// When the list itself is refused (权限不足) the message takes the table's
// place.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { el, emptyRow, pagedList, positiveId, readPage, wallTime, wallTimeNode, writeListQuery } from "/shared/static/js/ui.js";

const PAGE_SIZE = 20;
const REASON_MAX = 500;
const DEFAULT_STATUS = "pending";
const TYPES = new Set(["username", "avatar", "bio"]);
const STATUSES = new Set(["pending", "approved", "rejected"]);
const AVATAR_PATH = /^\/uploads\/avatars\/[\w.-]+$/;

const root = document.querySelector("[data-admin-audits]");

function readQuery() {
  const params = new URLSearchParams(window.location.search);
  const type = params.get("type") || "";
  const status = params.get("status") || "";
  return {
    type: TYPES.has(type) ? type : "",
    status: STATUSES.has(status) ? status : DEFAULT_STATUS,
    page: readPage(params),
  };
}

function writeQuery({ type, status, page }, replace) {
  writeListQuery({ type, status: status === DEFAULT_STATUS ? "" : status }, page, replace);
}

// The names the page was printed with, read from the filter's options.
function optionNames(select) {
  return new Map(Array.from(select.options).map((o) => [o.value, o.textContent.trim()]));
}

const STATUS_BADGES = { pending: "badge--warning", approved: "badge--success", rejected: "badge--danger" };

if (root) {
  const form = root.querySelector("[data-audit-filters]");
  const typeSelect = form.elements.namedItem("type");
  const statusSelect = form.elements.namedItem("status");
  const reset = root.querySelector("[data-audit-reset]");
  const errorBox = root.querySelector("[data-audit-error]");
  const results = root.querySelector("[data-audit-results]");
  const summary = root.querySelector("[data-audit-summary]");
  const table = root.querySelector("[data-audit-table]");
  const rows = root.querySelector("[data-audit-rows]");
  const pager = root.querySelector("[data-audit-pager]");
  const typeNames = optionNames(typeSelect);
  const statusNames = optionNames(statusSelect);

  let state = readQuery();
  let request = 0;
  const showPager = pagedList(pager, (step) => {
    go({ ...state, page: state.page + step }, { focusSummary: true });
  });

  const messageRow = (text) => emptyRow(text, 6);

  function requested(item) {
    const cell = el("td", "admin-audits__value");
    const value = String(item.new_value ?? "");
    if (item.audit_type === "avatar" && AVATAR_PATH.test(value)) {
      const link = el("a", "admin-audits__avatar-link");
      link.href = value;
      link.target = "_blank";
      link.rel = "noopener";
      const img = el("img", "admin-audits__avatar");
      img.src = value;
      img.alt = `${item.current_username || "成员"} 申请的新头像`;
      img.width = 64;
      img.height = 64;
      img.loading = "lazy";
      link.append(img);
      cell.append(link);
    } else if (value) {
      cell.append(el("p", `admin-audits__text${item.audit_type === "username" ? " admin-audits__text--name" : ""}`, value));
    } else {
      cell.append(el("span", "muted", item.audit_type === "bio" ? "（清空个性签名）" : "—"));
    }
    return cell;
  }

  function auditRow(item) {
    const row = el("tr");
    row.setAttribute("data-audit-row", String(item.id));

    const member = el("td", "admin-audits__member");
    const uid = positiveId(item.user_id);
    const name = item.current_username || (uid ? `成员 #${uid}` : "—");
    if (uid) {
      const link = el("a", "", name);
      link.href = `/space/${uid}`;
      link.target = "_blank";
      link.rel = "noopener";
      member.append(link);
    } else {
      member.textContent = name;
    }

    const type = el("td", "admin-audits__type");
    type.append(el("span", "badge badge--muted", typeNames.get(item.audit_type) || item.audit_type || "—"));

    const time = el("td", "admin-audits__time");
    time.append(wallTimeNode(item.created_at));

    const status = el("td", "admin-audits__status");
    status.append(el("span", `badge ${STATUS_BADGES[item.status] || "badge--muted"}`,
      statusNames.get(item.status) || item.status || "—"));
    if (item.status !== "pending") {
      if (item.reviewer_name) status.append(el("p", "admin-audits__note", `审核人：${item.reviewer_name}`));
      if (wallTime(item.updated_at)) {
        const when = el("p", "admin-audits__note", "处理于 ");
        when.append(wallTimeNode(item.updated_at));
        status.append(when);
      }
    }
    if (item.reject_reason) status.append(el("p", "admin-audits__note admin-audits__reason", `理由：${item.reject_reason}`));

    const actions = el("td", "table__actions");
    if (item.status === "pending") {
      const label = `${name} 的${typeNames.get(item.audit_type) || ""}修改`;
      const approve = el("button", "btn btn--sm btn--primary", "通过");
      approve.type = "button";
      approve.setAttribute("data-audit-approve", String(item.id));
      approve.setAttribute("aria-label", `通过${label}`);
      const reject = el("button", "btn btn--sm btn--outline-danger", "拒绝");
      reject.type = "button";
      reject.setAttribute("data-audit-reject", String(item.id));
      reject.setAttribute("aria-label", `拒绝${label}`);
      reject.auditLabel = label;
      actions.append(approve, reject);
    } else {
      actions.append(el("span", "muted", "—"));
    }

    row.append(member, type, requested(item), time, status, actions);
    return row;
  }

  function showRefusal(message) {
    errorBox.textContent = message;
    errorBox.hidden = false;
    results.hidden = true;
  }

  function describe() {
    const parts = [];
    if (state.type) parts.push(`类型“${typeNames.get(state.type)}”`);
    parts.push(`状态“${statusNames.get(state.status)}”`);
    return parts.join("，");
  }

  async function load({ focusSummary = false } = {}) {
    const mine = ++request;
    typeSelect.value = state.type;
    statusSelect.value = state.status;
    reset.hidden = !state.type && state.status === DEFAULT_STATUS;
    table.setAttribute("aria-busy", "true");
    const result = await api("GET", "/api/admin/audits", {
      type: state.type || undefined, status: state.status, page: state.page, page_size: PAGE_SIZE,
    }, { silent: true });
    if (mine !== request) return;
    table.setAttribute("aria-busy", "false");

    if (!result.success) {
      if (result.status === 401 || result.status === 403) {
        showRefusal(result.message || "权限不足");
        return;
      }
      errorBox.hidden = true;
      results.hidden = false;
      summary.textContent = "";
      rows.replaceChildren(messageRow(result.message || "审核记录加载失败，请稍后重试"));
      pager.hidden = true;
      return;
    }
    errorBox.hidden = true;
    results.hidden = false;

    const data = result.data || {};
    const items = Array.isArray(data.items) ? data.items : [];
    const total = Number(data.total) || 0;
    const totalPages = Number(data.total_pages) || Math.ceil(total / PAGE_SIZE);
    state.page = Number(data.page) || state.page;

    if (items.length === 0 && total > 0 && state.page > 1) {
      // the page emptied (decided rows, or an old link): the last one instead
      state.page = Math.max(1, totalPages);
      writeQuery(state, true);
      load({ focusSummary });
      return;
    }

    summary.textContent = `共 ${total} 条审核记录，${describe()}`;
    rows.replaceChildren(...(items.length
      ? items.map(auditRow)
      : [messageRow(state.status === DEFAULT_STATUS && !state.type ? "没有待审核的修改" : "没有符合条件的审核记录")]));

    showPager(state.page, totalPages);
    if (focusSummary) summary.focus();
  }

  function go(nextState, options) {
    state = nextState;
    writeQuery(state, false);
    load(options);
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    go({ type: typeSelect.value, status: statusSelect.value || DEFAULT_STATUS, page: 1 });
  });
  reset.addEventListener("click", () => {
    go({ type: "", status: DEFAULT_STATUS, page: 1 });
    typeSelect.focus();
  });
  window.addEventListener("popstate", () => {
    state = readQuery();
    load();
  });
  summary.tabIndex = -1;

  // ---- deciding ----

  async function decide(id, action, body, busyControl) {
    setBusy(busyControl, true);
    const result = await api("POST", `/api/admin/audits/${encodeURIComponent(id)}/${action}`, body);
    setBusy(busyControl, false);
    if (!result.success) {
      // api() has shown the message; a row another reviewer decided is read again
      if (result.status === 400 || result.status === 404) await load();
      return false;
    }
    toast(result.message || (action === "approve" ? "审核通过" : "已拒绝"), "success");
    await load();
    return true;
  }

  const dialog = document.getElementById("audit-reject-dialog");
  const rejectForm = dialog.querySelector("[data-reject-form]");
  const rejectText = dialog.querySelector("[data-reject-text]");
  const reason = rejectForm.elements.namedItem("reason");
  const reasonError = dialog.querySelector("[data-reject-error]");
  const confirmButton = dialog.querySelector("[data-reject-confirm]");
  let pending = null;

  function setReasonError(message) {
    reasonError.textContent = message;
    if (message) reason.setAttribute("aria-invalid", "true");
    else reason.removeAttribute("aria-invalid");
  }

  dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
  dialog.addEventListener("close", () => {
    const trigger = pending?.trigger;
    pending = null;
    if (trigger?.isConnected) trigger.focus();
    else summary.focus();
  });
  reason.addEventListener("input", () => setReasonError(""));
  rejectForm.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!pending || confirmButton.disabled) return;
    const text = reason.value.trim();
    if (Array.from(text).length > REASON_MAX) {
      setReasonError(`理由不能超过 ${REASON_MAX} 个字`);
      reason.focus();
      return;
    }
    if (await decide(pending.id, "reject", { reason: text }, confirmButton)) dialog.close();
  });

  rows.addEventListener("click", (event) => {
    const approve = event.target.closest("[data-audit-approve]");
    if (approve) {
      decide(approve.getAttribute("data-audit-approve"), "approve", undefined, approve);
      return;
    }
    const reject = event.target.closest("[data-audit-reject]");
    if (!reject) return;
    const id = reject.getAttribute("data-audit-reject");
    if (typeof dialog.showModal !== "function") {
      const text = window.prompt("拒绝理由（选填）", "");
      if (text !== null) decide(id, "reject", { reason: text.trim() }, reject);
      return;
    }
    pending = { id, trigger: reject };
    rejectText.textContent = `拒绝${reject.auditLabel || "这项修改"}后，成员的资料保持不变。`;
    reason.value = "";
    setReasonError("");
    dialog.showModal();
    reason.focus();
  });

  writeQuery(state, true);
  load();
}
