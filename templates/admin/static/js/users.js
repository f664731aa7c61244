// Back office: user administration (/admin/users).
//
// Reads GET /api/admin/users?keyword=&role=&status=&page=&page_size= and
// builds the rows with textContent only: names and e-mail addresses are
// members' text. An avatar is shown as a picture only from
// /uploads/avatars/; otherwise the name's first character stands in. The
// filters and the page are kept in the address with history.pushState.
//
// Row actions, each asked in #user-action-dialog first:
//   封禁 / 解封           PUT /api/admin/users/:uid/status {status: "banned" | "active"}
//   锁定 / 解锁 (owners)  PUT /api/admin/users/:uid/status {status: "locked" | "active"}
//   强制下线              POST /api/admin/users/:uid/reset-token
// The viewer's own row (data-viewer-uid) offers none. The API's message is
// shown as it comes, on success (封禁成功, 已强制下线, ...) and on refusal
// (权限不足, 用户不存在, 该邮箱已被其他用户注册，无法解锁); after a status
// change the row is drawn again with the new status. When the list itself
// is refused its message takes the table's place. The paging, the address
// and the refusal are list_page.js's.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { el, positiveId, readPage, wallTime, wallTimeNode } from "/shared/static/js/ui.js";
import { createListPage } from "/admin/static/js/list_page.js";

const PAGE_SIZE = 20;
const ROLES = new Set(["user", "moderator", "admin", "owner"]);
const STATUSES = new Set(["active", "banned", "locked", "deleted"]);
const AVATAR_PATH = /^\/uploads\/avatars\/[\w.-]+$/;

const STATUS_BADGES = {
  active: "badge--success",
  banned: "badge--danger",
  locked: "badge--warning",
  deleted: "badge--muted",
};

// What each action sends, and how the dialog words it.
const ACTIONS = {
  ban: {
    label: "封禁",
    title: "封禁用户",
    text: (name) => `封禁后，${name} 会立即退出登录，之后只能浏览，不能发文、评论或修改资料。`,
    status: "banned",
    done: "封禁成功",
    danger: true,
  },
  unban: {
    label: "解封",
    title: "解封用户",
    text: (name) => `解封后，${name} 可以重新发文和评论；当前的登录会结束，需要重新登录一次。`,
    status: "active",
    done: "解封成功",
    danger: false,
  },
  lock: {
    label: "锁定",
    title: "锁定账号",
    text: (name) => `锁定后，${name} 将无法登录，其邮箱可以被他人重新注册。只有站长可以解锁。`,
    status: "locked",
    done: "已锁定成功",
    danger: true,
  },
  unlock: {
    label: "解锁",
    title: "解锁账号",
    text: (name) => `解锁后，${name} 的账号恢复正常，可以再次登录。如果其邮箱已被他人注册，将无法解锁。`,
    status: "active",
    done: "解锁成功",
    danger: false,
  },
  reset: {
    label: "强制下线",
    title: "强制下线",
    text: (name) => `${name} 在所有设备上的登录都会立即结束，账号本身不受影响。`,
    status: null,
    done: "已强制下线",
    danger: true,
  },
};

// The actions a row offers, by the account's status.
function actionsFor(status, isOwner) {
  const list = [];
  if (status === "active") list.push("ban");
  if (status === "banned") list.push("unban");
  if (isOwner && (status === "active" || status === "banned")) list.push("lock");
  if (isOwner && status === "locked") list.push("unlock");
  if (status === "active" || status === "banned") list.push("reset");
  return list;
}

function readQuery() {
  const params = new URLSearchParams(window.location.search);
  const role = params.get("role") || "";
  const status = params.get("status") || "";
  return {
    keyword: (params.get("keyword") || "").trim(),
    role: ROLES.has(role) ? role : "",
    status: STATUSES.has(status) ? status : "",
    page: readPage(params),
  };
}

// The names the page was printed with, read from the filter's options.
function optionNames(select) {
  return new Map(Array.from(select.options).filter((o) => o.value)
    .map((o) => [o.value, o.textContent.trim()]));
}

