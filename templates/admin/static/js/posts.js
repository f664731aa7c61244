// Back office: post moderation (/admin/posts).
//
// Row buttons carry data-post-action and data-post-id. approve, unlock and
// unpin are sent at once (each can be undone); reject and lock
// ask for a reason (1 to 500 characters) in #reason-dialog; pin asks for
// "global" or "category" in #pin-dialog. Every action posts to
// /api/admin/posts/:id/<action>, shows the API's message and reloads the
// list, so the row shows the new state. The restore form posts
// /api/admin/posts/:id/restore for a deleted post's id.
import { api, toast, setBusy } from "/shared/static/js/app.js";

const REASON_MAX = 500;
const REASONS = {
  reject: { title: "退回帖子", label: "退回理由", button: "退回", empty: "请填写退回理由" },
  lock: { title: "锁定帖子", label: "锁定理由", button: "锁定", empty: "请填写锁定理由" },
};

async function send(id, action, body, trigger) {
  setBusy(trigger, true);
  const result = await api("POST", `/api/admin/posts/${encodeURIComponent(id)}/${action}`, body);
  setBusy(trigger, false);
  if (!result.success) return false; // api() has shown the message
  toast(result.message || "操作成功", "success");
  // Give the toast a moment, then show the list as it now is.
  window.setTimeout(() => window.location.reload(), 600);
  return true;
}

function describe(button) {
  return `#${button.getAttribute("data-post-id")} ${button.getAttribute("data-post-title") || ""}`;
}

function initReasonDialog() {
  const dialog = document.getElementById("reason-dialog");
  if (!dialog) return () => {};
  const form = dialog.querySelector("[data-reason-form]");
  const textarea = dialog.querySelector("textarea");
  const error = dialog.querySelector("[data-reason-error]");
  const submit = dialog.querySelector("[data-reason-submit]");
  let current = null;

  dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!current) return;
    const reason = textarea.value.trim();
    const problem = !reason ? REASONS[current.action].empty
      : Array.from(reason).length > REASON_MAX ? `理由不能超过 ${REASON_MAX} 个字` : "";
    error.textContent = problem;
    textarea.toggleAttribute("aria-invalid", Boolean(problem));
    if (problem) {
      textarea.focus();
      return;
    }
    if (await send(current.id, current.action, { reason }, submit)) dialog.close();
  });

  return (button, action) => {
    const copy = REASONS[action];
    current = { id: button.getAttribute("data-post-id"), action };
    dialog.querySelector("[data-reason-title]").textContent = copy.title;
    dialog.querySelector("[data-reason-label]").textContent = copy.label;
    dialog.querySelector("[data-reason-post]").textContent = describe(button);
    submit.textContent = copy.button;
    textarea.value = "";
    error.textContent = "";
    textarea.removeAttribute("aria-invalid");
    dialog.showModal();
    textarea.focus();
  };
}

function initPinDialog() {
  const dialog = document.getElementById("pin-dialog");
  if (!dialog) return () => {};
  const form = dialog.querySelector("[data-pin-form]");
  let current = null;
  dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!current) return;
    const pinType = form.querySelector('input[name="pin_type"]:checked')?.value || "global";
    if (await send(current, "pin", { pin_type: pinType }, form.querySelector('[type="submit"]'))) dialog.close();
  });
  return (button) => {
    current = button.getAttribute("data-post-id");
    dialog.querySelector("[data-pin-post]").textContent = describe(button);
    dialog.showModal();
  };
}

function initRestore() {
  const form = document.querySelector("[data-restore-form]");
  if (!form) return;
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const input = form.elements.namedItem("id");
    const id = input.value.trim();
    if (!/^\d+$/.test(id)) {
      toast("请输入帖子的数字 ID", "warning");
      input.focus();
      return;
    }
    if (!window.confirm(`确定恢复帖子 #${id} 吗？`)) return;
    await send(id, "restore", undefined, form.querySelector("button"));
  });
}

const askReason = initReasonDialog();
const askPin = initPinDialog();
initRestore();

document.addEventListener("click", (event) => {
  const button = event.target.closest("[data-post-action]");
  if (!button) return;
  const action = button.getAttribute("data-post-action");
  const id = button.getAttribute("data-post-id");
  if (action === "reject" || action === "lock") {
    askReason(button, action);
  } else if (action === "pin") {
    askPin(button);
  } else if (action === "approve" || action === "unlock" || action === "unpin") {
    send(id, action, undefined, button);
  }
});
