// Editor page of Tessel 2026 (/studio/write).
//
// The form carries the post's id and status when it edits one. Both buttons
// save: a new post through POST /api/studio/posts, an existing one through
// PUT /api/studio/posts/:id. "发布" then submits the post for review when it
// is a draft (review on; a rejected post becomes a draft when edited) and
// opens it; "保存草稿" stays on the page, which from then on edits the saved
// post. The API's own messages are shown in the status line and as toasts;
// the message of a step that ends on another page is handed over through
// sessionStorage and shown there (post.js).
//
// The Markdown editor is EasyMDE when its bundle loaded; its preview uses
// the same sanitised rendering as the post page. Pictures (JPEG, PNG, GIF,
// WebP, at most 5 MB) come in through the 图片 button, a drop or a paste:
// each is sent as the multipart field "file" to POST /api/posts/upload-image,
// whose answer is {msg, code: 0, data: {errFiles, succMap: {name: url}}}
// (a refusal is {success: false, message}), and lands in the text as
// ![图片](/uploads/posts/...). Without EasyMDE the plain text area is the
// editor.
import { api, flash, toast, setBusy } from "/shared/static/js/app.js";
import { loadRenderer, renderHTML, rendererURLs } from "/static/js/markdown.js";

const TITLE_MAX = 200;
const MIN_LEAD_MS = 30 * 60 * 1000;

const IMAGE_ENDPOINT = "/api/posts/upload-image";
const IMAGE_TYPES = ["image/jpeg", "image/png", "image/gif", "image/webp"];
const IMAGE_MAX_BYTES = 5 * 1024 * 1024;
const IMAGE_EXTENSION = /\.(jpe?g|png|gif|webp)$/i;
const IMAGE_PATH = "/uploads/posts/";

const form = document.getElementById("write-form");

// Toolbar with text labels: the site ships no icon font. Each entry is
// [name, action, text, title]; EasyMDE shows the text and uses the title as
// tooltip and as the button's spoken name, so a title holds its button's
// word (what is read out is what is on screen, and voice control finds the
// button by it). The one-letter buttons are symbols, named by their titles.
const TOOLBAR = [
  ["bold", "toggleBold", "B", "粗体"],
  ["italic", "toggleItalic", "I", "斜体"],
  ["heading", "toggleHeadingSmaller", "H", "标题级别"],
  ["strikethrough", "toggleStrikethrough", "S", "删除线"],
  "|",
  ["quote", "toggleBlockquote", "引用", "引用"],
  ["unordered-list", "toggleUnorderedList", "列表", "无序列表"],
  ["ordered-list", "toggleOrderedList", "编号", "编号列表"],
  ["code", "toggleCodeBlock", "代码", "代码"],
  ["link", "drawLink", "链接", "插入链接"],
  ["upload-image", "drawUploadedImage", "图片", "插入图片"],
  ["table", "drawTable", "表格", "插入表格"],
  ["horizontal-rule", "drawHorizontalRule", "分隔线", "分隔线"],
  "|",
  ["preview", "togglePreview", "预览", "预览"],
  ["side-by-side", "toggleSideBySide", "并排", "并排预览"],
  ["fullscreen", "toggleFullScreen", "全屏", "全屏"],
  "|",
  ["undo", "undo", "撤销", "撤销"],
  ["redo", "redo", "重做", "重做"],
];

function pad(n) {
  return String(n).padStart(2, "0");
}

