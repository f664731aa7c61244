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
// place. The paging, the address and the refusal are list_page.js's.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { el, positiveId, readPage, wallTime, wallTimeNode } from "/shared/static/js/ui.js";
import { createListPage } from "/admin/static/js/list_page.js";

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
  const typeNames = optionNames(typeSelect);
  const statusNames = optionNames(statusSelect);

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

  function describe(state) {
    const parts = [];
    if (state.type) parts.push(`类型“${typeNames.get(state.type)}”`);
    parts.push(`状态“${statusNames.get(state.status)}”`);
    return parts.join("，");
  }

  const list = createListPage({
    root,
    hook: "audit",
    endpoint: "/api/admin/audits",
    pageSize: PAGE_SIZE,
    itemsKey: "items",
    readState: readQuery,
    filters: ({ type, status }) => ({ type, status }),
    address: ({ type, status }) => ({ type, status: status === DEFAULT_STATUS ? "" : status }),
    showFilters(state) {
      typeSelect.value = state.type;
      statusSelect.value = state.status;
      reset.hidden = !state.type && state.status === DEFAULT_STATUS;
    },
    renderRow: auditRow,
    summaryText: (total, items, state) => `共 ${total} 条审核记录，${describe(state)}`,
    emptyText: (state) =>
      (state.status === DEFAULT_STATUS && !state.type ? "没有待审核的修改" : "没有符合条件的审核记录"),
    failText: "审核记录加载失败，请稍后重试",
  });
  const { rows, summary } = list;

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    list.go({ type: typeSelect.value, status: statusSelect.value || DEFAULT_STATUS, page: 1 });
  });
  reset.addEventListener("click", () => {
    list.go({ type: "", status: DEFAULT_STATUS, page: 1 });
    typeSelect.focus();
  });

  // ---- deciding ----

  async function decide(id, action, body, busyControl) {
    setBusy(busyControl, true);
    const result = await api("POST", `/api/admin/audits/${encodeURIComponent(id)}/${action}`, body);
    setBusy(busyControl, false);
    if (!result.success) {
      // api() has shown the message; a row another reviewer decided is read again
      if (result.status === 400 || result.status === 404) await list.load();
      return false;
    }
    toast(result.message || (action === "approve" ? "审核通过" : "已拒绝"), "success");
    await list.load();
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

  list.start();
}
