// Shared front-end module for every theme and the back office.
//
// Page scripts import from "/shared/static/js/app.js"; the layouts map that
// specifier to the versioned URL with an import map, so every script shares
// one instance of this module and browsers refetch it when it changes.
// Helpers for building page content (elements, number and time formats,
// pagers, list state in the address) live beside it in ui.js.
//
// Exports:
//   getCSRFToken()            the token of the "qrn_csrf" cookie, or "".
//   api(method, url, body, options)
//                             fetch wrapper for the JSON envelope; never
//                             throws; resolves to the envelope plus `status`
//                             and a normalised `message`; shows failures as
//                             toasts unless options.silent.
//   toast(text, kind, options)  a transient notice; kind is "info",
//                             "success", "warning" or "error".
//   escapeHTML(text)          text made safe to put into HTML.
//   safeRedirect(path, fallback)  path if it stays on this site, else fallback.
//   setBusy(element, busy)    disables a button or form while a request runs.
//
// Behaviours wired by data attributes (no inline handlers, CSP-safe):
//   data-confirm="问题"        asks before the click or form submission goes on.
//   data-action="logout"      POSTs /api/auth/logout, then goes to
//                             data-redirect or "/".
//   data-toggle="id"          disclosure button for the element with that id:
//                             keeps aria-expanded and data-collapsed in step.
//   form[data-api]            submits through api(): method from data-method
//                             (default the form's method), URL from action,
//                             JSON body from the fields (multipart when the
//                             form's enctype says so); then toasts the
//                             message, fires "api:success" / "api:error" on the
//                             form, and follows data-redirect or data-reload.

const CSRF_COOKIE = "qrn_csrf";
const CSRF_HEADER = "X-CSRF-Token";
const SAFE_METHODS = new Set(["GET", "HEAD", "OPTIONS"]);
const NETWORK_ERROR = "网络异常，请稍后重试";
const TOAST_KINDS = new Set(["info", "success", "warning", "error"]);
const MAX_TOASTS = 4;

export function getCSRFToken() {
  for (const part of document.cookie.split(";")) {
    const eq = part.indexOf("=");
    if (eq < 0 || part.slice(0, eq).trim() !== CSRF_COOKIE) continue;
    const raw = part.slice(eq + 1).trim();
    try {
      return decodeURIComponent(raw);
    } catch {
      return raw;
    }
  }
  return "";
}