// A datetime-local value ("2025-01-01T10:00") read in the browser's zone,
// written as RFC 3339 with that zone's offset.
export function toRFC3339(localValue) {
  const date = new Date(localValue);
  if (Number.isNaN(date.getTime())) return "";
  const offset = -date.getTimezoneOffset();
  const sign = offset >= 0 ? "+" : "-";
  const abs = Math.abs(offset);
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}:00` +
    `${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`;
}

// RFC 3339 from the server as a datetime-local value in the browser's zone.
function toLocalInput(rfc3339) {
  const date = new Date(rfc3339);
  if (!rfc3339 || Number.isNaN(date.getTime())) return "";
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

// The server goes by the name's extension, browsers by the type.
function isImageFile(file) {
  return IMAGE_TYPES.includes(file.type) || IMAGE_EXTENSION.test(file.name);
}

// EasyMDE's imageUploadFunction: one file, then onSuccess(url) or
// onError(message).
async function uploadImage(file, onSuccess, onError) {
  if (!isImageFile(file)) {
    onError("仅支持 jpg / jpeg / png / gif / webp 格式");
    return;
  }
  if (file.size > IMAGE_MAX_BYTES) {
    onError("图片大小不能超过 5MB");
    return;
  }
  const body = new FormData();
  body.append("file", file, file.name);
  const result = await api("POST", IMAGE_ENDPOINT, body, { silent: true });
  const stored = result.code === 0 && result.data && typeof result.data.succMap === "object"
    ? result.data.succMap : null;
  const url = stored ? String(stored[file.name] ?? Object.values(stored)[0] ?? "") : "";
  if (!result.success || !url.startsWith(IMAGE_PATH)) {
    onError(result.message || result.msg || "图片上传失败，请稍后重试");
    return;
  }
  onSuccess(url);
}

function initEditor(textarea) {
  if (typeof window.EasyMDE !== "function") return null;
  const urls = rendererURLs(form);
  let render = null;
  loadRenderer(urls).then((fn) => { render = fn; });

  const toolbar = TOOLBAR.map((item) => {
    if (item === "|") return item;
    const [name, action, text, title] = item;
    return { name, action: window.EasyMDE[action], className: `tb-${name}`, text, title };
  });
  // EasyMDE's own picker adds a change listener on every click, and one
  // left by a cancelled choice would send the next file twice: the button
  // opens the hidden input, whose single listener is added below.
  const imageButton = toolbar.find((item) => item.name === "upload-image");
  imageButton.action = (instance) => {
    const picker = instance.gui.toolbar.querySelector(".imageInput");
    picker.value = "";
    picker.click();
  };
  const editor = new window.EasyMDE({
    element: textarea,
    autoDownloadFontAwesome: false,
    spellChecker: false,
    nativeSpellcheck: true,
    status: false,
    forceSync: true,
    minHeight: "360px",
    placeholder: textarea.getAttribute("placeholder") || "",
    toolbar,
    uploadImage: true,
    imageUploadFunction: uploadImage,
    imageAccept: IMAGE_TYPES.join(","),
    imageMaxSize: IMAGE_MAX_BYTES,
    errorCallback: (message) => toast(message, "error"),
    insertTexts: { uploadedImage: ["![图片](#url#)", ""] },
    promptURLs: false,
    shortcuts: { drawImage: null, toggleFullScreen: null },
    previewRender(markdown, preview) {
      if (render) return renderHTML(render, markdown);
      // The libraries are still loading (or missing): show the text as is.
      loadRenderer(urls).then((fn) => {
        if (fn) preview.innerHTML = renderHTML(fn, markdown);
      });
      const plain = document.createElement("pre");
      plain.textContent = markdown;
      return plain.outerHTML;
    },
  });

  // Accessibility: reachable toolbar, a labelled input, the label focuses it.
  for (const button of form.querySelectorAll(".editor-toolbar button")) {
    button.tabIndex = 0;
  }
  const picker = editor.gui.toolbar.querySelector(".imageInput");
  if (picker) {
    picker.addEventListener("change", () => {
      if (picker.files && picker.files.length) editor.uploadImagesUsingCustomFunction(uploadImage, picker.files);
    });
  }
  const input = editor.codemirror.getInputField();
  input.setAttribute("aria-labelledby", "write-body-label");
  input.setAttribute("aria-describedby", textarea.getAttribute("aria-describedby") || "");
  document.getElementById("write-body-label")?.addEventListener("click", (event) => {
    event.preventDefault();
    editor.codemirror.focus();
  });
  return editor;
}

function setStatus(message, kind) {
  const region = form.querySelector("[data-form-status]");
  region.replaceChildren();
  if (!message) return;
  const note = document.createElement("p");
  note.className = `alert alert--${kind} write-actions__alert`;
  note.textContent = message; // server messages may echo input: never HTML
  region.append(note);
}

function setFieldError(name, message) {
  const slot = form.querySelector(`[data-error-for="${name}"]`);
  if (slot) slot.textContent = message || "";
  const input = name === "body" ? document.getElementById("write-body") : form.elements.namedItem(name);
  if (input instanceof HTMLElement) {
    if (message) input.setAttribute("aria-invalid", "true");
    else input.removeAttribute("aria-invalid");
  }
}

function collect(editor) {
  const field = (name) => form.elements.namedItem(name);
  const postType = form.querySelector('input[name="post_type"]:checked')?.value || "original";
  const schedule = field("scheduled_at").value;
  return {
    title: field("title").value.trim(),
    body: editor ? editor.value() : document.getElementById("write-body").value,
    tags: field("tags").value.trim(),
    category_id: field("category_id").value,
    visibility: field("visibility").value,
    post_type: postType,
    reprint_source: postType === "reprint" ? field("reprint_source").value.trim() : "",
    declaration: field("declaration").value,
    reprint_prohibited: field("reprint_prohibited").checked,
    scheduled_at: schedule ? toRFC3339(schedule) : "",
  };
}

// Checks made here before any request; returns the failures in form order.
function validate(body, scheduleValue) {
  const errors = [];
  if (!body.title) errors.push(["title", "请填写标题"]);
  else if (Array.from(body.title).length > TITLE_MAX) errors.push(["title", `标题不能超过 ${TITLE_MAX} 个字符`]);
  if (!body.body.trim()) errors.push(["body", "请填写正文"]);
  if (body.post_type === "reprint" && !body.reprint_source) errors.push(["reprint_source", "请填写转载来源"]);
  if (scheduleValue) {
    const when = new Date(scheduleValue).getTime();
    if (Number.isNaN(when)) errors.push(["scheduled_at", "请填写有效的时间"]);
    else if (when - Date.now() < MIN_LEAD_MS) errors.push(["scheduled_at", "定时发布时间至少需晚于当前 30 分钟"]);
  }
  return errors;
}

function init() {
  const textarea = document.getElementById("write-body");
  const editor = initEditor(textarea);
  const state = {
    id: form.getAttribute("data-post-id") || "",
    status: form.getAttribute("data-post-status") || "",
    dirty: false,
    busy: false,
  };

  const schedule = form.elements.namedItem("scheduled_at");
  schedule.value = toLocalInput(form.getAttribute("data-scheduled-at") || "");
  schedule.min = toLocalInput(new Date(Date.now() + MIN_LEAD_MS).toISOString());

  const sourceField = form.querySelector("[data-reprint-source]");
  const syncSource = () => {
    sourceField.hidden = form.querySelector('input[name="post_type"]:checked')?.value !== "reprint";
  };
  for (const radio of form.querySelectorAll('input[name="post_type"]')) radio.addEventListener("change", syncSource);
  syncSource();

  const markDirty = () => { state.dirty = true; };
  form.addEventListener("input", markDirty);
  form.addEventListener("change", markDirty);
  editor?.codemirror.on("change", markDirty);
  window.addEventListener("beforeunload", (event) => {
    if (!state.dirty) return;
    event.preventDefault();
    event.returnValue = "";
  });
  // Enter in a single-line field must not submit the form by itself.
  form.addEventListener("submit", (event) => event.preventDefault());

  async function save(mode, button) {
    if (state.busy) return;
    for (const slot of form.querySelectorAll("[data-error-for]")) setFieldError(slot.getAttribute("data-error-for"), "");
    setStatus("", "info");
    const body = collect(editor);
    const errors = validate(body, schedule.value);
    if (errors.length) {
      for (const [name, message] of errors) setFieldError(name, message);
      const [first] = errors[0];
      if (first === "body" && editor) editor.codemirror.focus();
      else form.elements.namedItem(first)?.focus();
      setStatus(errors[0][1], "danger");
      return;
    }

    state.busy = true;
    setBusy(form, true);
    button.setAttribute("aria-busy", "true");
    try {
      const creating = !state.id;
      const result = creating
        ? await api("POST", "/api/studio/posts", body)
        : await api("PUT", `/api/studio/posts/${encodeURIComponent(state.id)}`, body);
      if (!result.success) {
        setStatus(result.message, "danger");
        return;
      }
      const messages = [result.message];
      if (creating) {
        state.id = String(result.data?.id ?? "");
        state.status = result.data?.status ?? "";
        if (state.id) window.history.replaceState(null, "", `/studio/write?id=${encodeURIComponent(state.id)}`);
      } else if (state.status === "rejected") {
        state.status = "draft"; // an edit sends a rejected post back to the drafts
      }
      state.dirty = false;

      if (mode === "publish" && state.status === "draft" && state.id) {
        const submitted = await api("POST", `/api/studio/posts/${encodeURIComponent(state.id)}/submit`);
        if (!submitted.success) {
          setStatus(`${result.message || "已保存"}，但提交审核失败：${submitted.message}`, "warning");
          return;
        }
        state.status = "pending";
        messages.push(submitted.message);
      }

      const text = messages.filter(Boolean).join("，");
      if (mode === "publish" && state.id) {
        flash(text);
        window.location.assign(`/posts/${encodeURIComponent(state.id)}`);
        return;
      }
      setStatus(text, "success");
      toast(text, "success");
    } finally {
      state.busy = false;
      setBusy(form, false);
      button.removeAttribute("aria-busy");
    }
  }

  for (const button of form.querySelectorAll("[data-save]")) {
    button.addEventListener("click", () => save(button.getAttribute("data-save"), button));
  }
}

if (form) init();
