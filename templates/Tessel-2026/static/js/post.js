// Post page of Tessel 2026: renders the Markdown body, and drives the
// reaction bar with its collect button, the energising control and the
// follow button beside the byline.
//
// The server puts the body (with shortcode placeholders) into
// [data-post-body] as plain text, so the page reads well without scripts or
// when the vendor libraries are missing. Here it becomes sanitised HTML
// (markdown.js); shortcode cards keep their loading text until the scripts
// that fill them exist. (A message handed over by the editor, "发布成功",
// is shown by app.js.)
//
// Reactions: [data-reactions] holds a like and a dislike button
// (data-reaction). The viewer's reaction and both counts are read from
// GET /api/posts/:id/reaction; a click posts /like or /dislike, and the
// answer (which takes a repeated reaction back and lets like and dislike
// exclude each other) sets aria-pressed and the counts. Visitors are sent
// to the login page and come back here.
//
// Following: [data-follow] (members only, never on the author's own post)
// reads GET /api/users/:uid/follow-status and shows 关注, 已关注 or 互相关注;
// a click posts /api/users/:uid/follow, which toggles.
//
// Collecting: [data-collect] (members; visitors get a login link instead)
// shows 收藏 or 已收藏（folder） from GET /api/posts/:id/folder-status. A
// click opens #collect-dialog, which lists the member's folders
// (GET /api/folders; a "默认" entry while they have none, folder id 0 making
// the default one). Choosing a folder posts /api/folders/:id/posts, which
// moves the post when it sits in another folder; the form below the list
// creates a folder (POST /api/folders) and collects into it; 取消收藏 sends
// DELETE /api/folders/:folder/posts/:post. Names are checked here first so
// an expected refusal never becomes a failed request. The button's count
// and the post's 收藏 stat follow every change.
//
// Energising: [data-energize] (members other than the author, public posts)
// offers 1.0 or 2.0. Energy is kept in tenths everywhere (10 = 1.0). The
// member's balance and what they already gave this post come from
// GET /api/energy/info?post_id=; a member gives a post at most 2.0 in all,
// so a choice above what is left (or above the balance) is disabled, and
// the whole control once nothing is left. The submit posts
// /api/energy/energize {post_id, amount}; the server's message is shown,
// the post's 获赠域能 stat grows by what was really given (actual_amount),
// the balance and the rest of the cap are read again, and the header's
// energy badge hears of the new balance through "energy:changed".
import { renderInto, rendererURLs } from "/static/js/markdown.js";
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { followButton, formatCount, formatEnergy } from "/shared/static/js/ui.js";

const body = document.querySelector("[data-post-body]");
if (body) {
  renderInto(body, body.textContent, rendererURLs(body)).then(() => {
    body.setAttribute("aria-busy", "false");
  });
}

function loginURL() {
  const here = window.location.pathname + window.location.search;
  return `/auth/login?redirect=${encodeURIComponent(here)}`;
}

// ---- reactions ----

function initReactions(bar) {
  const postId = bar.getAttribute("data-post-id");
  const signedIn = bar.getAttribute("data-signed-in") === "true";
  const buttons = {
    like: bar.querySelector('[data-reaction="like"]'),
    dislike: bar.querySelector('[data-reaction="dislike"]'),
  };
  const counts = {
    like: bar.querySelector('[data-reaction-count="like"]'),
    dislike: bar.querySelector('[data-reaction-count="dislike"]'),
  };
  const likesStat = document.querySelector('[data-post-stat="likes"]');
  let busy = false;

  function show(reaction, likes, dislikes) {
    buttons.like.setAttribute("aria-pressed", String(reaction === "liked"));
    buttons.dislike.setAttribute("aria-pressed", String(reaction === "disliked"));
    if (likes !== undefined) {
      counts.like.textContent = formatCount(likes);
      if (likesStat) likesStat.textContent = formatCount(likes);
    }
    if (dislikes !== undefined) counts.dislike.textContent = formatCount(dislikes);
  }

  async function react(kind) {
    if (!signedIn) {
      window.location.assign(loginURL());
      return;
    }
    if (busy) return;
    busy = true;
    setBusy(buttons[kind], true);
    const result = await api("POST", `/api/posts/${encodeURIComponent(postId)}/${kind}`);
    setBusy(buttons[kind], false);
    busy = false;
    if (!result.success || !result.data) return; // api() has said why
    const data = result.data;
    const on = kind === "like" ? data.liked : data.disliked;
    show(on ? (kind === "like" ? "liked" : "disliked") : "none", data.likes_count, data.dislikes_count);
  }

  bar.addEventListener("click", (event) => {
    const button = event.target.closest("[data-reaction]");
    if (button && !button.disabled) react(button.getAttribute("data-reaction"));
  });

  // Visitors have no reaction of their own; the printed counts stand.
  if (signedIn) {
    api("GET", `/api/posts/${encodeURIComponent(postId)}/reaction`, undefined, { silent: true })
      .then((result) => {
        if (result.success && result.data) {
          show(result.data.reaction, result.data.likes_count, result.data.dislikes_count);
        }
      });
  }
}

