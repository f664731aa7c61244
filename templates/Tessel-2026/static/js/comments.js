// Comment section of the post page (#comments) in Tessel 2026.
//
// The list is built here from the API, page by page (20 top-level comments
// a page, newest first; "加载更多评论" asks for the next). Each top-level
// comment keeps its replies in one flat list, oldest first, read on demand
// ("查看 n 条回复", then "加载更多回复"); a reply to a reply stays in that
// list and names the member it answers ("回复 @name").
//
// Everything a member wrote (names, bodies, @-names) is set as text: the DOM
// is built with createElement and textContent only, and the links to member
// spaces are made from numeric ids. Bodies keep their line breaks through
// CSS (white-space: pre-wrap). A picture written as "![alt](url)" is shown
// when it is stored on this site under /uploads/posts/; an https one becomes
// a link (the site loads no picture from other hosts); anything else stays
// text.
//
// Writing (members, while the post is open for comments): the form at the
// top posts /api/posts/:id/comments; "回复" opens one inline box under the
// comment it answers, which posts /api/comments/:id/reply. Both boxes count
// characters against the 10000 the server allows and offer an @-mention
// picker: typing "@" and a few characters lists matching members from
// /api/users/search (arrow keys, Enter or Tab to choose, Escape to close).
// 插入图片 beside a box sends one picture (JPEG, PNG, GIF or WebP, at most
// 5 MB) as the multipart field "file" to POST /api/comments/upload-image and
// puts ![图片](url) at the caret; a refusal (the level it needs, a bad
// file) is shown under the box.
// Own comments can be deleted after the page's dialog confirms. Counts in
// the heading and the post's stats follow every change without a reload.
//
// A link to /posts/:id#comment-:cid scrolls to that comment when it is on
// the first page.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { el, charCount, formatCount, htmlDateTime, positiveId as memberId, wallTime } from "/shared/static/js/ui.js";

const MAX_CHARS = 10000;
const PAGE_SIZE = 20;
const SEARCH_DELAY_MS = 200;
const IMAGE_TYPES = ["image/jpeg", "image/png", "image/gif", "image/webp"];
const IMAGE_MAX_BYTES = 5 * 1024 * 1024;
const IMAGE_EXTENSION = /\.(jpe?g|png|gif|webp)$/i;
// "![alt](url)" in a body, and the addresses of pictures stored here.
const IMAGE_MARK = /!\[([^\]\n]{0,100})\]\(([^()\s]{1,500})\)/gu;
const STORED_IMAGE = /^\/uploads\/posts\/(?:[\w-]+\/)*[\w-]+\.[A-Za-z0-9]+$/;

// ---- small helpers ----

function spaceLink(uid, text, className) {
  const id = memberId(uid);
  const node = el(id ? "a" : "span", className, text);
  if (id) node.href = `/space/${id}`;
  return node;
}