const root = document.querySelector("[data-admin-users]");

if (root) {
  const viewerUid = positiveId(root.getAttribute("data-viewer-uid"));
  const isOwner = root.getAttribute("data-owner") === "true";
  const form = root.querySelector("[data-user-filters]");
  const keywordInput = form.elements.namedItem("keyword");
  const roleSelect = form.elements.namedItem("role");
  const statusSelect = form.elements.namedItem("status");
  const reset = root.querySelector("[data-user-reset]");
  const roleNames = optionNames(roleSelect);
  const statusNames = optionNames(statusSelect);

  const displayName = (item) => item.username || `用户 #${positiveId(item.id)}`;

  function avatar(item) {
    const value = String(item.avatar ?? "");
    if (AVATAR_PATH.test(value)) {
      const img = el("img", "admin-users__avatar");
      img.src = value;
      img.alt = "";
      img.width = 36;
      img.height = 36;
      img.loading = "lazy";
      return img;
    }
    const initial = el("span", "admin-users__avatar admin-users__avatar--initial", Array.from(displayName(item))[0] || "?");
    initial.setAttribute("aria-hidden", "true");
    return initial;
  }

  function userCell(item) {
    const cell = el("td", "admin-users__user");
    const box = el("div", "admin-users__identity");
    const text = el("div", "admin-users__names");
    const uid = positiveId(item.id);
    const name = displayName(item);
    if (uid) {
      const link = el("a", "admin-users__name", name);
      link.href = `/space/${uid}`;
      link.target = "_blank";
      link.rel = "noopener";
      text.append(link);
    } else {
      text.append(el("span", "admin-users__name", name));
    }
    if (uid && uid === viewerUid) text.append(el("span", "badge badge--primary admin-users__self", "我"));
    text.append(el("span", "admin-users__email", item.email || "—"));
    box.append(avatar(item), text);
    cell.append(box);
    return cell;
  }

  function timeCell(iso, missing) {
    const cell = el("td", "admin-users__time");
    if (wallTime(iso)) cell.append(wallTimeNode(iso));
    else cell.append(el("span", "muted", missing));
    return cell;
  }

  function actionsCell(item) {
    const cell = el("td", "table__actions admin-users__actions");
    const uid = positiveId(item.id);
    if (!uid || uid === viewerUid) {
      cell.append(el("span", "muted", uid ? "当前账号" : "—"));
      return cell;
    }
    const list = actionsFor(item.status, isOwner);
    if (list.length === 0) {
      cell.append(el("span", "muted", "—"));
      return cell;
    }
    for (const code of list) {
      const action = ACTIONS[code];
      const button = el("button", `btn btn--sm${action.danger ? " btn--outline-danger" : ""}`, action.label);
      button.type = "button";
      button.setAttribute("data-user-action", code);
      button.setAttribute("aria-label", `${action.label} ${displayName(item)}`);
      button.userItem = item;
      cell.append(button);
    }
    return cell;
  }

  function userRow(item) {
    const row = el("tr");
    row.setAttribute("data-user-row", String(positiveId(item.id)));

    const role = el("td", "admin-users__role");
    role.append(el("span", `badge ${item.role === "user" ? "badge--muted" : "badge--role"}`,
      roleNames.get(item.role) || item.role || "—"));

    const status = el("td", "admin-users__status");
    status.append(el("span", `badge ${STATUS_BADGES[item.status] || "badge--muted"}`,
      statusNames.get(item.status) || item.status || "—"));

    row.append(userCell(item), role, status,
      timeCell(item.created_at, "—"), timeCell(item.last_login_at, "从未登录"), actionsCell(item));
    return row;
  }

  function describe(state) {
    const parts = [];
    if (state.keyword) parts.push(`关键词“${state.keyword}”`);
    if (state.role) parts.push(`角色“${roleNames.get(state.role)}”`);
    if (state.status) parts.push(`状态“${statusNames.get(state.status)}”`);
    return parts.length ? `，${parts.join("，")}` : "";
  }

  const list = createListPage({
    root,
    hook: "user",
    endpoint: "/api/admin/users",
    pageSize: PAGE_SIZE,
    itemsKey: "users",
    readState: readQuery,
    filters: ({ keyword, role, status }) => ({ keyword, role, status }),
    showFilters(state) {
      keywordInput.value = state.keyword;
      roleSelect.value = state.role;
      statusSelect.value = state.status;
      reset.hidden = !state.keyword && !state.role && !state.status;
    },
    renderRow: userRow,
    summaryText: (total, users, state) => `共 ${total} 位用户${describe(state)}`,
    emptyText: (state) => (state.keyword || state.role || state.status ? "没有符合条件的用户" : "还没有用户"),
    failText: "用户列表加载失败，请稍后重试",
  });
  const { rows, summary } = list;

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    list.go({ keyword: keywordInput.value.trim(), role: roleSelect.value, status: statusSelect.value, page: 1 });
  });
  reset.addEventListener("click", () => {
    list.go({ keyword: "", role: "", status: "", page: 1 });
    keywordInput.focus();
  });

  // ---- actions ----

  const dialog = document.getElementById("user-action-dialog");
  const actionForm = dialog.querySelector("[data-action-form]");
  const dialogTitle = dialog.querySelector("[data-action-title]");
  const dialogText = dialog.querySelector("[data-action-text]");
  const dialogTarget = dialog.querySelector("[data-action-target]");
  const confirmButton = dialog.querySelector("[data-action-confirm]");
  let pending = null;

  // Draws the row again in place and puts the focus back into it.
  function redraw(item) {
    const current = rows.querySelector(`[data-user-row="${positiveId(item.id)}"]`);
    if (!current) return null;
    const next = userRow(item);
    current.replaceWith(next);
    return next;
  }

  async function perform(code, item, busyControl) {
    const action = ACTIONS[code];
    const uid = encodeURIComponent(positiveId(item.id));
    setBusy(busyControl, true);
    const result = action.status
      ? await api("PUT", `/api/admin/users/${uid}/status`, { status: action.status })
      : await api("POST", `/api/admin/users/${uid}/reset-token`);
    setBusy(busyControl, false);
    if (!result.success) {
      // api() has shown the message; a user who is gone is read again
      if (result.status === 404) list.load();
      return null;
    }
    toast(result.message || action.done, "success");
    return action.status ? redraw({ ...item, status: action.status }) : true;
  }

  dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
  dialog.addEventListener("close", () => {
    const focusTarget = pending?.focusAfter || pending?.trigger;
    pending = null;
    if (focusTarget?.isConnected) focusTarget.focus();
    else summary.focus();
  });
  actionForm.addEventListener("submit", async (event) => {
    event.preventDefault();
    const current = pending;
    if (!current || confirmButton.disabled) return;
    const done = await perform(current.code, current.item, confirmButton);
    if (done instanceof HTMLElement) {
      current.focusAfter = done.querySelector("[data-user-action]") || done.querySelector("a");
    }
    if (pending === current) dialog.close();
    else if (current.focusAfter) current.focusAfter.focus();
  });

  rows.addEventListener("click", async (event) => {
    const button = event.target.closest("[data-user-action]");
    if (!button || !button.userItem) return;
    const code = button.getAttribute("data-user-action");
    const action = ACTIONS[code];
    if (!action) return;
    const item = button.userItem;
    const name = displayName(item);
    if (typeof dialog.showModal !== "function") {
      if (window.confirm(action.text(name))) await perform(code, item, button);
      return;
    }
    pending = { code, item, trigger: button };
    dialogTitle.textContent = action.title;
    dialogText.textContent = action.text(name);
    dialogTarget.textContent = item.email ? `${name}（${item.email}）` : name;
    confirmButton.textContent = action.label;
    confirmButton.className = `btn ${action.danger ? "btn--danger" : "btn--primary"}`;
    dialog.showModal();
    dialog.querySelector("[data-dialog-cancel]").focus();
  });

  list.start();
}