export function escapeHTML(text) {
  return String(text ?? "").replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// Only same-site absolute paths pass: "//host" and "/\host" would leave the site.
export function safeRedirect(path, fallback = "/") {
  if (typeof path !== "string" || !path.startsWith("/")) return fallback;
  // Resolve it as the browser will: it drops tabs and newlines and reads
  // "\\" as "/", so only the resolved origin tells where it really goes.
  let url;
  try {
    url = new URL(path, window.location.origin);
  } catch {
    return fallback;
  }
  if (url.origin !== window.location.origin) return fallback;
  return url.pathname + url.search + url.hash;
}

export function setBusy(element, busy) {
  if (!element) return;
  if (busy) element.setAttribute("aria-busy", "true");
  else element.removeAttribute("aria-busy");
  const controls = element instanceof HTMLFormElement
    ? element.querySelectorAll("button, input[type=submit]")
    : [element];
  for (const control of controls) control.disabled = busy;
}

function statusMessage(status) {
  if (status === 401) return "登录已过期，请重新登录";
  if (status === 403) return "没有权限执行此操作";
  if (status === 404) return "请求的内容不存在";
  if (status === 413) return "提交的内容过大";
  if (status === 429) return "操作过于频繁，请稍后重试";
  if (status >= 500) return "服务器繁忙，请稍后重试";
  return "请求失败，请稍后重试";
}

function withQuery(url, params) {
  const target = new URL(url, window.location.href);
  for (const [key, value] of Object.entries(params)) {
    if (value !== undefined && value !== null) target.searchParams.set(key, String(value));
  }
  return target.origin === window.location.origin
    ? target.pathname + target.search
    : target.href;
}

export async function api(method, url, body, options = {}) {
  const verb = String(method || "GET").toUpperCase();
  const headers = { Accept: "application/json", ...(options.headers || {}) };
  const init = { method: verb, headers, credentials: "same-origin", signal: options.signal };

  if (verb === "GET" || verb === "HEAD") {
    if (body && typeof body === "object" && !(body instanceof FormData)) url = withQuery(url, body);
  } else if (body instanceof FormData) {
    init.body = body; // the browser writes the multipart boundary itself
  } else if (body !== undefined) {
    headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  if (!SAFE_METHODS.has(verb)) headers[CSRF_HEADER] = getCSRFToken();

  let response;
  try {
    response = await fetch(url, init);
  } catch (err) {
    const aborted = err && err.name === "AbortError";
    const result = { success: false, status: 0, message: aborted ? "" : NETWORK_ERROR, aborted };
    if (!aborted && !options.silent) toast(result.message, "error");
    return result;
  }

  let payload = null;
  try {
    payload = await response.json();
  } catch {
    payload = null; // plain-text or HTML answers (404 page, 503 page)
  }
  const envelope = payload && typeof payload === "object" && !Array.isArray(payload) ? payload : {};
  const success = typeof envelope.success === "boolean" ? envelope.success : response.ok;
  let message = envelope.message || envelope.error || "";
  if (!success && !message) message = statusMessage(response.status);

  const result = { ...envelope, success, status: response.status, message };
  if (!success && !options.silent) toast(message, "error");
  return result;
}

function toastRegion() {
  let region = document.querySelector("[data-toast-region]");
  if (!region) {
    region = document.createElement("div");
    region.className = "toast-region";
    region.setAttribute("data-toast-region", "");
    region.setAttribute("aria-live", "polite");
    document.body.append(region);
  }
  return region;
}

export function toast(text, kind = "info", options = {}) {
  if (!text) return null;
  const type = TOAST_KINDS.has(kind) ? kind : "info";
  const region = toastRegion();
  while (region.children.length >= MAX_TOASTS) region.firstElementChild.remove();

  const item = document.createElement("div");
  item.className = `toast toast--${type}`;
  const body = document.createElement("p");
  body.className = "toast__text";
  body.textContent = String(text); // never innerHTML: messages can echo user input
  const close = document.createElement("button");
  close.type = "button";
  close.className = "toast__close";
  close.setAttribute("aria-label", "关闭提示");
  close.textContent = "×";
  item.append(body, close);
  region.append(item);

  const timeout = options.timeout ?? (type === "error" ? 6000 : 3500);
  let timer = 0;
  const dismiss = () => {
    clearTimeout(timer);
    item.remove();
  };
  const arm = () => {
    if (timeout > 0) timer = setTimeout(dismiss, timeout);
  };
  close.addEventListener("click", dismiss);
  item.addEventListener("mouseenter", () => clearTimeout(timer));
  item.addEventListener("mouseleave", arm);
  arm();
  return item;
}

// ---- a message carried across one page load ----

const FLASH_KEY = "lv.flash";

// Shows `text` as a success toast on the next page this tab loads (after a
// redirect or reload). With storage blocked it is shown at once instead.
export function flash(text) {
  if (!text) return;
  try {
    window.sessionStorage.setItem(FLASH_KEY, text);
  } catch {
    toast(text, "success");
  }
}

function showFlash() {
  let text = null;
  try {
    text = window.sessionStorage.getItem(FLASH_KEY);
    window.sessionStorage.removeItem(FLASH_KEY);
  } catch {
    return;
  }
  if (text) toast(text, "success");
}

// ---- behaviours wired by data attributes ----

function confirmGate(event) {
  const source = event.type === "submit" ? event.target : event.target.closest("[data-confirm]");
  if (!source || !source.hasAttribute("data-confirm")) return;
  if (event.type === "click" && source instanceof HTMLFormElement) return; // asked on submit
  if (!window.confirm(source.getAttribute("data-confirm"))) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
}

async function logout(trigger) {
  setBusy(trigger, true);
  const result = await api("POST", "/api/auth/logout");
  if (result.success) {
    window.location.assign(safeRedirect(trigger.getAttribute("data-redirect"), "/"));
    return;
  }
  setBusy(trigger, false);
}

function setExpanded(button, expanded) {
  const target = document.getElementById(button.getAttribute("data-toggle"));
  button.setAttribute("aria-expanded", String(expanded));
  if (target) target.setAttribute("data-collapsed", String(!expanded));
}

function openToggles() {
  return document.querySelectorAll('[data-toggle][aria-expanded="true"]:not([hidden])');
}

function initToggles() {
  for (const button of document.querySelectorAll("[data-toggle]")) {
    if (!document.getElementById(button.getAttribute("data-toggle"))) continue;
    button.setAttribute("aria-controls", button.getAttribute("data-toggle"));
    setExpanded(button, false);
    button.hidden = false;
  }
}

function formBody(form) {
  if ((form.getAttribute("enctype") || "").toLowerCase() === "multipart/form-data") {
    return new FormData(form);
  }
  const body = {};
  for (const field of form.elements) {
    if (!field.name || field.disabled || field.type === "submit" || field.type === "button") continue;
    if (field.type === "checkbox") {
      body[field.name] = field.checked;
    } else if (field.type === "radio") {
      if (field.checked) body[field.name] = field.value;
    } else if (field.dataset.type === "number" || field.type === "number") {
      body[field.name] = field.value === "" ? null : Number(field.value);
    } else {
      body[field.name] = field.value;
    }
  }
  return body;
}

async function submitApiForm(form) {
  const method = form.getAttribute("data-method") || form.getAttribute("method") || "POST";
  const url = form.getAttribute("action") || window.location.pathname;
  setBusy(form, true);
  const result = await api(method, url, formBody(form));
  setBusy(form, false);
  form.dispatchEvent(new CustomEvent(result.success ? "api:success" : "api:error", { detail: result }));
  if (!result.success) return;
  if (result.message) toast(result.message, "success");
  const redirect = form.getAttribute("data-redirect");
  if (redirect) window.location.assign(safeRedirect(redirect, "/"));
  else if (form.hasAttribute("data-reload")) window.location.reload();
}

function onClick(event) {
  const logoutTrigger = event.target.closest('[data-action="logout"]');
  if (logoutTrigger) {
    event.preventDefault();
    logout(logoutTrigger);
    return;
  }
  const toggle = event.target.closest("[data-toggle]");
  if (toggle) {
    setExpanded(toggle, toggle.getAttribute("aria-expanded") !== "true");
    return;
  }
  // A click outside an open disclosure closes it (menus on small screens).
  for (const button of openToggles()) {
    const target = document.getElementById(button.getAttribute("data-toggle"));
    if (target && !target.contains(event.target)) setExpanded(button, false);
  }
}

function onKeydown(event) {
  if (event.key !== "Escape") return;
  for (const button of openToggles()) {
    setExpanded(button, false);
    button.focus();
  }
}

function onSubmit(event) {
  const form = event.target;
  if (!(form instanceof HTMLFormElement) || !form.hasAttribute("data-api")) return;
  event.preventDefault();
  submitApiForm(form);
}

// Page scripts that import a differently written URL would evaluate this
// module twice; the document-level mark keeps the listeners single.
const WIRED = Symbol.for("lumenvale.app.wired");
if (!document[WIRED]) {
  document[WIRED] = true;
  document.addEventListener("click", confirmGate, true);
  document.addEventListener("submit", confirmGate, true);
  document.addEventListener("click", onClick);
  document.addEventListener("keydown", onKeydown);
  document.addEventListener("submit", onSubmit);
  initToggles();
  showFlash();
}