// Recent times as "n 分钟前"; older ones as the server prints them (wallTime).
function shortTime(date, iso, now) {
  const seconds = Math.round((now - date.getTime()) / 1000);
  if (seconds < 60) return "刚刚";
  if (seconds < 3600) return `${Math.floor(seconds / 60)} 分钟前`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)} 小时前`;
  if (seconds < 7 * 86400) return `${Math.floor(seconds / 86400)} 天前`;
  return wallTime(iso);
}

function timeElement(iso) {
  const time = el("time", "comment__time");
  const date = new Date(iso);
  if (!iso || Number.isNaN(date.getTime())) return time;
  time.dateTime = htmlDateTime(iso);
  time.textContent = shortTime(date, iso, Date.now());
  time.title = wallTime(iso);
  return time;
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// A picture of a body: shown when stored here, a link when on an https
// host, null (left as text) otherwise.
function imageNode(alt, src) {
  if (STORED_IMAGE.test(src)) {
    const link = el("a", "comment__image-link");
    link.href = src;
    link.target = "_blank";
    link.rel = "noopener";
    const img = el("img", "comment__image");
    img.src = src;
    img.alt = alt || "评论图片";
    img.loading = "lazy";
    link.append(img);
    return link;
  }
  if (/^https:\/\//i.test(src)) {
    const link = el("a", "offsite-image", `[图片${alt ? `：${alt}` : ""}]`);
    link.href = src;
    link.rel = "noopener noreferrer nofollow ugc";
    link.target = "_blank";
    return link;
  }
  return null;
}

// Text with each "@name" the server resolved turned into a link to that
// member's space (showing their current name).
function appendText(container, text, pattern, mentions) {
  if (!text) return;
  if (!pattern) {
    container.append(text);
    return;
  }
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    if (match.index > last) container.append(text.slice(last, match.index));
    const info = mentions[match[1]] || {};
    container.append(spaceLink(info.uid, `@${info.name || match[1]}`, "mention"));
    last = match.index + match[0].length;
  }
  if (last < text.length) container.append(text.slice(last));
}

// The body as text nodes, mentions and pictures.
function renderBody(container, body, mentions) {
  container.replaceChildren();
  const text = String(body ?? "");
  const names = mentions && typeof mentions === "object" ? Object.keys(mentions).filter(Boolean) : [];
  names.sort((a, b) => b.length - a.length); // "@ab" must not win over "@abc"
  const pattern = names.length ? new RegExp(`@(${names.map(escapeRegExp).join("|")})`, "gu") : null;
  let last = 0;
  for (const match of text.matchAll(IMAGE_MARK)) {
    const picture = imageNode(match[1], match[2]);
    if (!picture) continue;
    // a shown picture is a block: the line breaks around it would add blank lines
    const block = picture.classList.contains("comment__image-link");
    const before = text.slice(last, match.index);
    appendText(container, block ? before.replace(/\n$/, "") : before, pattern, mentions);
    container.append(picture);
    last = match.index + match[0].length;
    if (block && text[last] === "\n") last += 1;
  }
  appendText(container, text.slice(last), pattern, mentions);
}

function avatarFor(comment) {
  const src = typeof comment.author_avatar === "string" ? comment.author_avatar : "";
  // Only site paths and https images; anything else falls back to the initial.
  if (/^\/(?![/\\])/.test(src) || /^https:\/\//.test(src)) {
    const img = el("img", "avatar comment__avatar");
    img.src = src;
    img.alt = "";
    img.width = 36;
    img.height = 36;
    img.loading = "lazy";
    return img;
  }
  const initial = el("span", "avatar avatar--initial comment__avatar", Array.from(comment.author_name || "?")[0]);
  initial.setAttribute("aria-hidden", "true");
  return initial;
}

// ---- the @-mention picker ----
//
// The text area stays a text box (aria-autocomplete="list", aria-controls
// and aria-activedescendant name the list and its active option); a status
// line tells screen readers how many members were found.

let pickerCount = 0;

function attachMentionPicker(textarea) {
  const field = textarea.closest(".mention-field") || textarea.parentElement;
  const listId = `mention-list-${++pickerCount}`;
  const list = el("ul", "mention-list");
  list.id = listId;
  list.setAttribute("role", "listbox");
  list.setAttribute("aria-label", "可提及的成员");
  list.hidden = true;
  const live = el("p", "visually-hidden");
  live.setAttribute("role", "status");
  field.append(list, live);
  textarea.setAttribute("aria-autocomplete", "list");
  textarea.setAttribute("aria-controls", listId);

  let options = [];
  let active = -1;
  let token = null; // { start, query } of the "@..." before the caret
  let timer = 0;
  let request = 0;

  function close() {
    clearTimeout(timer);
    request++;
    list.hidden = true;
    list.replaceChildren();
    options = [];
    active = -1;
    textarea.removeAttribute("aria-activedescendant");
  }

  function tokenAtCaret() {
    const caret = textarea.selectionStart;
    if (caret !== textarea.selectionEnd) return null;
    const before = textarea.value.slice(0, caret);
    // "@" at the start or after a non-word character, so "mail@host" is left alone.
    const match = before.match(/(?:^|[^\w@])@([^\s@]{1,30})$/u);
    if (!match) return null;
    return { start: caret - match[1].length - 1, query: match[1] };
  }

  function setActive(index) {
    active = index;
    options.forEach((option, i) => option.setAttribute("aria-selected", String(i === index)));
    const current = options[index];
    if (current) {
      textarea.setAttribute("aria-activedescendant", current.id);
      current.scrollIntoView({ block: "nearest" });
    }
  }

  function choose(index) {
    const name = options[index]?.getAttribute("data-username");
    if (!name || !token) return;
    const caret = textarea.selectionStart;
    const insert = `@${name} `;
    textarea.value = textarea.value.slice(0, token.start) + insert + textarea.value.slice(caret);
    const at = token.start + insert.length;
    textarea.setSelectionRange(at, at);
    token = null;
    close();
    live.textContent = `已提及 ${name}`;
    textarea.focus();
    textarea.dispatchEvent(new Event("input", { bubbles: true })); // the counter follows
  }

  function show(users) {
    list.replaceChildren();
    options = users.map((user, i) => {
      const option = el("li", "mention-option");
      option.id = `${listId}-${i}`;
      option.setAttribute("role", "option");
      option.setAttribute("aria-selected", "false");
      option.setAttribute("data-username", user.username);
      const initial = el("span", "avatar avatar--initial mention-option__avatar", Array.from(user.username)[0]);
      initial.setAttribute("aria-hidden", "true");
      option.append(initial, el("span", "mention-option__name", user.username));
      if (user.level) {
        const level = el("span", "level-badge mention-option__level");
        level.append(el("span", "visually-hidden", "等级 "), `Lv${Number(user.level) || 0}`);
        option.append(level);
      }
      // mousedown keeps the focus in the text area
      option.addEventListener("mousedown", (event) => {
        event.preventDefault();
        choose(i);
      });
      return option;
    });
    if (options.length === 0) {
      close();
      live.textContent = "没有找到可以提及的成员";
      return;
    }
    list.append(...options);
    list.hidden = false;
    setActive(0);
    live.textContent = `找到 ${options.length} 位成员，按上下方向键选择，回车确认`;
  }

  async function search(query) {
    const mine = ++request;
    const result = await api("GET", "/api/users/search", { q: query }, { silent: true });
    if (mine !== request || !token || token.query !== query) return;
    const users = result.success && Array.isArray(result.data) ? result.data : [];
    show(users.filter((u) => u && typeof u.username === "string" && u.username).slice(0, 5));
  }

  function update() {
    const next = tokenAtCaret();
    if (!next) {
      token = null;
      close();
      return;
    }
    if (token && token.query === next.query && token.start === next.start) return;
    token = next;
    clearTimeout(timer);
    timer = setTimeout(() => search(next.query), SEARCH_DELAY_MS);
  }

  textarea.addEventListener("input", update);
  textarea.addEventListener("click", update);
  textarea.addEventListener("blur", () => {
    token = null;
    close();
  });
  textarea.addEventListener("keydown", (event) => {
    if (list.hidden || options.length === 0 || event.isComposing) return;
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setActive((active + 1) % options.length);
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setActive((active - 1 + options.length) % options.length);
    } else if (event.key === "Enter" || event.key === "Tab") {
      event.preventDefault();
      choose(active < 0 ? 0 : active);
    } else if (event.key === "Escape") {
      event.preventDefault();
      token = null;
      close();
    }
  });
}

// ---- writing boxes ----

// The server goes by the name's extension, browsers by the type.
function isImageFile(file) {
  return IMAGE_TYPES.includes(file.type) || IMAGE_EXTENSION.test(file.name);
}

// 插入图片: the box's [data-comment-image] button opens its hidden
// [data-comment-image-input]; the stored picture goes in at the caret.
function attachImageButton(form, textarea, showError) {
  const button = form.querySelector("[data-comment-image]");
  const input = form.querySelector("[data-comment-image-input]");
  if (!button || !input) return;
  button.addEventListener("click", () => {
    input.value = "";
    input.click();
  });
  input.addEventListener("change", async () => {
    const file = input.files && input.files[0];
    if (!file) return;
    const problem = !isImageFile(file) ? "仅支持 jpg/jpeg/png/gif/webp 格式"
      : file.size > IMAGE_MAX_BYTES ? "图片大小不能超过 5MB" : "";
    if (problem) {
      showError(problem);
      return;
    }
    const body = new FormData();
    body.append("file", file, file.name);
    setBusy(button, true);
    const result = await api("POST", "/api/comments/upload-image", body, { silent: true });
    setBusy(button, false);
    const url = typeof result.data?.url === "string" ? result.data.url : "";
    if (!result.success || !STORED_IMAGE.test(url)) {
      showError(result.message || "图片上传失败，请稍后重试");
      return;
    }
    showError("");
    // the caret stays where it was while the file chooser had the focus
    const start = textarea.selectionStart ?? textarea.value.length;
    const end = textarea.selectionEnd ?? start;
    const mark = `![图片](${url})`;
    textarea.value = textarea.value.slice(0, start) + mark + textarea.value.slice(end);
    textarea.focus();
    textarea.setSelectionRange(start + mark.length, start + mark.length);
    textarea.dispatchEvent(new Event("input", { bubbles: true })); // the counter follows
  });
}

// Wires a comment form: counter, checks, the picker, Ctrl+Enter. `send`
// posts the body and resolves to the api() result; `done` gets the comment.
function enhanceForm(form, send, done) {
  const textarea = form.querySelector("textarea");
  const counter = form.querySelector("[data-counter]");
  const error = form.querySelector("[data-form-error]");

  function setError(message, invalid = true) {
    error.textContent = message || "";
    if (message && invalid) textarea.setAttribute("aria-invalid", "true");
    else textarea.removeAttribute("aria-invalid");
  }

  function count() {
    const n = charCount(textarea.value);
    counter.textContent = `${n} / ${MAX_CHARS}`;
    counter.classList.toggle("is-over", n > MAX_CHARS);
    if (error.textContent && n > 0 && n <= MAX_CHARS) setError("");
  }

  textarea.addEventListener("input", count);
  textarea.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey) && !event.defaultPrevented) {
      event.preventDefault();
      form.requestSubmit();
    }
  });
  attachMentionPicker(textarea);
  attachImageButton(form, textarea, (message) => setError(message, false));

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (form.getAttribute("aria-busy") === "true") return;
    const body = textarea.value;
    const problem = body.trim() === "" ? "评论内容不能为空"
      : charCount(body) > MAX_CHARS ? `评论内容不能超过 ${MAX_CHARS} 个字符` : "";
    setError(problem);
    if (problem) {
      textarea.focus();
      return;
    }
    setBusy(form, true);
    const result = await send(body);
    setBusy(form, false);
    if (!result.success || !result.data) {
      setError(result.message || "发表失败，请稍后重试");
      textarea.focus();
      return;
    }
    textarea.value = "";
    count();
    done(result.data, result.message);
  });
  count();
  return textarea;
}

function replyForm(comment) {
  const id = `reply-${comment.id}`;
  const form = el("form", "comment-form comment-form--reply");
  form.noValidate = true;
  const label = el("label", "comment-form__label", `回复 @${comment.author_name || "匿名用户"}`);
  label.htmlFor = id;
  const field = el("div", "mention-field");
  const textarea = el("textarea");
  textarea.id = id;
  textarea.name = "body";
  textarea.rows = 3;
  textarea.setAttribute("aria-describedby", `${id}-count ${id}-error`);
  field.append(textarea);
  const error = el("p", "field__error");
  error.id = `${id}-error`;
  error.setAttribute("role", "alert");
  error.setAttribute("data-form-error", "");
  const bar = el("div", "comment-form__bar");
  const tools = el("div", "comment-form__tools");
  const image = el("button", "btn btn--sm comment-form__image", "插入图片");
  image.type = "button";
  image.setAttribute("data-comment-image", "");
  const picker = el("input");
  picker.type = "file";
  picker.accept = IMAGE_TYPES.join(",");
  picker.hidden = true;
  picker.setAttribute("data-comment-image-input", "");
  const counter = el("span", "comment-form__counter");
  counter.id = `${id}-count`;
  counter.setAttribute("data-counter", "");
  tools.append(image, picker, counter);
  const buttons = el("div", "comment-form__buttons");
  const cancel = el("button", "btn btn--sm btn--ghost", "取消");
  cancel.type = "button";
  cancel.setAttribute("data-reply-cancel", "");
  const submit = el("button", "btn btn--sm btn--primary", "发表回复");
  submit.type = "submit";
  buttons.append(cancel, submit);
  bar.append(tools, buttons);
  form.append(label, field, error, bar);
  return form;
}

// ---- the section ----

function initComments(section) {
  const postId = section.getAttribute("data-post-id");
  const viewerId = memberId(section.getAttribute("data-viewer-id"));
  const viewerName = section.getAttribute("data-viewer-name") || "";
  const authorId = memberId(section.getAttribute("data-author-id"));
  const open = section.getAttribute("data-open") === "true";
  const list = section.querySelector("[data-comment-list]");
  const status = section.querySelector("[data-comments-status]");
  const empty = section.querySelector("[data-comments-empty]");
  const more = section.querySelector("[data-comments-more]");
  const totalNode = section.querySelector("[data-comment-total]");
  const statNode = document.querySelector('[data-post-stat="comments"]');
  const heading = section.querySelector("#comments-title");
  const base = `/api/posts/${encodeURIComponent(postId)}/comments`;

  const roots = { page: 0, totalPages: 0, loading: false, loaded: false };
  const threads = new Map(); // root id -> { count, local, page, totalPages, list, button, loading }
  let openReply = null; // { form, trigger }

  function changeTotal(delta) {
    const next = Math.max(0, (Number(totalNode.textContent) || 0) + delta);
    totalNode.textContent = String(next);
    if (statNode) statNode.textContent = formatCount(next);
  }

  function refreshEmpty() {
    const none = list.children.length === 0;
    list.hidden = none;
    empty.hidden = !(none && roots.loaded);
  }

  // ---- one comment ----

  function updateThread(thread) {
    thread.list.hidden = thread.list.children.length === 0;
    const unseen = thread.page === 0 ? thread.count - thread.local : 0;
    const hasMore = thread.page === 0 ? unseen > 0 : thread.page < thread.totalPages;
    thread.button.hidden = !hasMore;
    thread.button.textContent = thread.page === 0 ? `查看 ${unseen} 条回复` : "加载更多回复";
    thread.box.hidden = thread.list.hidden && thread.button.hidden;
  }

  function commentItem(comment, isReply) {
    const item = el("li", isReply ? "comment comment--reply" : "comment");
    item.id = `comment-${comment.id}`;
    item.setAttribute("data-comment-id", String(comment.id));
    item.commentData = comment;

    const main = el("div", "comment__main");
    const head = el("p", "comment__head");
    const author = spaceLink(comment.user_id, comment.author_name || "匿名用户", "comment__author");
    author.id = `comment-${comment.id}-author`;
    head.append(author);
    if (authorId && memberId(comment.user_id) === authorId) {
      head.append(el("span", "badge badge--primary comment__badge", "作者"));
    }
    if (comment.author_level) {
      const level = el("span", "level-badge comment__level");
      level.append(el("span", "visually-hidden", "等级 "), `Lv${Number(comment.author_level) || 0}`);
      head.append(level);
    }
    if (isReply && comment.parent_id && comment.parent_id !== comment.root_id && comment.reply_to_name) {
      const to = el("span", "comment__reply-to", "回复 ");
      to.append(spaceLink(comment.reply_to_uid, `@${comment.reply_to_name}`, "mention"));
      head.append(to);
    }
    head.append(timeElement(comment.created_at));

    const body = el("div", "comment__body");
    const actions = el("div", "comment__actions");
    const content = el("div", "comment__content");
    content.append(head, body, actions);
    main.append(content, el("div", "comment__reply-slot"));
    fillBodyAndActions(comment, body, actions);

    if (!isReply) {
      const threadBox = el("div", "comment__thread");
      const replies = el("ol", "reply-list");
      replies.setAttribute("aria-label", `${comment.author_name || "匿名用户"} 的评论收到的回复`);
      const button = el("button", "btn btn--link btn--sm comment__replies-toggle");
      button.type = "button";
      button.setAttribute("data-comment-action", "replies");
      threadBox.append(replies, button);
      main.append(threadBox);
      const thread = {
        count: Math.max(0, Number(comment.replies_count) || 0),
        local: 0, page: 0, totalPages: 0, box: threadBox, list: replies, button, loading: false,
      };
      threads.set(String(comment.id), thread);
      updateThread(thread);
    }
    item.append(avatarFor(comment), main);
    return item;
  }

  function fillBodyAndActions(comment, body, actions) {
    actions.replaceChildren();
    if (comment.is_deleted) {
      body.classList.add("is-deleted");
      body.textContent = "该评论已删除";
      return;
    }
    renderBody(body, comment.body, comment.mentions);
    const describedBy = `comment-${comment.id}-author`;
    if (open) {
      const reply = el("button", "btn btn--ghost btn--sm", "回复");
      reply.type = "button";
      reply.setAttribute("data-comment-action", "reply");
      reply.setAttribute("aria-describedby", describedBy);
      actions.append(reply);
    }
    if (viewerId && memberId(comment.user_id) === viewerId) {
      const remove = el("button", "btn btn--ghost btn--sm comment__delete", "删除");
      remove.type = "button";
      remove.setAttribute("data-comment-action", "delete");
      remove.setAttribute("aria-describedby", describedBy);
      actions.append(remove);
    }
    actions.hidden = actions.children.length === 0;
  }

  // ---- reading ----

  function showLoadError() {
    status.replaceChildren("评论暂时无法加载。");
    const retry = el("button", "btn btn--link", "重新加载");
    retry.type = "button";
    retry.addEventListener("click", () => {
      status.replaceChildren(el("span", "spinner"), " 正在加载评论…");
      status.firstChild.setAttribute("aria-hidden", "true");
      loadRoots();
    });
    status.append(" ", retry);
  }

  async function loadRoots() {
    if (roots.loading) return;
    roots.loading = true;
    setBusy(more, true);
    const first = roots.page === 0;
    const result = await api("GET", base, { page: roots.page + 1, page_size: PAGE_SIZE }, { silent: first });
    roots.loading = false;
    setBusy(more, false);
    if (!result.success) {
      if (first) showLoadError();
      return;
    }
    const data = result.data || {};
    const items = Array.isArray(data.items) ? data.items : [];
    let firstNew = null;
    for (const comment of items) {
      if (document.getElementById(`comment-${comment.id}`)) continue; // shifted by a new comment
      const item = commentItem(comment, false);
      list.append(item);
      firstNew ??= item;
    }
    roots.page = Number(data.page) || roots.page + 1;
    roots.totalPages = Number(data.total_pages) || 0;
    roots.loaded = true;
    status.hidden = true;
    status.replaceChildren();
    more.hidden = roots.page >= roots.totalPages;
    refreshEmpty();
    if (first) {
      goToHash();
    } else if (more.hidden && firstNew) {
      // the button that had the focus is gone: continue at the first new comment
      firstNew.tabIndex = -1;
      firstNew.focus();
    }
  }

  async function loadReplies(rootId) {
    const thread = threads.get(rootId);
    if (!thread || thread.loading) return;
    thread.loading = true;
    setBusy(thread.button, true);
    const result = await api("GET", `${base}/${encodeURIComponent(rootId)}/replies`,
      { page: thread.page + 1, page_size: PAGE_SIZE });
    thread.loading = false;
    setBusy(thread.button, false);
    if (!result.success) return;
    const data = result.data || {};
    const replies = Array.isArray(data.replies) ? data.replies : [];
    // Replies written here stay last until the pages reach them.
    const firstLocal = thread.list.querySelector(":scope > [data-local]");
    let firstNew = null;
    for (const reply of replies) {
      if (document.getElementById(`comment-${reply.id}`)) continue;
      const item = commentItem(reply, true);
      thread.list.insertBefore(item, firstLocal);
      firstNew ??= item;
    }
    thread.page = Number(data.page) || thread.page + 1;
    thread.totalPages = Number(data.total_pages) || 0;
    if (Number.isFinite(Number(data.total))) thread.count = Number(data.total);
    updateThread(thread);
    if (thread.button.hidden && firstNew) {
      firstNew.tabIndex = -1;
      firstNew.focus();
    }
  }

  function goToHash() {
    const match = /^#comment-(\d+)$/.exec(window.location.hash);
    if (!match) return;
    const target = document.getElementById(`comment-${match[1]}`);
    if (!target || !list.contains(target)) return;
    for (const old of list.querySelectorAll(".is-target")) old.classList.remove("is-target");
    target.classList.add("is-target");
    target.tabIndex = -1;
    target.scrollIntoView({ block: "center" });
    target.focus({ preventScroll: true });
  }

  // ---- writing ----

  function withAuthor(comment) {
    if (!comment.author_name && memberId(comment.user_id) === viewerId) comment.author_name = viewerName;
    return comment;
  }

  function closeReply(restoreFocus) {
    if (!openReply) return;
    const { form, trigger } = openReply;
    openReply = null;
    form.remove();
    if (restoreFocus && trigger.isConnected) trigger.focus();
  }

  function startReply(item, trigger) {
    const comment = item.commentData;
    if (openReply && openReply.form.closest(".comment") === item) {
      openReply.form.querySelector("textarea").focus();
      return;
    }
    closeReply(false);
    const form = replyForm(comment);
    item.querySelector(":scope > .comment__main > .comment__reply-slot").append(form);
    openReply = { form, trigger };
    const textarea = enhanceForm(
      form,
      (body) => api("POST", `/api/comments/${encodeURIComponent(comment.id)}/reply`, { body }, { silent: true }),
      (reply, message) => {
        reply.parent_id ??= comment.id;
        reply.root_id ||= comment.root_id || comment.id;
        if (!reply.reply_to_name && reply.parent_id !== reply.root_id) {
          reply.reply_to_name = comment.author_name;
          reply.reply_to_uid ||= comment.user_id;
        }
        addReply(withAuthor(reply));
        closeReply(false);
        toast(message || "回复成功", "success");
      },
    );
    form.querySelector("[data-reply-cancel]").addEventListener("click", () => closeReply(true));
    textarea.addEventListener("keydown", (event) => {
      if (event.key === "Escape" && !event.defaultPrevented && textarea.value.trim() === "") {
        event.preventDefault();
        closeReply(true);
      }
    });
    textarea.focus();
  }

  function addReply(reply) {
    const thread = threads.get(String(reply.root_id));
    if (!thread) return;
    const item = commentItem(reply, true);
    item.setAttribute("data-local", "");
    item.classList.add("is-new");
    thread.list.append(item);
    thread.count += 1;
    thread.local += 1;
    updateThread(thread);
    changeTotal(1);
    item.tabIndex = -1;
    item.focus();
  }

  function addRoot(comment) {
    const item = commentItem(comment, false);
    item.classList.add("is-new");
    list.prepend(item);
    changeTotal(1);
    refreshEmpty();
  }

  function removeComment(item) {
    const comment = item.commentData;
    const isReply = item.classList.contains("comment--reply");
    if (isReply) {
      const thread = threads.get(String(comment.root_id));
      if (thread) {
        thread.count = Math.max(0, thread.count - 1);
        if (item.hasAttribute("data-local")) thread.local -= 1;
      }
      item.remove();
      if (thread) updateThread(thread);
    } else {
      const thread = threads.get(String(comment.id));
      if (thread && thread.count > 0) {
        // its replies stay readable under a placeholder
        comment.is_deleted = true;
        const content = item.querySelector(":scope > .comment__main > .comment__content");
        fillBodyAndActions(comment, content.querySelector(".comment__body"), content.querySelector(".comment__actions"));
      } else {
        threads.delete(String(comment.id));
        item.remove();
      }
    }
    changeTotal(-1);
    refreshEmpty();
  }

  // ---- deleting ----

  function deleteAsker() {
    const dialog = document.getElementById("comment-delete-dialog");
    const send = async (item, busyControl) => {
      setBusy(busyControl, true);
      const result = await api("DELETE", `/api/comments/${encodeURIComponent(item.commentData.id)}`);
      setBusy(busyControl, false);
      if (!result.success) return false; // api() has said why
      removeComment(item);
      toast(result.message || "删除成功", "success");
      return true;
    };
    if (!dialog || typeof dialog.showModal !== "function") {
      return (item, trigger) => {
        if (window.confirm("确定删除这条评论吗？删除后无法恢复。")) send(item, trigger);
      };
    }
    const confirmButton = dialog.querySelector("[data-delete-confirm]");
    let pending = null;
    dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
    dialog.addEventListener("close", () => {
      const trigger = pending?.trigger;
      pending = null;
      if (trigger?.isConnected) trigger.focus();
      else heading.focus();
    });
    dialog.querySelector("[data-delete-form]").addEventListener("submit", async (event) => {
      event.preventDefault();
      if (!pending) return;
      if (await send(pending.item, confirmButton)) dialog.close();
    });
    return (item, trigger) => {
      pending = { item, trigger };
      dialog.showModal();
      dialog.querySelector("[data-dialog-cancel]").focus(); // the safe choice first
    };
  }

  const askDelete = deleteAsker();

  section.addEventListener("click", (event) => {
    const button = event.target.closest("[data-comment-action]");
    if (!button || button.disabled || !section.contains(button)) return;
    const item = button.closest(".comment");
    const action = button.getAttribute("data-comment-action");
    if (action === "reply") startReply(item, button);
    else if (action === "delete") askDelete(item, button);
    else if (action === "replies") loadReplies(item.getAttribute("data-comment-id"));
  });
  more.addEventListener("click", () => loadRoots());
  window.addEventListener("hashchange", goToHash);

  const mainForm = section.querySelector("[data-comment-form]");
  if (mainForm) {
    enhanceForm(
      mainForm,
      (body) => api("POST", base, { body }, { silent: true }),
      (comment, message) => {
        addRoot(withAuthor(comment));
        toast(message || "评论已发布", "success");
      },
    );
  }

  loadRoots();
}

const section = document.querySelector("[data-comments]");
if (section) initComments(section);
