// Post page of Tessel 2026: renders the Markdown body, and drives the
// reaction bar and the follow button beside the byline.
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
import { renderInto, rendererURLs } from "/static/js/markdown.js";
import { api, toast, setBusy } from "/shared/static/js/app.js";

const body = document.querySelector("[data-post-body]");
if (body) {
  renderInto(body, body.textContent, rendererURLs(body)).then(() => {
    body.setAttribute("aria-busy", "false");
  });
}

// The counts as the server prints them (formatCount): 1.2万 from ten thousand.
function formatCount(value) {
  const n = Math.max(0, Math.trunc(Number(value) || 0));
  if (n < 10000) return String(n);
  if (n > 99999999) return `${(n / 1e8).toFixed(1)}亿`;
  return `${(n / 1e4).toFixed(1)}万`;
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

// ---- following the author ----

function followLabel(status) {
  if (status.i_follow && status.they_follow) return "互相关注";
  return status.i_follow ? "已关注" : "关注";
}

function initFollow(button) {
  const uid = button.getAttribute("data-follow-uid");
  const url = `/api/users/${encodeURIComponent(uid)}`;

  function show(status) {
    button.textContent = followLabel(status);
    button.setAttribute("aria-pressed", String(Boolean(status.i_follow)));
    button.classList.toggle("is-mutual", Boolean(status.i_follow && status.they_follow));
    button.hidden = false;
  }

  button.addEventListener("click", async () => {
    setBusy(button, true);
    const result = await api("POST", `${url}/follow`);
    setBusy(button, false);
    if (!result.success || !result.data) return;
    const status = result.data.status || { i_follow: Boolean(result.data.is_following), they_follow: false };
    show(status);
    toast(result.message || (status.i_follow ? "已关注作者" : "已取消关注"), "success");
  });

  api("GET", `${url}/follow-status`, undefined, { silent: true }).then((result) => {
    show(result.success && result.data ? result.data : { i_follow: false, they_follow: false });
  });
}

const reactions = document.querySelector("[data-reactions]");
if (reactions) initReactions(reactions);
const follow = document.querySelector("[data-follow]");
if (follow) initFollow(follow);
