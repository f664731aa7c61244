// Back office: announcements (/admin/announcements).
//
// Reads GET /api/admin/announcements?page=&page_size= and builds the rows
// with textContent only. Each row shows its type (the class
// announcement-type--<code>, named from the type select's options), whether
// it is showing now (active, and now within start_at..end_at when they are
// set), its window and its sort order. The page is kept in the address.
//
// "新建公告" and "编辑" open #announcement-dialog; saving sends
// POST /api/admin/announcements or PUT /api/admin/announcements/:id with
// {title, content, type, is_active, start_at, end_at, sort}. The
// datetime-local inputs hold the browser's local time and go out as RFC
// 3339 with the browser's offset for that moment ("2026-05-01T09:00:00+08:00");
// an empty one is left out. The form checks what it can first (a title of
// 1 to 200 characters, the end not before the start, a whole-number sort);
// the API's refusals (结束时间不能早于开始时间, 未知的公告类型, ...) are
// shown in the form. "删除" asks in #announcement-delete-dialog, then
// sends DELETE /api/admin/announcements/:id. The paging, the address and a
// refusal of the list (权限不足) are list_page.js's.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { charCount, el, positiveId, readPage, wallTime } from "/shared/static/js/ui.js";
import { createListPage } from "/admin/static/js/list_page.js";

const PAGE_SIZE = 20;
const TITLE_MAX = 200;
const EXCERPT_CHARS = 80;
const TYPES = ["info", "success", "warning", "error"];

const root = document.querySelector("[data-admin-announcements]");

function excerpt(text, max = EXCERPT_CHARS) {
  const chars = Array.from(String(text ?? ""));
  return chars.length > max ? `${chars.slice(0, max).join("")}…` : chars.join("");
}

const pad = (n) => String(n).padStart(2, "0");

