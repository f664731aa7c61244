// Personal settings of Tessel 2026: the notice switches (/settings/notify).
//
// Each [data-notify-key] switch (comment, comment_reply, like_aggregated,
// follow) is set from GET /api/settings/notify-prefs, whose other keys are
// left alone, and enabled once read. A change is sent at once as
// PUT /api/settings/notify-prefs {key, enabled}; the switch is disabled
// while the request runs and put back when it is refused. A switched-off
// kind leaves the unread count, so the header badge is read again after
// each change (theme.js listens for "unread:changed").
import { api, toast } from "/shared/static/js/app.js";

const root = document.querySelector("[data-notify-page]");

async function refreshUnread() {
  const result = await api("GET", "/api/messages/unread", undefined, { silent: true });
  if (result.success && result.data) {
    document.dispatchEvent(new CustomEvent("unread:changed", { detail: { unread: result.data.unread } }));
  }
}

async function init() {
  const status = root.querySelector("[data-notify-status]");
  const switches = Array.from(root.querySelectorAll("[data-notify-key]"));

  const result = await api("GET", "/api/settings/notify-prefs", undefined, { silent: true });
  if (!result.success || !result.data || typeof result.data !== "object") {
    status.textContent = result.message || "通知设置读取失败，请稍后刷新页面";
    return;
  }
  for (const input of switches) {
    // a kind the server does not know yet counts as on, as it does there
    input.checked = result.data[input.getAttribute("data-notify-key")] !== false;
    input.disabled = false;
  }
  status.hidden = true;
  status.textContent = "";

  for (const input of switches) {
    input.addEventListener("change", async () => {
      const enabled = input.checked;
      const focused = document.activeElement === input;
      input.disabled = true;
      input.setAttribute("aria-busy", "true");
      const answer = await api("PUT", "/api/settings/notify-prefs",
        { key: input.getAttribute("data-notify-key"), enabled });
      input.disabled = false;
      input.removeAttribute("aria-busy");
      if (focused) input.focus(); // disabling it took the focus away
      if (!answer.success) {
        input.checked = !enabled; // api() has said why
        return;
      }
      toast(answer.message || "通知偏好已更新", "success");
      refreshUnread();
    });
  }
}

if (root) init();