// ---- collecting into folders ----

const FOLDER_NAME_MAX = 50;

function initCollect(button, dialog) {
  const postId = Number(button.getAttribute("data-post-id"));
  const label = button.querySelector("[data-collect-label]");
  const count = button.querySelector("[data-collect-count]");
  const stat = document.querySelector('[data-post-stat="favorites"]');
  const status = dialog.querySelector("[data-collect-status]");
  const list = dialog.querySelector("[data-collect-folders]");
  const form = dialog.querySelector("[data-collect-new]");
  const nameInput = form.elements.namedItem("name");
  const publicInput = form.elements.namedItem("is_public");
  const error = dialog.querySelector("[data-collect-error]");
  const remove = dialog.querySelector("[data-collect-remove]");
  // where the post is now: { folder_id, folder_name } or null
  let current = null;
  let folders = [];
  let total = Math.max(0, Number(stat?.getAttribute("data-favorites-count")) || 0);
  let busy = false;

  function showState() {
    label.textContent = current ? `已收藏（${current.folder_name || "默认"}）` : "收藏";
    button.classList.toggle("is-collected", Boolean(current));
    button.title = current ? `已收藏在“${current.folder_name || "默认"}”，点击可移动或取消` : "收藏到收藏夹";
    count.textContent = formatCount(total);
    if (stat) {
      stat.setAttribute("data-favorites-count", String(total));
      stat.textContent = formatCount(total);
    }
    remove.hidden = !current;
  }

  function setStatus(text) {
    status.textContent = text;
    status.hidden = !text;
  }

  function folderButton(folder) {
    const here = Boolean(current) && Number(current.folder_id) === Number(folder.id);
    const item = document.createElement("li");
    const choice = document.createElement("button");
    choice.type = "button";
    choice.className = "collect-folder";
    choice.setAttribute("data-folder-id", String(folder.id));
    if (here) choice.setAttribute("aria-current", "true");

    const name = document.createElement("span");
    name.className = "collect-folder__name";
    name.textContent = folder.name || "默认";
    const badge = document.createElement("span");
    badge.className = `badge ${folder.is_public ? "badge--success" : "badge--muted"}`;
    badge.textContent = folder.is_public ? "公开" : "私密";
    const size = document.createElement("span");
    size.className = "collect-folder__count";
    size.textContent = `${Number(folder.item_count) || 0} 篇`;
    const mark = document.createElement("span");
    mark.className = "collect-folder__mark";
    mark.textContent = here ? "已收藏在这里" : "收藏到这里";
    choice.append(name, badge, size, mark);
    item.append(choice);
    return item;
  }

  function renderFolders() {
    const shown = folders.length
      ? folders
      : [{ id: 0, name: "默认", is_public: false, is_default: true, item_count: 0 }];
    list.replaceChildren(...shown.map(folderButton));
    list.hidden = false;
  }

  async function loadFolders() {
    setStatus("正在读取你的收藏夹…");
    list.hidden = true;
    const result = await api("GET", "/api/folders", undefined, { silent: true });
    if (!result.success) {
      setStatus(result.message || "收藏夹读取失败，请稍后重试");
      return;
    }
    folders = Array.isArray(result.data?.folders) ? result.data.folders : [];
    setStatus("");
    renderFolders();
  }

  function open() {
    error.textContent = "";
    nameInput.removeAttribute("aria-invalid");
    dialog.showModal();
    loadFolders();
  }

  function close() {
    if (dialog.open) dialog.close();
  }

  // Collects the post into `folder` (id 0: the default one, made on demand).
  async function collectInto(folder) {
    if (busy) return false;
    busy = true;
    dialog.setAttribute("aria-busy", "true");
    const result = await api("POST", `/api/folders/${encodeURIComponent(folder.id)}/posts`, { post_id: postId });
    busy = false;
    dialog.removeAttribute("aria-busy");
    if (!result.success) return false;
    if (!current) total += 1; // a move keeps the count
    await refreshStatus(folder.name);
    toast(`已收藏到“${current?.folder_name || folder.name || "默认"}”`, "success");
    close();
    return true;
  }

  async function refreshStatus(fallbackName) {
    const result = await api("GET", `/api/posts/${encodeURIComponent(postId)}/folder-status`, undefined, { silent: true });
    if (result.success && result.data) {
      current = result.data.favorited
        ? { folder_id: result.data.folder_id, folder_name: result.data.folder_name || fallbackName || "默认" }
        : null;
    }
    showState();
  }

  function nameProblem(name) {
    if (!name) return "请填写收藏夹名称";
    if (Array.from(name).length > FOLDER_NAME_MAX) return `收藏夹名称不能超过 ${FOLDER_NAME_MAX} 个字符`;
    const known = folders.length ? folders : [{ name: "默认" }];
    if (known.some((f) => f.name === name)) return "已有同名收藏夹，可直接在上面选择";
    return "";
  }

  list.addEventListener("click", (event) => {
    const choice = event.target.closest("[data-folder-id]");
    if (!choice || busy) return;
    const id = Number(choice.getAttribute("data-folder-id"));
    if (current && Number(current.folder_id) === id) {
      close(); // already there
      return;
    }
    const folder = folders.find((f) => Number(f.id) === id) || { id: 0, name: "默认" };
    collectInto(folder);
  });

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (busy) return;
    const name = nameInput.value.trim();
    const problem = nameProblem(name);
    error.textContent = problem;
    if (problem) {
      nameInput.setAttribute("aria-invalid", "true");
      nameInput.focus();
      return;
    }
    nameInput.removeAttribute("aria-invalid");
    setBusy(form, true);
    const created = await api("POST", "/api/folders",
      { name, description: "", is_public: publicInput.checked }, { silent: true });
    setBusy(form, false);
    if (!created.success || !created.data) {
      error.textContent = created.message || "收藏夹创建失败，请稍后重试";
      return;
    }
    folders.push(created.data);
    renderFolders();
    if (await collectInto(created.data)) {
      form.reset();
    }
  });

  remove.addEventListener("click", async () => {
    if (!current || busy) return;
    busy = true;
    setBusy(remove, true);
    const result = await api("DELETE",
      `/api/folders/${encodeURIComponent(current.folder_id)}/posts/${encodeURIComponent(postId)}`);
    setBusy(remove, false);
    busy = false;
    if (!result.success) return;
    current = null;
    total = Math.max(0, total - 1);
    showState();
    toast(result.message || "已取消收藏", "success");
    close();
  });

  for (const closer of dialog.querySelectorAll("[data-collect-close]")) {
    closer.addEventListener("click", close);
  }
  // a click on the backdrop (outside the box) closes it too
  dialog.addEventListener("click", (event) => {
    if (event.target === dialog) close();
  });
  dialog.addEventListener("close", () => button.focus());
  button.addEventListener("click", () => {
    if (typeof dialog.showModal === "function") open();
    else window.location.assign("/settings/favorites");
  });

  refreshStatus();
}

