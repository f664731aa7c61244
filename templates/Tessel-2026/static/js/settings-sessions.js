// Personal settings of Tessel 2026: the signed-in devices (/settings/sessions).
//
// The cards are printed by the server (device, IP, times, time left); each
// is [data-device="<handle>"], where the handle names the device without
// being its session id. Here:
//   - 编辑备注 opens the card's inline form; the remark (at most 32
//     characters, counted as the server counts them) is checked before
//     PUT /api/settings/sessions/:handle/remark.
//   - 踢出该设备 (not on this device's card) asks in #kick-dialog, then
//     DELETE /api/settings/sessions/:handle.
//   - 踢出所有其他设备 asks the same way, then
//     POST /api/settings/sessions/destroy-others.
// After each change GET /api/settings/sessions brings the cards in step:
// cards of ended devices go, remarks and last activity are updated, and a
// device that signed in since the page was printed is announced with a link
// to reload (its card needs the server's reading of the browser).
// Remarks are members' text: they are set with textContent only.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { charCount } from "/shared/static/js/ui.js";

const REMARK_MAX = 32;

const root = document.querySelector("[data-sessions-page]");

function init() {
  const list = root.querySelector("[data-device-list]");
  const summary = root.querySelector("[data-sessions-summary]");
  const news = root.querySelector("[data-sessions-news]");
  const empty = root.querySelector("[data-sessions-empty]");
  const othersButton = root.querySelector("[data-destroy-others]");
  const heading = document.querySelector(".page-header__title");

  const cards = () => Array.from(list.querySelectorAll("[data-device]"));
  const handleOf = (card) => card.getAttribute("data-device");
  const nameOf = (card) => card.querySelector("[data-device-name]").textContent.trim();

  function showCounts() {
    const all = cards();
    summary.textContent = all.length ? `共 ${all.length} 台设备登录中` : "";
    empty.hidden = all.length > 0;
    othersButton.hidden = !all.some((card) => !card.hasAttribute("data-device-current"));
  }

  // ---- remarks ----

  function remarkParts(card) {
    const box = card.querySelector("[data-remark]");
    const form = box.querySelector("[data-remark-form]");
    return {
      view: box.querySelector("[data-remark-view]"),
      text: box.querySelector("[data-remark-text]"),
      edit: box.querySelector("[data-remark-edit]"),
      form,
      input: form.elements.namedItem("remark"),
      count: form.querySelector("[data-remark-count]"),
      error: form.querySelector("[data-remark-error]"),
    };
  }

  function showRemark(card, remark) {
    const { text, input, form } = remarkParts(card);
    text.textContent = remark || "未设置";
    text.classList.toggle("is-empty", !remark);
    if (form.hidden) input.value = remark;
  }

  function setRemarkError(parts, message) {
    parts.error.textContent = message;
    if (message) parts.input.setAttribute("aria-invalid", "true");
    else parts.input.removeAttribute("aria-invalid");
  }

  function countRemark(parts) {
    const n = charCount(parts.input.value.trim());
    parts.count.textContent = `${n} / ${REMARK_MAX}`;
    parts.count.classList.toggle("is-over", n > REMARK_MAX);
  }

  function openRemark(card) {
    const parts = remarkParts(card);
    const current = parts.text.classList.contains("is-empty") ? "" : parts.text.textContent;
    parts.input.value = current;
    setRemarkError(parts, "");
    countRemark(parts);
    parts.view.hidden = true;
    parts.form.hidden = false;
    parts.input.focus();
    parts.input.select();
  }

  function closeRemark(card) {
    const parts = remarkParts(card);
    parts.form.hidden = true;
    parts.view.hidden = false;
    parts.edit.focus();
  }

  async function saveRemark(card) {
    const parts = remarkParts(card);
    const remark = parts.input.value.trim();
    if (charCount(remark) > REMARK_MAX) {
      setRemarkError(parts, `备注不能超过 ${REMARK_MAX} 个字符`);
      parts.input.focus();
      return;
    }
    setRemarkError(parts, "");
    setBusy(parts.form, true);
    const result = await api("PUT", `/api/settings/sessions/${encodeURIComponent(handleOf(card))}/remark`,
      { remark }, { silent: true });
    setBusy(parts.form, false);
    if (!result.success) {
      setRemarkError(parts, result.message || "备注保存失败，请稍后重试");
      parts.input.focus();
      return;
    }
    showRemark(card, remark);
    closeRemark(card);
    toast(result.message || "备注已更新", "success");
    await refresh();
  }

  // ---- bringing the cards in step with the server ----

  async function refresh() {
    const result = await api("GET", "/api/settings/sessions", undefined, { silent: true });
    if (!result.success) return;
    const sessions = Array.isArray(result.data?.sessions) ? result.data.sessions : [];
    const byHandle = new Map(sessions.map((s) => [String(s.id), s]));
    for (const card of cards()) {
      const session = byHandle.get(handleOf(card));
      if (!session) {
        card.remove();
        continue;
      }
      byHandle.delete(handleOf(card));
      showRemark(card, session.remark || "");
      card.querySelector("[data-device-last-access]").textContent = session.last_access || "";
      card.querySelector("[data-device-remember]").hidden = !session.remember_me;
    }
    news.hidden = byHandle.size === 0;
    showCounts();
  }

  // ---- signing devices out ----

  const dialog = document.getElementById("kick-dialog");
  const kickForm = dialog.querySelector("[data-kick-form]");
  const kickTitle = dialog.querySelector("[data-kick-title]");
  const kickText = dialog.querySelector("[data-kick-text]");
  const kickConfirm = dialog.querySelector("[data-kick-confirm]");
  const kickCancel = dialog.querySelector("[data-dialog-cancel]");
  let pending = null; // { card } for one device, { others: true } for the rest
  let opener = null;

  kickCancel.addEventListener("click", () => dialog.close());
  dialog.addEventListener("close", () => {
    pending = null;
    if (opener && opener.isConnected) opener.focus();
    opener = null;
  });

  function ask(what, from) {
    pending = what;
    opener = from;
    if (what.others) {
      kickTitle.textContent = "踢出所有其他设备";
      kickText.textContent = "除了你正在使用的这台，其他设备都会退出登录，需要重新登录才能继续使用账号。";
      kickConfirm.textContent = "全部踢出";
    } else {
      kickTitle.textContent = "踢出该设备";
      kickText.textContent = `确定让“${nameOf(what.card)}”退出登录吗？那台设备需要重新登录才能继续使用账号。`;
      kickConfirm.textContent = "踢出";
    }
    dialog.showModal();
    kickCancel.focus();
  }

  kickForm.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!pending) return;
    const what = pending;
    setBusy(kickConfirm, true);
    const result = what.others
      ? await api("POST", "/api/settings/sessions/destroy-others")
      : await api("DELETE", `/api/settings/sessions/${encodeURIComponent(handleOf(what.card))}`);
    setBusy(kickConfirm, false);
    if (!result.success) return; // api() has said why; the dialog stays
    opener = null; // the button that opened it may be gone: focus is placed below
    dialog.close();
    if (!what.others) what.card.remove();
    toast(result.message || (what.others ? "已踢出所有其他设备" : "已踢出该设备"), "success");
    showCounts();
    await refresh();
    (othersButton.hidden ? heading : othersButton)?.focus();
  });

  othersButton.addEventListener("click", () => ask({ others: true }, othersButton));

  list.addEventListener("click", (event) => {
    const card = event.target.closest("[data-device]");
    if (!card) return;
    if (event.target.closest("[data-remark-edit]")) openRemark(card);
    else if (event.target.closest("[data-remark-cancel]")) closeRemark(card);
    else if (event.target.closest("[data-device-kick]")) ask({ card }, event.target.closest("[data-device-kick]"));
  });

  list.addEventListener("submit", (event) => {
    const form = event.target.closest("[data-remark-form]");
    if (!form) return;
    event.preventDefault();
    saveRemark(form.closest("[data-device]"));
  });

  list.addEventListener("input", (event) => {
    const form = event.target.closest("[data-remark-form]");
    if (!form) return;
    const parts = remarkParts(form.closest("[data-device]"));
    countRemark(parts);
    setRemarkError(parts, "");
  });

  list.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    const form = event.target.closest("[data-remark-form]");
    if (!form) return;
    event.preventDefault();
    closeRemark(form.closest("[data-device]"));
  });

  if (heading && !heading.hasAttribute("tabindex")) heading.setAttribute("tabindex", "-1");
  for (const card of cards()) countRemark(remarkParts(card));
  showCounts();
}

if (root) init();