// A timestamp as the value of a datetime-local input, in the browser's time.
function toLocalInput(iso) {
  if (!iso) return "";
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

// The value of a datetime-local input as RFC 3339 with the browser's offset
// at that moment (summer time included); "" stays "".
function toRFC3339(local) {
  const match = /^(\d{4}-\d{2}-\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?/.exec(local || "");
  if (!match) return "";
  const date = new Date(`${match[1]}T${match[2]}:${match[3]}:${match[4] || "00"}`);
  if (Number.isNaN(date.getTime())) return "";
  const offset = -date.getTimezoneOffset();
  const sign = offset >= 0 ? "+" : "-";
  const abs = Math.abs(offset);
  return `${match[1]}T${match[2]}:${match[3]}:${match[4] || "00"}${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`;
}

const instant = (iso) => {
  const t = iso ? Date.parse(iso) : Number.NaN;
  return Number.isNaN(t) ? null : t;
};

// showing, scheduled (not started), ended or off.
function phase(item, now = Date.now()) {
  if (!item.is_active) return "off";
  const start = instant(item.start_at);
  const end = instant(item.end_at);
  if (start !== null && now < start) return "scheduled";
  if (end !== null && now > end) return "ended";
  return "showing";
}

const PHASES = {
  showing: ["badge--success", "展示中"],
  scheduled: ["badge--primary", "未开始"],
  ended: ["badge--muted", "已结束"],
  off: ["badge--muted", "已停用"],
};

if (root) {
  const dialog = document.getElementById("announcement-dialog");
  const form = dialog.querySelector("[data-announcement-form]");
  const formError = dialog.querySelector("[data-form-error]");
  const dialogTitle = dialog.querySelector("[data-announcement-dialog-title]");
  const submit = dialog.querySelector("[data-announcement-submit]");
  const field = (name) => form.elements.namedItem(name);
  const typeNames = new Map(Array.from(field("type").options).map((o) => [o.value, o.textContent.trim()]));

  // ---- the list ----

  function windowCell(item) {
    const cell = el("td", "admin-announcements__window");
    // the browser's time, as the form shows and takes it
    const start = toLocalInput(item.start_at).replace("T", " ");
    const end = toLocalInput(item.end_at).replace("T", " ");
    if (!start && !end) {
      cell.append(el("span", "muted", "长期展示"));
      return cell;
    }
    const from = el("span", "admin-announcements__time", start ? `自 ${start}` : "立即开始");
    const to = el("span", "admin-announcements__time", end ? `至 ${end}` : "不设结束");
    cell.append(from, to);
    return cell;
  }

  function announcementRow(item) {
    const row = el("tr");
    const id = positiveId(item.id);
    row.setAttribute("data-announcement-row", String(id));

    const main = el("td", "admin-announcements__main");
    main.append(el("p", "admin-announcements__title", item.title || "（无标题）"));
    if (item.content) {
      const content = el("p", "admin-announcements__content", excerpt(item.content));
      content.title = excerpt(item.content, 500);
      main.append(content);
    }
    const created = wallTime(item.created_at);
    if (created) main.append(el("p", "admin-announcements__meta", `创建于 ${created}`));

    const type = el("td", "admin-announcements__type");
    const code = TYPES.includes(item.type) ? item.type : "info";
    type.append(el("span", `announcement-type announcement-type--${code}`, typeNames.get(item.type) || item.type || "—"));

    const status = el("td", "admin-announcements__status");
    const [badge, label] = PHASES[phase(item)];
    status.append(el("span", `badge ${badge}`, label));

    const sort = el("td", "table__num", String(Number(item.sort) || 0));

    const actions = el("td", "table__actions");
    const name = `“${excerpt(item.title, 20)}”`;
    const edit = el("button", "btn btn--sm", "编辑");
    edit.type = "button";
    edit.setAttribute("data-announcement-edit", String(id));
    edit.setAttribute("aria-label", `编辑公告${name}`);
    edit.announcement = item;
    const remove = el("button", "btn btn--sm btn--outline-danger", "删除");
    remove.type = "button";
    remove.setAttribute("data-announcement-delete", String(id));
    remove.setAttribute("aria-label", `删除公告${name}`);
    remove.announcement = item;
    actions.append(edit, remove);

    row.append(main, type, status, windowCell(item), sort, actions);
    return row;
  }

  const list = createListPage({
    root,
    hook: "announcement",
    endpoint: "/api/admin/announcements",
    pageSize: PAGE_SIZE,
    itemsKey: "list",
    readState: () => ({ page: readPage(new URLSearchParams(window.location.search)) }),
    filters: () => ({}),
    renderRow: announcementRow,
    summaryText(total, items) {
      const showing = items.filter((item) => phase(item) === "showing").length;
      return total ? `共 ${total} 条公告${showing ? `，本页 ${showing} 条正在首页展示` : ""}` : "";
    },
    emptyText: () => "还没有公告，点击“新建公告”发布第一条。",
    failText: "公告列表加载失败，请稍后重试",
  });
  const { rows, summary } = list;

  // ---- the form ----

  let editing = null; // { id, trigger } while the dialog is open

  function setError(name, message) {
    const slot = form.querySelector(`[data-error-for="${name}"]`);
    if (slot) slot.textContent = message;
    const control = field(name);
    if (!control) return;
    if (message) control.setAttribute("aria-invalid", "true");
    else control.removeAttribute("aria-invalid");
  }

  function clearErrors() {
    for (const name of ["title", "type", "sort", "start_at", "end_at"]) setError(name, "");
    formError.textContent = "";
    formError.hidden = true;
  }

  function open(item, trigger) {
    editing = { id: item ? positiveId(item.id) : 0, trigger };
    dialogTitle.textContent = item ? "编辑公告" : "新建公告";
    submit.textContent = item ? "保存修改" : "发布";
    field("title").value = item?.title || "";
    field("content").value = item?.content || "";
    field("type").value = TYPES.includes(item?.type) ? item.type : "info";
    field("sort").value = String(Number(item?.sort) || 0);
    field("start_at").value = toLocalInput(item?.start_at);
    field("end_at").value = toLocalInput(item?.end_at);
    field("is_active").checked = item ? Boolean(item.is_active) : true;
    clearErrors();
    dialog.showModal();
    field("title").focus();
  }

  // The form as the API's body, or null after marking what is wrong.
  function body() {
    const title = field("title").value.trim();
    const startLocal = field("start_at").value;
    const endLocal = field("end_at").value;
    const sortText = field("sort").value.trim();
    const start = toRFC3339(startLocal);
    const end = toRFC3339(endLocal);
    const problems = [];
    if (!title) problems.push(["title", "请填写标题"]);
    else if (charCount(title) > TITLE_MAX) problems.push(["title", `标题不能超过 ${TITLE_MAX} 个字符`]);
    if (sortText && !/^-?\d+$/.test(sortText)) problems.push(["sort", "排序必须是整数"]);
    if (startLocal && !start) problems.push(["start_at", "请填写完整的开始时间"]);
    if (endLocal && !end) problems.push(["end_at", "请填写完整的结束时间"]);
    if (start && end && Date.parse(end) < Date.parse(start)) problems.push(["end_at", "结束时间不能早于开始时间"]);
    for (const [name, message] of problems) setError(name, message);
    if (problems.length) {
      field(problems[0][0]).focus();
      return null;
    }
    const data = {
      title,
      content: field("content").value.trim(),
      type: field("type").value,
      is_active: field("is_active").checked,
      sort: sortText ? Number.parseInt(sortText, 10) : 0,
    };
    if (start) data.start_at = start;
    if (end) data.end_at = end;
    return data;
  }

  // Which field a refusal of the API is about, from its wording.
  function fieldOf(message) {
    if (/标题/.test(message)) return "title";
    if (/类型/.test(message)) return "type";
    if (/排序/.test(message)) return "sort";
    if (/结束时间/.test(message)) return "end_at";
    if (/开始时间/.test(message)) return "start_at";
    return "";
  }

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!editing || submit.disabled) return;
    clearErrors();
    const data = body();
    if (!data) return;
    const current = editing;
    setBusy(submit, true);
    const result = current.id
      ? await api("PUT", `/api/admin/announcements/${encodeURIComponent(current.id)}`, data, { silent: true })
      : await api("POST", "/api/admin/announcements", data, { silent: true });
    setBusy(submit, false);
    if (!result.success) {
      const message = result.message || "保存失败，请稍后重试";
      const name = result.status === 400 ? fieldOf(message) : "";
      if (name) {
        setError(name, message);
        field(name).focus();
      } else {
        formError.textContent = message;
        formError.hidden = false;
      }
      return;
    }
    toast(result.message || (current.id ? "公告已更新" : "公告已创建"), "success");
    if (editing === current) dialog.close();
    await list.load();
  });

  for (const name of ["title", "type", "sort", "start_at", "end_at"]) {
    field(name).addEventListener("input", () => setError(name, ""));
  }
  dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
  dialog.addEventListener("close", () => {
    const trigger = editing?.trigger;
    editing = null;
    if (trigger?.isConnected) trigger.focus();
    else summary.focus();
  });

  // ---- deleting ----

  const deleteDialog = document.getElementById("announcement-delete-dialog");
  const deleteTarget = deleteDialog.querySelector("[data-delete-target]");
  const deleteConfirm = deleteDialog.querySelector("[data-delete-confirm]");
  let deleting = null;

  async function remove(id, busyControl) {
    setBusy(busyControl, true);
    const result = await api("DELETE", `/api/admin/announcements/${encodeURIComponent(id)}`);
    setBusy(busyControl, false);
    if (!result.success) return false; // api() has shown the message
    toast(result.message || "公告已删除", "success");
    await list.load();
    return true;
  }

  deleteDialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => deleteDialog.close());
  deleteDialog.addEventListener("close", () => {
    const trigger = deleting?.trigger;
    deleting = null;
    if (trigger?.isConnected) trigger.focus();
    else summary.focus();
  });
  deleteDialog.querySelector("[data-delete-form]").addEventListener("submit", async (event) => {
    event.preventDefault();
    const current = deleting;
    if (!current || deleteConfirm.disabled) return;
    const done = await remove(current.id, deleteConfirm);
    if (deleting === current) deleteDialog.close();
    if (!done) await list.load();
  });

  // ---- wiring ----

  document.querySelector("[data-announcement-new]")?.addEventListener("click", (event) => {
    open(null, event.currentTarget);
  });

  rows.addEventListener("click", (event) => {
    const edit = event.target.closest("[data-announcement-edit]");
    if (edit?.announcement) {
      open(edit.announcement, edit);
      return;
    }
    const del = event.target.closest("[data-announcement-delete]");
    if (!del?.announcement) return;
    const id = positiveId(del.announcement.id);
    if (typeof deleteDialog.showModal !== "function") {
      if (window.confirm("确定删除这条公告吗？")) remove(id, del);
      return;
    }
    deleting = { id, trigger: del };
    deleteTarget.textContent = del.announcement.title || "";
    deleteDialog.showModal();
    deleteDialog.querySelector("[data-dialog-cancel]").focus();
  });

  list.start();
}