// ---- energising ----

const POST_ENERGIZE_CAP = 20; // tenths one member may give one post

function initEnergize(box) {
  const postId = Number(box.getAttribute("data-post-id"));
  const form = box.querySelector("[data-energize-form]");
  const status = box.querySelector("[data-energize-status]");
  const submit = box.querySelector("[data-energize-submit]");
  const choices = Array.from(form.querySelectorAll('input[name="amount"]'));
  const stat = document.querySelector('[data-post-stat="energy"]');
  let busy = false;

  function strong(text) {
    const node = document.createElement("strong");
    node.textContent = text;
    return node;
  }

  function separator() {
    const node = document.createElement("span");
    node.className = "energize__sep";
    node.setAttribute("aria-hidden", "true");
    node.textContent = "·";
    return node;
  }

  // info: the data of /api/energy/info, or null when it could not be read.
  function show(info) {
    if (!info) {
      status.textContent = "暂时无法读取你的域能，仍可尝试赋能。";
      for (const choice of choices) choice.disabled = false;
      submit.disabled = false;
      return;
    }
    const balance = Math.trunc(Number(info.energy) || 0);
    const left = Math.max(0, POST_ENERGIZE_CAP - Math.trunc(Number(info.post_energize_total) || 0));
    const smallest = Math.min(...choices.map((c) => Number(c.value)));
    let reason = "";
    if (left === 0) reason = "已达本篇赋能上限";
    else if (balance < smallest) reason = "域能不足，可通过每日签到或创作被赋能获取";

    const parts = ["我的域能 ", strong(formatEnergy(balance)), separator()];
    if (left === 0) parts.push(strong(reason));
    else parts.push("本篇还可赋能 ", strong(formatEnergy(left)));
    if (reason && left > 0) parts.push(separator(), reason);
    if (info.daily_exp_cap_reached) parts.push(separator(), "今日赋能经验已满");
    status.replaceChildren(...parts);
    box.classList.toggle("is-spent", left === 0);

    for (const choice of choices) {
      const amount = Number(choice.value);
      choice.disabled = amount > left || amount > balance;
    }
    const checked = choices.find((c) => c.checked);
    if (!checked || checked.disabled) {
      const open = choices.find((c) => !c.disabled);
      if (open) open.checked = true;
    }
    submit.disabled = Boolean(reason) || choices.every((c) => c.disabled);
    submit.textContent = left === 0 ? "已达上限" : "赋能";
  }

  async function refresh() {
    const result = await api("GET", "/api/energy/info", { post_id: postId }, { silent: true });
    const info = result.success && result.data ? result.data : null;
    show(info);
    if (info) document.dispatchEvent(new CustomEvent("energy:changed", { detail: { energy: info.energy } }));
  }

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const choice = choices.find((c) => c.checked && !c.disabled);
    if (busy || !choice) return;
    busy = true;
    setBusy(form, true);
    for (const c of choices) c.disabled = true;
    const result = await api("POST", "/api/energy/energize", { post_id: postId, amount: Number(choice.value) });
    busy = false;
    form.removeAttribute("aria-busy");
    if (result.success && result.data) {
      const given = Math.max(0, Math.trunc(Number(result.data.actual_amount) || 0));
      if (stat) {
        const total = (Number(stat.getAttribute("data-energy-received")) || 0) + given;
        stat.setAttribute("data-energy-received", String(total));
        stat.textContent = formatEnergy(total);
      }
      toast(result.data.message || result.message || "赋能成功", result.data.truncated ? "info" : "success");
    }
    await refresh(); // api() has shown a refusal; the control shows what is left either way
  });

  refresh();
}

const reactions = document.querySelector("[data-reactions]");
if (reactions) initReactions(reactions);
const follow = document.querySelector("[data-follow]");
if (follow) followButton(follow, { followedText: "已关注作者" });
const collect = document.querySelector("[data-collect]");
const collectDialog = document.getElementById("collect-dialog");
if (collect && collectDialog) initCollect(collect, collectDialog);
const energize = document.querySelector("[data-energize]");
if (energize) initEnergize(energize);
