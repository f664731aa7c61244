// Personal settings of Tessel 2026: the profile (/settings/profile).
//
// The form holds the name (1 to 16 characters: Chinese, letters, digits,
// "_" and "-") and the signature (at most 128 characters, counted as the
// server counts them, with a live counter). Both are checked here, then
// sent together to PUT /api/settings/profile {username, bio}: the current
// name goes along when only the signature changed. A refusal (400, 403,
// 409) is shown above the button; on success the message waits for the
// reloaded page, which prints the new values or the 审核中 badges.
//
// The avatar: a picture chosen in the file field (JPEG, PNG or WebP, at
// most 5 MB, at least 128×128, refused here with the server's own words)
// opens the crop box. The picture is shown scaled to fit; the square on it
// is moved by dragging, resized by its corners (pointer events), and from
// the keyboard with the arrow keys and + / -. The square is kept in the
// picture's own pixels (naturalWidth / naturalHeight), which is what
// POST /api/settings/avatar reads: multipart with the file as `avatar` and
// crop_x, crop_y, crop_size. A direct change answers data.url, shown at
// once here and in the page header; a change that waits for review answers
// only a message, and the avatar's 审核中 badge appears.
import { api, flash, toast, setBusy } from "/shared/static/js/app.js";
import { el, charCount } from "/shared/static/js/ui.js";

const USERNAME_MAX = 16;
const USERNAME_PATTERN = /^[\p{Script=Han}A-Za-z0-9_-]+$/u;
const BIO_MAX = 128;

const AVATAR_TYPES = new Set(["image/jpeg", "image/png", "image/webp"]);
const AVATAR_MAX_BYTES = 5 * 1024 * 1024;
const AVATAR_MIN_SIDE = 128;
const CROP_MAX_SIDE = 3840; // the largest square the server scales down
const STAGE_MAX_HEIGHT = 360;
// Keyboard steps, in screen pixels (turned into the picture's pixels).
const KEY_STEP = 8;
const KEY_STEP_FAST = 40;

const root = document.querySelector("[data-profile-page]");

function showPending(type) {
  const badge = root.querySelector(`[data-pending-badge="${type}"]`);
  if (badge) badge.hidden = false;
}

// ---- name and signature ----

function initProfileForm() {
  const form = root.querySelector("[data-profile-form]");
  const username = form.elements.namedItem("username");
  const bio = form.elements.namedItem("bio");
  const counter = form.querySelector("[data-bio-count]");
  const alertBox = form.querySelector("[data-profile-error]");

  function setFieldError(field, message) {
    form.querySelector(`[data-field-error="${field.name}"]`).textContent = message;
    if (message) field.setAttribute("aria-invalid", "true");
    else field.removeAttribute("aria-invalid");
  }

  function countBio() {
    const n = charCount(bio.value.trim());
    counter.textContent = `${n} / ${BIO_MAX}`;
    counter.classList.toggle("is-over", n > BIO_MAX);
  }

  function usernameProblem(name) {
    if (!name) return "请填写用户名";
    if (charCount(name) > USERNAME_MAX) return `用户名不能超过 ${USERNAME_MAX} 个字符`;
    if (!USERNAME_PATTERN.test(name)) return "用户名只能包含中文、字母、数字、下划线和连字符";
    return "";
  }

  username.addEventListener("input", () => setFieldError(username, ""));
  bio.addEventListener("input", () => {
    countBio();
    if (charCount(bio.value.trim()) <= BIO_MAX) setFieldError(bio, "");
  });

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (form.getAttribute("aria-busy") === "true") return;
    alertBox.textContent = "";
    const name = username.value.trim();
    const text = bio.value.trim();
    const nameProblem = usernameProblem(name);
    const bioProblem = charCount(text) > BIO_MAX ? `个性签名不能超过 ${BIO_MAX} 个字符` : "";
    setFieldError(username, nameProblem);
    setFieldError(bio, bioProblem);
    if (nameProblem || bioProblem) {
      (nameProblem ? username : bio).focus();
      return;
    }
    if (name === username.getAttribute("data-current") && text === (bio.getAttribute("data-current") || "").trim()) {
      toast("资料没有变化", "info");
      return;
    }

    setBusy(form, true);
    const result = await api("PUT", "/api/settings/profile", { username: name, bio: text }, { silent: true });
    if (!result.success) {
      setBusy(form, false);
      alertBox.textContent = result.message || "保存失败，请稍后重试";
      return;
    }
    // The page is printed again with what the server now holds (or the
    // 审核中 badges); the message is shown there.
    flash(result.message || "资料已保存");
    window.location.reload();
  });

  countBio();
}

