// Back office: the site settings pages 品牌与合规, 安全与维护, 注册策略 and
// 审核与内容 (/admin/settings/...). The theme page has its own script.
//
// Every control of a setting carries data-setting="<key>" and data-kind:
//   text, textarea, select, int  saved by the 保存 of its card
//                                (form[data-setting-form]): one
//                                PUT /api/admin/site-settings {key, value}
//                                per field whose value changed; an int
//                                must be a positive whole number
//   bool                         a switch, saved when flipped with
//                                PUT /api/admin/site-settings/bool
//                                {key, value: "true" | "false"}
// The values come from GET /api/admin/site-settings: data.all holds the
// stored ones, data.defaults what the server falls back to, and data.audit
// the effective review switches (audit.* keys show those). A control shows
// the stored value, else the default, else its data-fallback. While a key
// is stored, its [data-setting-reset] button offers 恢复默认:
// DELETE /api/admin/site-settings?key=<key>. The API's refusals ("请输入正整数",
// "值必须为 true 或 false", ...) go under their field
// ([data-setting-error]); successes are shown as toasts.
import { api, toast, setBusy } from "/shared/static/js/app.js";

const ENDPOINT = "/api/admin/site-settings";
const TRUE_TEXT = new Set(["1", "t", "T", "true", "TRUE", "True"]);
const FALSE_TEXT = new Set(["0", "f", "F", "false", "FALSE", "False"]);
const POSITIVE_INT = /^[1-9]\d*$/;

const root = document.querySelector("[data-site-settings]");

// On a narrow screen the tabs scroll sideways: keep the open one in sight.
document.querySelector('.settings-subnav [aria-current="page"]')
  ?.scrollIntoView({ block: "nearest", inline: "center" });

function parseBool(text, fallback) {
  if (typeof text === "boolean") return text;
  const value = String(text ?? "").trim();
  if (TRUE_TEXT.has(value)) return true;
  if (FALSE_TEXT.has(value)) return false;
  return fallback;
}

const has = (object, key) => Boolean(object) && Object.prototype.hasOwnProperty.call(object, key);

