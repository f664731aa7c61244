// Login and registration pages of Tessel 2026.
//
// Both forms post JSON through api() (which adds the CSRF header) and show
// the server's message twice: in the form's live region next to the fields
// and as a toast. On success the browser goes to the "redirect" query
// parameter when it stays on this site, else to "/".
//
// Login: an account whose deletion is pending answers with
// action "confirm_restore"; the restore dialog asks the person and, when
// they agree, posts the same body to /api/auth/confirm-restore.
//
// Registration: the e-mail is checked on blur, the password hints follow the
// policy level named in data-strength, and the guidelines dialog (opened on
// load when data-guidelines-modal is "true") unlocks its accept button only
// after data-guidelines-timer seconds of being open. When
// data-guidelines-force is "true" the form is refused until accepted.
import { api, toast, safeRedirect, setBusy } from "/shared/static/js/app.js";

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const MIN_PASSWORD_BYTES = 8;
const KEYBOARD_RUNS = ["qwertyuiop", "asdfghjkl", "zxcvbnm", "poiuytrewq", "lkjhgfdsa", "mnbvcxz"];
const KEYBOARD_COLUMNS = ["qaz", "wsx", "edc", "rfv", "tgb", "yhn", "ujm",
  "zaq", "xsw", "cde", "vfr", "bgt", "nhy", "mju"];
const CLASS_NEEDED = { low: 0, medium: 2, high: 3, very_high: 4 };

// ---- shared helpers ----

function redirectTarget() {
  const wanted = new URLSearchParams(window.location.search).get("redirect");
  return safeRedirect(wanted ?? "", "/");
}

// The links between the two pages carry the redirect target along.
function keepRedirectOnLinks() {
  const wanted = new URLSearchParams(window.location.search).get("redirect");
  if (!wanted || safeRedirect(wanted, "") === "") return;
  for (const link of document.querySelectorAll("a[data-keep-redirect]")) {
    const url = new URL(link.getAttribute("href"), window.location.href);
    url.searchParams.set("redirect", wanted);
    link.setAttribute("href", url.pathname + url.search);
  }
}

function setStatus(form, message, kind = "error") {
  const region = form.querySelector("[data-form-status]");
  if (!region) return;
  region.replaceChildren();
  if (!message) return;
  const note = document.createElement("p");
  note.className = `alert alert--${kind} auth-form__alert`;
  note.textContent = message; // server messages may echo input: never HTML
  region.append(note);
}

function setFieldError(form, name, message) {
  const slot = form.querySelector(`[data-error-for="${name}"]`);
  if (slot) slot.textContent = message || "";
  const input = name === "accept"
    ? form.querySelector("[data-guidelines-accept]")
    : form.elements.namedItem(name);
  if (input instanceof HTMLElement) {
    if (message) input.setAttribute("aria-invalid", "true");
    else input.removeAttribute("aria-invalid");
  }
}

function clearErrors(form) {
  for (const slot of form.querySelectorAll("[data-error-for]")) {
    setFieldError(form, slot.getAttribute("data-error-for"), "");
  }
  setStatus(form, "");
}

// Shows the first failure at its field and moves focus there.
function reportInvalid(form, errors) {
  for (const [name, message] of errors) setFieldError(form, name, message);
  if (errors.length === 0) return false;
  const [first] = errors[0];
  const target = first === "accept"
    ? form.querySelector("[data-guidelines-accept]")
    : form.elements.namedItem(first);
  if (target instanceof HTMLElement) target.focus();
  return true;
}

function emailError(value) {
  if (!value) return "请输入邮箱";
  if (!EMAIL_PATTERN.test(value)) return "请输入有效的邮箱地址";
  return "";
}

function credentials(form) {
  return {
    email: form.elements.namedItem("email").value.trim(),
    password: form.elements.namedItem("password").value,
    remember_me: form.elements.namedItem("remember_me").checked,
  };
}

function failed(form, result) {
  setStatus(form, result.message || "操作失败，请稍后重试");
  // api() has already raised the toast for failures.
}

// The registration API names each refused field in a line of its own:
// "Key: 'RegisterRequest.Email' Error:Field validation for 'Email' failed on
// the 'email' tag". Shown beside the fields in words.
const FIELD_OF = { Email: "email", Password: "password", ConfirmPassword: "confirm_password" };
const HINT_OF = {
  "email:required": "请输入邮箱",
  "email:email": "邮箱格式不正确",
  "password:required": "请输入密码",
  "password:min": "密码至少需要 8 位",
  "confirm_password:required": "请再次输入密码",
  "confirm_password:eqfield": "两次输入的密码不一致",
};
function validationHints(message) {
  const hints = [];
  for (const line of String(message || "").split("\n")) {
    const m = /Field validation for '(\w+)' failed on the '(\w+)' tag/.exec(line);
    const field = m && FIELD_OF[m[1]];
    if (field) hints.push([field, HINT_OF[`${field}:${m[2]}`] || "请检查这一项"]);
  }
  return hints;
}