// ---- the avatar ----

function clamp(value, min, max) {
  return Math.min(Math.max(value, min), max);
}

function initAvatar() {
  const input = root.querySelector("[data-avatar-file]");
  const chosenName = root.querySelector("[data-avatar-name]");
  const error = root.querySelector("[data-avatar-error]");
  const panel = root.querySelector("[data-avatar-crop]");
  const frame = panel.querySelector("[data-crop-frame]");
  const stage = panel.querySelector("[data-crop-stage]");
  const box = panel.querySelector("[data-crop-box]");
  const previews = Array.from(panel.querySelectorAll("[data-crop-preview]"));
  const sizeLine = panel.querySelector("[data-crop-size]");
  const live = panel.querySelector("[data-crop-live]");
  const uploadButton = panel.querySelector("[data-avatar-upload]");
  const cancelButton = panel.querySelector("[data-avatar-cancel]");

  // The chosen file, its picture's size and the square, in its own pixels.
  let file = null;
  let objectURL = "";
  let natural = { w: 0, h: 0 };
  let crop = { x: 0, y: 0, size: 0 };
  let scale = 1; // screen pixels per picture pixel
  let drag = null;
  let liveTimer = 0;
  // The chosen picture, in the stage while the panel shows. Made per file,
  // so the page never holds an <img> without a picture.
  let image = null;

  function setError(message) {
    error.textContent = message;
    if (message) input.setAttribute("aria-invalid", "true");
    else input.removeAttribute("aria-invalid");
  }

  const minSize = () => Math.min(AVATAR_MIN_SIDE, natural.w, natural.h);
  const maxSize = () => Math.min(natural.w, natural.h, CROP_MAX_SIDE);

  // The square as whole pixels that stay inside the picture.
  function cropInPixels() {
    const size = clamp(Math.round(crop.size), 1, maxSize());
    return {
      x: clamp(Math.round(crop.x), 0, natural.w - size),
      y: clamp(Math.round(crop.y), 0, natural.h - size),
      size,
    };
  }

  function draw() {
    const c = cropInPixels();
    box.style.left = `${c.x * scale}px`;
    box.style.top = `${c.y * scale}px`;
    box.style.width = `${c.size * scale}px`;
    box.style.height = `${c.size * scale}px`;
    for (const canvas of previews) {
      const context = canvas.getContext("2d");
      if (!context) continue;
      context.imageSmoothingQuality = "high";
      context.clearRect(0, 0, canvas.width, canvas.height);
      context.drawImage(image, c.x, c.y, c.size, c.size, 0, 0, canvas.width, canvas.height);
    }
    sizeLine.textContent = `选区 ${c.size} × ${c.size} 像素（原图 ${natural.w} × ${natural.h}）`;
  }

  // Fits the picture into the frame's width and a fixed height.
  function layout() {
    if (panel.hidden || !natural.w) return;
    const width = Math.max(frame.clientWidth, 1);
    scale = Math.min(width / natural.w, STAGE_MAX_HEIGHT / natural.h);
    stage.style.width = `${Math.round(natural.w * scale)}px`;
    stage.style.height = `${Math.round(natural.h * scale)}px`;
    draw();
  }

  function announce() {
    clearTimeout(liveTimer);
    liveTimer = setTimeout(() => {
      const c = cropInPixels();
      live.textContent = `选区 ${c.size} × ${c.size} 像素，左上角位于第 ${c.x} 列、第 ${c.y} 行`;
    }, 400);
  }

  function close() {
    drag = null;
    panel.hidden = true;
    file = null;
    natural = { w: 0, h: 0 };
    if (image) image.remove();
    image = null;
    if (objectURL) URL.revokeObjectURL(objectURL);
    objectURL = "";
    input.value = "";
    chosenName.textContent = "未选择图片";
  }

  function open(chosen, picture) {
    const width = picture.naturalWidth;
    const height = picture.naturalHeight;
    if (image) image.remove();
    image = picture;
    stage.insertBefore(picture, box);
    file = chosen;
    natural = { w: width, h: height };
    // the largest square in the middle
    const size = Math.min(width, height, CROP_MAX_SIDE);
    crop = { x: (width - size) / 2, y: (height - size) / 2, size };
    panel.hidden = false;
    layout();
    live.textContent = "";
  }

  input.addEventListener("change", () => {
    setError("");
    const chosen = input.files && input.files[0];
    if (objectURL) {
      URL.revokeObjectURL(objectURL);
      objectURL = "";
    }
    panel.hidden = true;
    chosenName.textContent = chosen ? chosen.name : "未选择图片";
    if (!chosen) return;
    if (!AVATAR_TYPES.has(chosen.type)) {
      setError("仅支持 JPEG、PNG、WebP 格式");
      close();
      return;
    }
    if (chosen.size > AVATAR_MAX_BYTES) {
      setError("文件大小不能超过 5MB");
      close();
      return;
    }
    const url = URL.createObjectURL(chosen);
    objectURL = url;
    const picture = document.createElement("img");
    picture.className = "avatar-crop__image";
    picture.alt = "选中的图片";
    picture.onload = () => {
      if (url !== objectURL) return; // another file was chosen meanwhile
      if (picture.naturalWidth < AVATAR_MIN_SIDE || picture.naturalHeight < AVATAR_MIN_SIDE) {
        close();
        setError("图片分辨率不能低于 128x128");
        return;
      }
      open(chosen, picture);
    };
    picture.onerror = () => {
      if (url !== objectURL) return;
      close();
      setError("无法读取这张图片，请换一张试试");
    };
    picture.src = url;
  });

  // ---- pointer: drag the square, or one of its corners ----

  // Where the pointer is, in the picture's pixels.
  function pointerAt(event) {
    const rect = stage.getBoundingClientRect();
    return { x: (event.clientX - rect.left) / scale, y: (event.clientY - rect.top) / scale };
  }

  // A corner is dragged: the opposite corner stays where it was.
  function resizeFrom(corner, start, point) {
    const east = corner.includes("e");
    const south = corner.includes("s");
    const anchorX = east ? start.x : start.x + start.size;
    const anchorY = south ? start.y : start.y + start.size;
    const room = Math.min(east ? natural.w - anchorX : anchorX, south ? natural.h - anchorY : anchorY,
      CROP_MAX_SIDE);
    const wanted = Math.max(east ? point.x - anchorX : anchorX - point.x, south ? point.y - anchorY : anchorY - point.y);
    const size = clamp(wanted, Math.min(minSize(), room), room);
    return { x: east ? anchorX : anchorX - size, y: south ? anchorY : anchorY - size, size };
  }

  stage.addEventListener("pointerdown", (event) => {
    if (event.button !== 0 || !box.contains(event.target)) return;
    event.preventDefault();
    const handle = event.target.closest("[data-crop-handle]");
    drag = {
      id: event.pointerId,
      corner: handle ? handle.getAttribute("data-crop-handle") : "",
      from: pointerAt(event),
      start: { ...crop },
    };
    stage.setPointerCapture(event.pointerId);
    box.classList.add("is-dragging");
    box.focus({ preventScroll: true });
  });

  stage.addEventListener("pointermove", (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    const point = pointerAt(event);
    if (drag.corner) {
      crop = resizeFrom(drag.corner, drag.start, point);
    } else {
      crop = {
        x: clamp(drag.start.x + point.x - drag.from.x, 0, natural.w - drag.start.size),
        y: clamp(drag.start.y + point.y - drag.from.y, 0, natural.h - drag.start.size),
        size: drag.start.size,
      };
    }
    draw();
  });

  const endDrag = (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    drag = null;
    box.classList.remove("is-dragging");
    if (stage.hasPointerCapture(event.pointerId)) stage.releasePointerCapture(event.pointerId);
  };
  stage.addEventListener("pointerup", endDrag);
  stage.addEventListener("pointercancel", endDrag);

  // ---- keyboard: arrows move, + and - resize around the middle ----

  box.addEventListener("keydown", (event) => {
    const step = Math.max(1, Math.round((event.shiftKey ? KEY_STEP_FAST : KEY_STEP) / scale));
    const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    if (moves[event.key]) {
      const [dx, dy] = moves[event.key];
      crop = {
        x: clamp(crop.x + dx, 0, natural.w - crop.size),
        y: clamp(crop.y + dy, 0, natural.h - crop.size),
        size: crop.size,
      };
    } else if (["+", "=", "-", "_"].includes(event.key)) {
      const grow = event.key === "+" || event.key === "=";
      const size = clamp(crop.size + (grow ? step : -step) * 2, minSize(), maxSize());
      const cx = crop.x + crop.size / 2;
      const cy = crop.y + crop.size / 2;
      crop = {
        x: clamp(cx - size / 2, 0, natural.w - size),
        y: clamp(cy - size / 2, 0, natural.h - size),
        size,
      };
    } else {
      return;
    }
    event.preventDefault();
    draw();
    announce();
  });

  if (typeof ResizeObserver === "function") new ResizeObserver(() => layout()).observe(frame);
  else window.addEventListener("resize", layout);

  // ---- sending ----

  function showAvatar(url) {
    const current = root.querySelector("[data-profile-avatar]");
    let img = current;
    if (!(current instanceof HTMLImageElement)) {
      img = el("img", "avatar avatar--xl");
      img.alt = "当前头像";
      img.width = 96;
      img.height = 96;
      img.setAttribute("data-profile-avatar", "");
      current.replaceWith(img);
    }
    img.src = url;

    const header = document.querySelector(".nav-user .avatar");
    if (header) {
      let small = header;
      if (!(header instanceof HTMLImageElement)) {
        small = el("img", "avatar avatar--sm");
        small.alt = "";
        small.width = 28;
        small.height = 28;
        header.replaceWith(small);
      }
      small.src = url;
    }
  }

  cancelButton.addEventListener("click", () => {
    close();
    input.focus();
  });

  uploadButton.addEventListener("click", async () => {
    if (!file) return;
    setError("");
    const c = cropInPixels();
    const body = new FormData();
    body.append("avatar", file, file.name);
    body.append("crop_x", String(c.x));
    body.append("crop_y", String(c.y));
    body.append("crop_size", String(c.size));

    setBusy(uploadButton, true);
    cancelButton.disabled = true;
    const result = await api("POST", "/api/settings/avatar", body, { silent: true });
    setBusy(uploadButton, false);
    cancelButton.disabled = false;
    if (!result.success) {
      setError(result.message || "头像上传失败，请稍后重试");
      return;
    }
    const url = typeof result.data?.url === "string" ? result.data.url : "";
    if (url.startsWith("/") && !url.startsWith("//")) {
      showAvatar(url);
      toast(result.message || "头像已更新", "success");
    } else {
      showPending("avatar");
      toast(result.message || "头像已提交审核", "success");
    }
    close();
    input.focus();
  });
}

if (root) {
  initProfileForm();
  initAvatar();
}