if (root) {
  const statusLine = root.querySelector("[data-settings-status]");
  const errorBox = root.querySelector("[data-settings-error]");
  const controls = Array.from(root.querySelectorAll("[data-setting]"));
  const forms = Array.from(root.querySelectorAll("[data-setting-form]"));
  const maintenanceWarning = root.querySelector("[data-maintenance-warning]");
  let settings = { all: {}, defaults: {}, audit: {} };

  const keyOf = (control) => control.getAttribute("data-setting");
  const kindOf = (control) => control.getAttribute("data-kind") || "text";
  const controlFor = (key) => controls.find((c) => keyOf(c) === key);

  function setError(key, message) {
    const slot = root.querySelector(`[data-setting-error="${CSS.escape(key)}"]`);
    if (slot) slot.textContent = message || "";
    const control = controlFor(key);
    if (!control) return;
    if (message) control.setAttribute("aria-invalid", "true");
    else control.removeAttribute("aria-invalid");
  }

  // What the server uses for `key` now, as text (switches as a boolean).
  function effective(control) {
    const key = keyOf(control);
    const fallback = control.getAttribute("data-fallback") ?? "";
    if (kindOf(control) === "bool") {
      const auditName = key.startsWith("audit.") ? key.slice("audit.".length) : "";
      if (auditName && has(settings.audit, auditName)) return Boolean(settings.audit[auditName]);
      const stored = has(settings.all, key) ? settings.all[key] : settings.defaults?.[key];
      return parseBool(stored, parseBool(fallback, false));
    }
    if (has(settings.all, key)) return String(settings.all[key] ?? "");
    if (has(settings.defaults, key)) return String(settings.defaults[key] ?? "");
    return fallback;
  }

  function showSwitchState(control) {
    const state = control.closest("[data-setting-field]")?.querySelector("[data-switch-state]");
    if (state) state.textContent = control.checked ? "已开启" : "已关闭";
    if (keyOf(control) === "maintenance.enabled" && maintenanceWarning) {
      maintenanceWarning.hidden = !control.checked;
    }
  }

  // Puts the server's value into one control and remembers it as saved.
  function fill(control) {
    const value = effective(control);
    if (kindOf(control) === "bool") {
      control.checked = value;
      showSwitchState(control);
      return;
    }
    if (control instanceof HTMLSelectElement
      && !Array.from(control.options).some((o) => o.value === value)) {
      control.value = control.getAttribute("data-fallback") || control.options[0].value;
    } else {
      control.value = value;
    }
    control.dataset.saved = control.value;
  }

  function showResets() {
    for (const button of root.querySelectorAll("[data-setting-reset]")) {
      button.hidden = !has(settings.all, button.getAttribute("data-setting-reset"));
    }
  }

  async function read() {
    const result = await api("GET", ENDPOINT, undefined, { silent: true });
    if (!result.success || !result.data) return result;
    const data = result.data;
    settings = {
      all: data.all && typeof data.all === "object" ? data.all : {},
      defaults: data.defaults && typeof data.defaults === "object" ? data.defaults : {},
      audit: data.audit && typeof data.audit === "object" ? data.audit : {},
    };
    return result;
  }

  // Reads the settings again and shows the given keys' values (other
  // fields keep what is being typed into them) and every switch.
  async function refresh(keys) {
    const result = await read();
    if (!result.success) return;
    for (const control of controls) {
      if (kindOf(control) === "bool" || keys.includes(keyOf(control))) fill(control);
    }
    showResets();
  }

  // ---- cards with a 保存 button ----

  function check(control) {
    if (kindOf(control) === "int" && (!POSITIVE_INT.test(control.value) || Number(control.value) > 2147483647)) {
      return "请输入正整数";
    }
    return "";
  }

  async function saveForm(form) {
    const fields = Array.from(form.querySelectorAll("[data-setting]")).filter((c) => kindOf(c) !== "bool");
    for (const control of fields) {
      const kind = kindOf(control);
      if (kind === "text" || kind === "int") control.value = control.value.trim();
    }
    const changed = fields.filter((c) => c.value !== c.dataset.saved);
    for (const control of form.querySelectorAll("[data-setting]")) setError(keyOf(control), "");
    if (changed.length === 0) {
      toast("没有需要保存的修改", "info");
      return;
    }
    let firstInvalid = null;
    for (const control of changed) {
      const problem = check(control);
      if (problem) {
        setError(keyOf(control), problem);
        firstInvalid ??= control;
      }
    }
    if (firstInvalid) {
      firstInvalid.focus();
      return;
    }

    setBusy(form, true);
    const saved = [];
    let message = "";
    for (const control of changed) {
      const key = keyOf(control);
      const value = control.value;
      const result = await api("PUT", ENDPOINT, { key, value }, { silent: true });
      if (result.success) {
        saved.push(key);
        message = result.message || message;
      } else {
        setError(key, result.message);
        firstInvalid ??= control;
      }
    }
    setBusy(form, false);
    if (saved.length) {
      await refresh(saved);
      toast(message || "设置已更新", "success");
    }
    if (firstInvalid) {
      toast(`有 ${changed.length - saved.length} 项未能保存，请查看提示`, "error");
      firstInvalid.focus();
    }
  }

  for (const form of forms) {
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      saveForm(form);
    });
  }
  for (const control of controls) {
    if (kindOf(control) === "bool") continue;
    control.addEventListener("input", () => setError(keyOf(control), ""));
  }

  // ---- switches ----

  async function flip(control) {
    const key = keyOf(control);
    const value = control.checked;
    setError(key, "");
    showSwitchState(control);
    control.disabled = true;
    const result = await api("PUT", `${ENDPOINT}/bool`, { key, value: String(value) }, { silent: true });
    control.disabled = false;
    if (!result.success) {
      control.checked = !value;
      showSwitchState(control);
      setError(key, result.message);
      control.focus();
      return;
    }
    toast(result.message || "设置已更新", "success");
    await refresh([key]);
    control.focus();
  }

  for (const control of controls) {
    if (kindOf(control) === "bool") control.addEventListener("change", () => flip(control));
  }

  // ---- 恢复默认 ----

  async function resetKey(button) {
    const key = button.getAttribute("data-setting-reset");
    const control = controlFor(key);
    setBusy(button, true);
    const result = await api("DELETE", `${ENDPOINT}?key=${encodeURIComponent(key)}`, undefined, { silent: true });
    setBusy(button, false);
    if (!result.success) {
      setError(key, result.message);
      return;
    }
    setError(key, "");
    toast(result.message || "已恢复默认值", "success");
    await refresh([key]);
    if (control) control.focus();
  }

  root.addEventListener("click", (event) => {
    const button = event.target.closest("[data-setting-reset]");
    if (button && !button.disabled) resetKey(button);
  });

  // ---- start ----

  (async () => {
    const result = await read();
    if (!result.success) {
      statusLine.hidden = true;
      errorBox.textContent = result.message || "设置读取失败，请稍后重试";
      errorBox.hidden = false;
      return;
    }
    for (const control of controls) {
      fill(control);
      control.disabled = false;
    }
    for (const form of forms) {
      for (const button of form.querySelectorAll("button[type=submit]")) button.disabled = false;
    }
    showResets();
    statusLine.hidden = true;
    statusLine.textContent = "";
    root.setAttribute("data-ready", "true");
  })();
}