function succeeded(result) {
  if (result.message) toast(result.message, "success");
  window.location.assign(redirectTarget());
}

// ---- password policy, mirrored from the server for live hints ----

function classCount(password) {
  let lower = false;
  let upper = false;
  let digit = false;
  let symbol = false;
  for (const ch of password) {
    if (ch >= "a" && ch <= "z") lower = true;
    else if (ch >= "A" && ch <= "Z") upper = true;
    else if (ch >= "0" && ch <= "9") digit = true;
    else symbol = true;
  }
  return [lower, upper, digit, symbol].filter(Boolean).length;
}

export function isWeakSequence(password) {
  const chars = Array.from(password.toLowerCase());
  if (chars.length <= 2) return false;
  for (let i = 0; i + 2 < chars.length; i += 1) {
    const [a, b, c] = [chars[i], chars[i + 1], chars[i + 2]].map((ch) => ch.codePointAt(0));
    if (a === b && b === c) return true;
    if (b - a === 1 && c - b === 1) return true;
    if (a - b === 1 && b - c === 1) return true;
    const triple = chars[i] + chars[i + 1] + chars[i + 2];
    if (KEYBOARD_RUNS.some((row) => row.includes(triple))) return true;
    if (KEYBOARD_COLUMNS.includes(triple)) return true;
  }
  return false;
}

function ruleMet(rule, password, item) {
  if (rule === "length") return new TextEncoder().encode(password).length >= MIN_PASSWORD_BYTES;
  if (rule === "classes") return classCount(password) >= Number(item.getAttribute("data-need") || 0);
  if (rule === "sequence") return password.length > 0 && !isWeakSequence(password);
  return true;
}

// Marks every hint; returns true when all of them are met.
function updateHints(list, password) {
  let all = true;
  for (const item of list.querySelectorAll("[data-rule]")) {
    const met = ruleMet(item.getAttribute("data-rule"), password, item);
    item.classList.toggle("is-met", met);
    const state = item.querySelector(".password-hints__state");
    if (state) state.textContent = met ? "已满足：" : "未满足：";
    all &&= met;
  }
  return all;
}

// ---- login ----

function initLogin(form) {
  const dialog = document.getElementById("restore-dialog");
  let pending = null; // the body that led to the restore question

  async function restore() {
    if (!pending) return;
    const confirmButton = dialog.querySelector("[data-restore-confirm]");
    setBusy(confirmButton, true);
    const result = await api("POST", "/api/auth/confirm-restore", pending);
    setBusy(confirmButton, false);
    if (result.success) {
      succeeded(result);
      return;
    }
    pending = null;
    dialog.close();
    failed(form, result);
  }

  dialog.querySelector("[data-restore-confirm]").addEventListener("click", restore);
  dialog.querySelector("[data-restore-cancel]").addEventListener("click", () => dialog.close());
  dialog.addEventListener("close", () => {
    if (!pending) return;
    pending = null;
    setStatus(form, "已取消恢复，账号仍处于注销中，未登录。", "info");
    form.elements.namedItem("password").focus();
  });

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    clearErrors(form);
    const body = credentials(form);
    const errors = [];
    const emailProblem = emailError(body.email);
    if (emailProblem) errors.push(["email", emailProblem]);
    if (!body.password) errors.push(["password", "请输入密码"]);
    if (reportInvalid(form, errors)) return;

    setBusy(form, true);
    const result = await api("POST", "/api/auth/login", body);
    setBusy(form, false);
    if (!result.success) {
      failed(form, result);
      return;
    }
    if (result.action === "confirm_restore") {
      pending = body;
      dialog.querySelector("[data-restore-message]").textContent =
        result.message || "你的账号正在注销中，登录将撤销注销并恢复账号";
      dialog.showModal();
      return;
    }
    succeeded(result);
  });
}

// ---- registration ----

