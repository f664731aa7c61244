// Personal settings of Tessel 2026: the account (/settings/account).
//
// 修改密码: the current password, the new one (at least 8 characters; the
// server's policy may ask for more, and its message is shown) and the new
// one again, compared here and never sent. PUT /api/settings/password
// {current_password, new_password} ends every session, this one too, so
// the login page follows a moment after the notice.
//
// 注销账号: the password and an optional reason (at most 500 characters);
// #delete-dialog asks once more before POST /api/settings/delete-account
// {password, reason}. The answer's message (the account can be restored by
// signing in within 7 days) is shown before the home page opens. The owner
// is refused by the server (403), and that message stays beside the form.
import { api, toast, setBusy } from "/shared/static/js/app.js";

const PASSWORD_MIN = 8;
const REASON_MAX = 500;
const LEAVE_DELAY_MS = 1500;

const root = document.querySelector("[data-account-page]");

// Field errors ([data-field-error="name"]) and the form's alert line.
function formMessages(form) {
  const alertBox = form.querySelector("[data-form-alert]");
  return {
    field(name, message) {
      const slot = form.querySelector(`[data-field-error="${name}"]`);
      const input = form.elements.namedItem(name);
      if (slot) slot.textContent = message;
      if (message) input.setAttribute("aria-invalid", "true");
      else input.removeAttribute("aria-invalid");
    },
    alert(message) {
      alertBox.textContent = message;
    },
    clear() {
      alertBox.textContent = "";
      for (const slot of form.querySelectorAll("[data-field-error]")) {
        this.field(slot.getAttribute("data-field-error"), "");
      }
    },
  };
}

function initPassword() {
  const form = root.querySelector("[data-password-form]");
  const messages = formMessages(form);
  const field = (name) => form.elements.namedItem(name);

  form.addEventListener("input", (event) => {
    if (event.target.name) messages.field(event.target.name, "");
  });

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (form.getAttribute("aria-busy") === "true") return;
    messages.clear();
    const current = field("current_password").value;
    const next = field("new_password").value;
    const again = field("confirm_password").value;
    const problems = [];
    if (!current) problems.push(["current_password", "请输入当前密码"]);
    if (!next) problems.push(["new_password", "请输入新密码"]);
    else if (Array.from(next).length < PASSWORD_MIN) problems.push(["new_password", `新密码至少需要 ${PASSWORD_MIN} 个字符`]);
    if (next && again !== next) problems.push(["confirm_password", "两次输入的新密码不一致"]);
    if (problems.length) {
      for (const [name, message] of problems) messages.field(name, message);
      field(problems[0][0]).focus();
      return;
    }

    setBusy(form, true);
    const result = await api("PUT", "/api/settings/password",
      { current_password: current, new_password: next }, { silent: true });
    if (!result.success) {
      setBusy(form, false);
      messages.alert(result.message || "密码修改失败，请稍后重试");
      field(/当前密码/.test(result.message) ? "current_password" : "new_password").focus();
      return;
    }
    // Every session has ended: keep the form still until the login page.
    toast("密码已修改，请重新登录", "success");
    window.setTimeout(() => window.location.assign("/auth/login"), LEAVE_DELAY_MS);
  });
}

function initDelete() {
  const form = root.querySelector("[data-delete-form]");
  const messages = formMessages(form);
  const password = form.elements.namedItem("password");
  const reason = form.elements.namedItem("reason");
  const dialog = document.getElementById("delete-dialog");
  const confirmForm = dialog.querySelector("[data-delete-confirm-form]");
  const confirmButton = dialog.querySelector("[data-delete-confirm]");
  const cancelButton = dialog.querySelector("[data-dialog-cancel]");
  let leaving = false;

  const closeDialog = () => {
    if (dialog.open) dialog.close();
  };

  form.addEventListener("input", (event) => {
    if (event.target.name) messages.field(event.target.name, "");
  });

  async function send() {
    setBusy(confirmButton, true);
    setBusy(form, true);
    const result = await api("POST", "/api/settings/delete-account",
      { password: password.value, reason: reason.value.trim() }, { silent: true });
    if (!result.success) {
      setBusy(confirmButton, false);
      setBusy(form, false);
      closeDialog();
      messages.alert(result.message || "注销失败，请稍后重试");
      password.focus();
      return;
    }
    leaving = true;
    const text = result.message || "账号已注销，7 天内重新登录即可撤销注销";
    closeDialog();
    messages.alert("");
    toast(text, "success", { timeout: 0 });
    window.setTimeout(() => window.location.assign("/"), LEAVE_DELAY_MS * 2);
  }

  cancelButton.addEventListener("click", closeDialog);
  dialog.addEventListener("close", () => {
    if (!leaving) form.querySelector('[type="submit"]').focus();
  });
  confirmForm.addEventListener("submit", (event) => {
    event.preventDefault();
    if (confirmButton.getAttribute("aria-busy") !== "true") send();
  });

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    if (form.getAttribute("aria-busy") === "true" || leaving) return;
    messages.clear();
    if (!password.value) {
      messages.field("password", "请输入登录密码");
      password.focus();
      return;
    }
    if (Array.from(reason.value.trim()).length > REASON_MAX) {
      messages.field("reason", `注销原因不能超过 ${REASON_MAX} 个字`);
      reason.focus();
      return;
    }
    if (typeof dialog.showModal !== "function") {
      if (window.confirm("确定注销账号吗？7 天内重新登录即可撤销注销。")) send();
      return;
    }
    dialog.showModal();
    cancelButton.focus(); // the safe choice first
  });
}

if (root) {
  initPassword();
  initDelete();
}
