// Message centre of Tessel 2026 (/messages).
//
// "标为已读" posts /api/messages/:id/read for its message, "全部标为已读"
// posts /api/messages/read-all; the page then shows the messages as read,
// updates the unread summary and tells the header badge through the
// "unread:changed" event (detail { unread }) that theme.js listens for.
// Following the link of an unread message marks it read first (a click
// with a modifier key or the middle button opens a new tab: the request is
// sent without waiting).
import { api, toast, setBusy } from "/shared/static/js/app.js";

const root = document.querySelector("[data-messages]");

if (root) {
  let unread = Math.max(0, Number(root.getAttribute("data-unread")) || 0);
  const summary = root.querySelector("[data-unread-summary]");
  const readAll = root.querySelector("[data-read-all]");

  const setUnread = (count) => {
    unread = Math.max(0, count);
    summary.replaceChildren();
    if (unread > 0) {
      const number = document.createElement("strong");
      number.textContent = String(unread);
      summary.append("你有 ", number, " 条未读消息");
    } else {
      summary.textContent = "没有未读消息";
    }
    readAll.hidden = unread === 0;
    document.dispatchEvent(new CustomEvent("unread:changed", { detail: { unread } }));
  };

  // Shows one message as read; returns whether it was unread.
  const showRead = (item) => {
    if (item.getAttribute("data-message-read") === "true") return false;
    item.setAttribute("data-message-read", "true");
    item.classList.remove("is-unread");
    item.querySelector("[data-unread-mark]")?.remove();
    item.querySelector(".message__actions")?.remove();
    return true;
  };

  const markRead = async (item, options = {}) => {
    const id = item.getAttribute("data-message-id");
    const result = await api("POST", `/api/messages/${encodeURIComponent(id)}/read`, undefined, options);
    if (!result.success) return result;
    if (showRead(item)) setUnread(unread - 1);
    return result;
  };

  root.addEventListener("click", async (event) => {
    const button = event.target.closest("[data-mark-read]");
    if (button) {
      const item = button.closest("[data-message-id]");
      setBusy(button, true);
      const result = await markRead(item);
      if (!result.success) {
        setBusy(button, false);
        return;
      }
      // The button is gone; keep the focus on the message it belonged to.
      const link = item.querySelector("[data-message-link]");
      if (link) {
        link.focus();
      } else {
        item.tabIndex = -1;
        item.focus();
      }
      toast(result.message || "已标记为已读", "success");
      return;
    }

    const link = event.target.closest("[data-message-link]");
    if (!link) return;
    const item = link.closest("[data-message-id]");
    if (!item || item.getAttribute("data-message-read") === "true") return;
    if (event.ctrlKey || event.metaKey || event.shiftKey || event.altKey || event.button !== 0) {
      markRead(item, { silent: true });
      return;
    }
    event.preventDefault();
    // Read or not, the reader goes where the link leads.
    await markRead(item, { silent: true });
    window.location.assign(link.href);
  });

  // The middle button fires auxclick, not click.
  root.addEventListener("auxclick", (event) => {
    const link = event.target.closest("[data-message-link]");
    const item = link?.closest("[data-message-id]");
    if (item && item.getAttribute("data-message-read") !== "true") markRead(item, { silent: true });
  });

  readAll?.addEventListener("click", async () => {
    setBusy(readAll, true);
    const result = await api("POST", "/api/messages/read-all");
    setBusy(readAll, false);
    if (!result.success) return;
    for (const item of root.querySelectorAll("[data-message-id]")) showRead(item);
    setUnread(0);
    root.querySelector("h1")?.setAttribute("tabindex", "-1");
    root.querySelector("h1")?.focus();
    toast(result.message || "已全部标为已读", "success");
  });
}