function initGuidelines(form) {
  const dialog = document.getElementById("guidelines-dialog");
  const checkbox = form.querySelector("[data-guidelines-accept]");
  const forced = form.getAttribute("data-guidelines-force") === "true";
  const modal = form.getAttribute("data-guidelines-modal") === "true";
  const state = { accepted: !forced };
  if (!dialog) return state;

  const agree = dialog.querySelector("[data-guidelines-agree]");
  const countdown = dialog.querySelector("[data-guidelines-countdown]");
  // The reading time applies only where the site asks for the dialog.
  const timer = Number.parseInt(form.getAttribute("data-guidelines-timer") || "", 10);
  let remaining = modal && timer > 0 ? timer : 0;
  let ticker = 0;

  function showRemaining() {
    agree.disabled = remaining > 0;
    agree.textContent = remaining > 0 ? `我已阅读并同意（${remaining} 秒）` : "我已阅读并同意";
    countdown.textContent = remaining > 0 ? "请先阅读准则，倒计时结束后可同意" : "";
  }

  function tick() {
    remaining -= 1;
    if (remaining <= 0) {
      remaining = 0;
      clearInterval(ticker);
      ticker = 0;
      countdown.textContent = "";
    }
    showRemaining();
  }

  function open() {
    if (!dialog.open) dialog.showModal();
    showRemaining();
    // The clock runs only while the text is in front of the reader.
    if (remaining > 0 && !ticker) ticker = setInterval(tick, 1000);
  }

  dialog.addEventListener("close", () => {
    clearInterval(ticker);
    ticker = 0;
  });
  agree.addEventListener("click", () => {
    if (remaining > 0) return;
    state.accepted = true;
    if (checkbox) checkbox.checked = true;
    setFieldError(form, "accept", "");
    dialog.close();
    (checkbox || form.elements.namedItem("email")).focus();
  });
  dialog.querySelector("[data-guidelines-decline]").addEventListener("click", () => dialog.close());
  for (const button of form.querySelectorAll("[data-guidelines-open]")) {
    button.addEventListener("click", open);
  }
  if (checkbox) {
    checkbox.addEventListener("click", (event) => {
      // Ticking the box before the reading time has passed opens the text.
      if (checkbox.checked && remaining > 0) {
        event.preventDefault();
        open();
      }
    });
    checkbox.addEventListener("change", () => {
      state.accepted = checkbox.checked;
      if (checkbox.checked) setFieldError(form, "accept", "");
    });
  }

  showRemaining();
  if (modal) open();
  return state;
}

function initEmailCheck(form) {
  const input = form.elements.namedItem("email");
  let latest = "";
  input.addEventListener("blur", async (event) => {
    const email = input.value.trim();
    // Leaving for the submit button: the submit checks everything, and an
    // error line appearing now would shift the button from under the click.
    if (!email || (event.relatedTarget && event.relatedTarget.type === "submit")) return;
    const problem = emailError(email);
    setFieldError(form, "email", problem);
    if (problem || email === latest) return;
    latest = email;
    const result = await api("POST", "/api/auth/check-email", { email }, { silent: true });
    if (latest !== email || input.value.trim() !== email) return; // typed on meanwhile
    if (result.success && result.data && result.data.exists) {
      setFieldError(form, "email", "该邮箱已注册，可以直接登录");
    } else if (!result.success && result.status === 400) {
      setFieldError(form, "email", result.message);
    }
  });
  input.addEventListener("input", () => {
    latest = "";
    setFieldError(form, "email", "");
  });
}

function initRegister(form) {
  const guidelines = initGuidelines(form);
  initEmailCheck(form);

  const password = form.elements.namedItem("password");
  const confirm = form.elements.namedItem("confirm_password");
  const hints = form.querySelector("[data-password-hints]");
  const strength = Object.hasOwn(CLASS_NEEDED, form.getAttribute("data-strength"))
    ? form.getAttribute("data-strength") : "medium";
  updateHints(hints, "");

  password.addEventListener("input", () => {
    updateHints(hints, password.value);
    setFieldError(form, "password", "");
  });
  confirm.addEventListener("blur", () => {
    if (confirm.value && confirm.value !== password.value) {
      setFieldError(form, "confirm_password", "两次输入的密码不一致");
    }
  });
  confirm.addEventListener("input", () => {
    if (confirm.value === password.value) setFieldError(form, "confirm_password", "");
  });

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    clearErrors(form);
    const body = { ...credentials(form), confirm_password: confirm.value };
    const errors = [];
    const emailProblem = emailError(body.email);
    if (emailProblem) errors.push(["email", emailProblem]);
    if (!body.password) errors.push(["password", "请输入密码"]);
    else if (!updateHints(hints, body.password)) {
      errors.push(["password", strength === "low" ? "密码至少需要 8 位" : "密码还不符合上方列出的要求"]);
    }
    if (!body.confirm_password) errors.push(["confirm_password", "请再次输入密码"]);
    else if (body.confirm_password !== body.password) errors.push(["confirm_password", "两次输入的密码不一致"]);
    if (!guidelines.accepted) errors.push(["accept", "请先阅读并同意社区准则"]);
    if (reportInvalid(form, errors)) return;

    setBusy(form, true);
    // Quiet: the field lines of a refusal are shown in words, not raw.
    const result = await api("POST", "/api/auth/register", body, { silent: true });
    setBusy(form, false);
    if (!result.success) {
      if (result.status === 409) setFieldError(form, "email", result.message);
      const hints = validationHints(result.message);
      if (hints.length) {
        reportInvalid(form, hints);
        setStatus(form, "请检查标出的输入项");
        return;
      }
      if (result.message) toast(result.message, "error");
      failed(form, result);
      return;
    }
    succeeded(result);
  });
}

keepRedirectOnLinks();
for (const form of document.querySelectorAll("form[data-auth-form]")) {
  if (form.getAttribute("data-auth-form") === "login") initLogin(form);
  else if (form.getAttribute("data-auth-form") === "register") initRegister(form);
}
